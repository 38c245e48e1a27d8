// transition_day and in_daylight_saving against the C library's own
// conversion with the system's time zone database, for zones whose rules
// since 2008 are a rule pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/scoped_use.h"
#include "tests/time/system_zones.h"
#include "time/calendar.h"

namespace {

using time_test::ZoneScope;

constexpr int32_t kDay1970 = 2440587;
constexpr std::time_t kSecondsPerDay = 86400;

struct ZoneCase {
  const char* zone;
  const char* start;
  const char* end;
  int32_t offset_seconds;  // standard time, ahead of GMT
};

constexpr ZoneCase kZones[] = {
    {"America/New_York", "MAR2SUN", "NOVFSUN", -18000},
    {"America/Los_Angeles", "MAR2SUN", "NOVFSUN", -28800},
    {"America/Halifax", "MAR2SUN", "NOVFSUN", -14400},
    {"Europe/Berlin", "MARLSUN", "OCTLSUN", 3600},
    {"Europe/London", "MARLSUN", "OCTLSUN", 0},
    {"Europe/Helsinki", "MARLSUN", "OCTLSUN", 7200},
    {"Australia/Sydney", "OCTFSUN", "APRFSUN", 36000},
    {"Australia/Adelaide", "OCTFSUN", "APRFSUN", 34200},
    {"Pacific/Auckland", "SEPLSUN", "APRFSUN", 43200},
};

bool dst_at(std::time_t t) {
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields.tm_isdst > 0;
}

struct Change {
  int32_t day;  // local standard day number of the change
  bool to_dst;
};

// The changes of tm_isdst whose moment falls in year, as local standard
// days. Scans a day at a time, then narrows each change to its second.
std::vector<Change> library_changes(int year, int32_t offset_seconds) {
  std::vector<Change> changes;
  const std::time_t first = (day_number(year, 1, 1) - kDay1970) * kSecondsPerDay - offset_seconds;
  const std::time_t last = (day_number(year + 1, 1, 1) - kDay1970) * kSecondsPerDay - offset_seconds;
  bool before = dst_at(first);
  for (std::time_t t = first; t < last; t += kSecondsPerDay) {
    const std::time_t next = t + kSecondsPerDay;
    const bool after = dst_at(next);
    if (after == before) continue;
    std::time_t low = t, high = next;  // dst_at(low) == before, dst_at(high) == after
    while (high - low > 1) {
      const std::time_t middle = low + (high - low) / 2;
      (dst_at(middle) == before ? low : high) = middle;
    }
    const std::time_t local_standard = high + offset_seconds;
    if (high < last)
      changes.push_back({static_cast<int32_t>(local_standard / kSecondsPerDay) + kDay1970, after});
    before = after;
  }
  return changes;
}

std::time_t g_fake_now = 0;
std::time_t fake_now() { return g_fake_now; }

class ZoneinfoDecision : public ::testing::Test {
 protected:
  const platform::ScopedUse<std::time_t()> fake_clock{platform::clock_use, fake_now};
};

TEST(ZoneinfoReference, TimeZoneDatabaseIsInstalled) {
  ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/America/New_York"))
      << "the reference checks need the Debian package tzdata";
}

TEST(ZoneinfoReference, TransitionDaysMatchTheCLibrary2008To2037) {
  for (const ZoneCase& zone : kZones) {
    ZoneScope scope(zone.zone);
    for (int year = 2008; year <= 2037; ++year) {
      const std::vector<Change> changes = library_changes(year, zone.offset_seconds);
      ASSERT_EQ(changes.size(), 2u) << zone.zone << ' ' << year;
      for (const Change& change : changes) {
        const char* rule = change.to_dst ? zone.start : zone.end;
        EXPECT_EQ(transition_day(rule, year), change.day)
            << zone.zone << ' ' << rule << ' ' << year;
      }
    }
  }
}

// At local noon every day, when no change is near, the decision agrees with
// the C library whatever TZ says.
TEST_F(ZoneinfoDecision, AtNoonMatchesTheCLibrary2008To2037) {
  for (const ZoneCase& zone : kZones) {
    ZoneScope scope(zone.zone);
    const int32_t first = day_number(2008, 1, 1), last = day_number(2037, 12, 31);
    for (int32_t day = first; day <= last; ++day) {
      g_fake_now = (day - kDay1970) * kSecondsPerDay + 12 * 3600 - zone.offset_seconds;
      ASSERT_EQ(in_daylight_saving(zone.start, zone.end, 'Y', zone.offset_seconds),
                dst_at(g_fake_now) ? 1 : 0)
          << zone.zone << " day " << day;
    }
  }
}

}  // namespace
