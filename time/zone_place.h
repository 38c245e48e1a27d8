// A zone of the time zone database turned into what a place record can
// hold: a name from the zone's last part, the standard offset as hours text
// and a daylight-saving rule pair, taken from the zone's current POSIX TZ
// rule ("EST5EDT,M3.2.0,M11.1.0"). The record cannot hold everything a zone
// does (changes at other hours, daylight saving of other than one hour,
// Julian-day dates): it gets the nearest it can hold, and a place linked to
// its zone shows the exact time anyway. Texts only; nothing is stored here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "time/zone_time.h"

// One date of a POSIX TZ rule, with the local time of the change on it.
struct PosixDate {
  enum Form { kMonthWeekDay, kJulianNoLeap, kDayOfYear };
  Form form = kMonthWeekDay;
  int month = 0, week = 0, weekday = 0;  // Mm.w.d: week 5 is the last
  int day = 0;                           // Jn: 1-365, never 29 February; n: 0-365
  int32_t time_seconds = 7200;           // -167 to 167 hours; 02:00 when not given
};

// A POSIX TZ rule. Offsets are seconds ahead of UTC (the text writes them
// the other way round: "EST5" is 5 hours behind).
struct PosixZoneRule {
  int32_t standard_offset = 0;
  bool has_daylight = false;
  int32_t daylight_offset = 0;
  PosixDate start, end;  // start in local standard time, end in local daylight time
};

// Reads a POSIX TZ rule; nothing when the text is not one. A daylight name
// without dates is refused too (the dates would be the library's guess).
std::optional<PosixZoneRule> parse_posix_rule(std::string_view text);

// The place name of a zone: its last part, underscores read as spaces
// ("America/Argentina/Buenos_Aires" is "Buenos Aires").
std::string zone_place_name(const std::string& zone_name);

// The offset as decimal hours text of at most 7 characters, the shortest
// that gmt_adjust_seconds reads back as the same seconds ("5.75", "-3.5",
// "0"); the nearest it can write when none is exact.
std::string hours_text(int32_t offset_seconds);

// The time fields of a place record for a zone.
struct ZonePlaceRules {
  std::string gmt_adjust;   // standard time, hours ahead of GMT
  char dst_applies = 'N';
  std::string dst_start;    // "MAR2SUN"; empty when dst_applies is 'N'
  std::string dst_end;
  // What the record loses: the zone's daylight saving in seconds (3600 is
  // what the record adds), and whether the record's days equal the zone's
  // in every year of a full calendar cycle (leap years and weekdays).
  int32_t daylight_seconds = 0;
  bool days_exact = true;
};

// The record's fields for a rule. A negative daylight saving (winter marked
// as the daylight time, as Europe/Dublin's "IST-1GMT0,M10.5.0,M3.5.0/1") is
// turned round so that the lower offset is standard time; daylight saving
// all year round is kept as the standard time it amounts to.
ZonePlaceRules zone_place_rules(const PosixZoneRule& rule);

// The record's fields for a zone: from its POSIX rule, else (a zone that
// gives none) its last offset without daylight saving.
ZonePlaceRules zone_place_rules(const TimeZone& zone);
