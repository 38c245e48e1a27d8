// The oracle of the true-time tests, which this project did not write: the
// C library's localtime_r with TZ set to one zone (ZoneScope of
// system_zones.h). It gives the moments at which a zone's offset changes,
// as the C library shows them and as cctz lists them, and the daylight
// colour computed from the C library's own offsets of the local year.
#pragma once

#include <cctz/time_zone.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace time_test {

inline constexpr std::time_t kFrom = 1767225600;  // 2026-01-01 00:00:00 UTC
inline constexpr std::time_t kTo = 1861920000;    // 2029-01-01 00:00:00 UTC
inline constexpr std::time_t kDay = 86400;

inline std::tm library_local(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

// The moments at which the C library's offset changes in [from, to): a day
// at a time, each change then narrowed to its second.
inline std::vector<std::time_t> library_changes(std::time_t from, std::time_t to) {
  std::vector<std::time_t> changes;
  long before = library_local(from).tm_gmtoff;
  for (std::time_t t = from; t < to; t += kDay) {
    const long after = library_local(t + kDay).tm_gmtoff;
    if (after == before) continue;
    std::time_t low = t, high = t + kDay;
    while (high - low > 1) {
      const std::time_t middle = low + (high - low) / 2;
      (library_local(middle).tm_gmtoff == before ? low : high) = middle;
    }
    changes.push_back(high);
    before = after;
  }
  return changes;
}

// The moments at which the zone's offset changes in [from, to), as cctz
// lists them.
inline std::vector<std::time_t> cctz_changes(const std::string& zone_name, std::time_t from, std::time_t to) {
  cctz::time_zone zone;
  EXPECT_TRUE(cctz::load_time_zone(zone_name, &zone));
  std::vector<std::time_t> changes;
  cctz::time_point<cctz::seconds> at(cctz::seconds(from - 1));
  cctz::time_zone::civil_transition change;
  while (zone.next_transition(at, &change)) {
    at = zone.lookup(change.to).trans;
    const std::time_t t = at.time_since_epoch().count();
    if (t >= to) break;
    changes.push_back(t);
  }
  return changes;
}

// The oracle's daylight colour: the C library's offset is above the lowest
// it gives in the local year, taken from its offset on each day of the year
// and on both sides of each of its changes (and of the changes cctz lists).
class LibraryYears {
 public:
  explicit LibraryYears(const std::vector<std::time_t>& changes) : changes_(changes) {}

  bool daylight(std::time_t t) {
    const std::tm local = library_local(t);
    return local.tm_gmtoff > lowest(local.tm_year + 1900);
  }

 private:
  long lowest(int year) {
    const auto known = lowest_.find(year);
    if (known != lowest_.end()) return known->second;
    long result = LONG_MAX;
    const auto consider = [&](std::time_t t) {
      const std::tm local = library_local(t);
      if (local.tm_year + 1900 == year) result = std::min(result, local.tm_gmtoff);
    };
    std::tm first{};
    first.tm_year = year - 1900;
    first.tm_mday = 1;
    const std::time_t from = timegm(&first) - 2 * kDay, to = from + 370 * kDay;
    for (std::time_t t = from; t < to; t += kDay) consider(t);
    std::vector<std::time_t> changes = library_changes(from, to);
    changes.insert(changes.end(), changes_.begin(), changes_.end());
    for (std::time_t t : changes) {
      consider(t - 1);
      consider(t);
    }
    return lowest_[year] = result;
  }

  std::vector<std::time_t> changes_;
  std::map<int, long> lowest_;
};

}  // namespace time_test
