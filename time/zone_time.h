// The true time in a zone of the system's time zone database: its local
// time and offset from UTC at any instant, exact to the second whatever the
// zone's rules, read through the cctz library (which looks under TZDIR, else
// /usr/share/zoneinfo). A zone is read once when it is loaded and answers
// from memory afterwards. Instants are seconds since 1970-01-01 00:00:00
// UTC; offsets are seconds ahead of UTC. No screen, no place records.
#pragma once

#include <cctz/time_zone.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The local time of a zone at one instant.
struct ZoneMoment {
  int year = 0, month = 0, day = 0;  // month 1-12
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;             // 0 Sunday .. 6 Saturday
  int32_t offset_seconds = 0;  // local time = UTC + offset
  // The daylight colour: the zone runs ahead of the lowest offset it uses
  // in this local year. So a summer hour counts as daylight saving wherever
  // the database marks it (Dublin marks its winter instead), and an hour
  // taken back below the usual time (Casablanca's Ramadan) does not.
  bool daylight = false;
};

class TimeZone {
 public:
  // The zone of that name ("Europe/Zurich"), or nothing when the name is not
  // a plain zone name (relative path parts, no "..") or the database has no
  // such zone.
  static std::optional<TimeZone> load(const std::string& name);

  const std::string& name() const { return name_; }

  int32_t offset_at(std::time_t instant) const;
  ZoneMoment at(std::time_t instant) const;

  // The lowest offset in force at any instant of the zone's local year
  // (from local 1 January 00:00 to the next).
  int32_t lowest_offset_of_year(int year) const;

  // The zone's offset at from and each change of it after from, up to to:
  // two zones with the same course show the same time all that while.
  struct Course {
    int32_t offset_at_start = 0;
    std::vector<std::pair<std::time_t, int32_t>> changes;  // instant, offset from then on
    bool operator==(const Course&) const = default;
  };
  Course course(std::time_t from, std::time_t to) const;

  // The zone's rule for the times after its last listed change, as a POSIX
  // TZ text such as "EST5EDT,M3.2.0,M11.1.0"; empty when the database gives
  // none (a zone that has always kept one offset may have none).
  std::string posix_rule() const;

 private:
  TimeZone(std::string name, const cctz::time_zone& zone) : name_(std::move(name)), zone_(zone) {}

  std::string name_;
  cctz::time_zone zone_;
};

// Whether text can name a zone: parts of letters, digits and "_+-."
// separated by single "/", none of them "." or "..", at most 80 characters.
bool zone_name_valid(const std::string& text);
