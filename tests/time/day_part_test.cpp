// Parts of the day: a table of local hours, weekdays and countries (the
// weekends of ICU's calendar data), working hours other than the default,
// an hour judged whole at a moment, and the country of a zone (zone.tab).
#include <gtest/gtest.h>

#include "time/day_part.h"
#include "time/zone_table.h"

namespace {

enum Day { kSun, kMon, kTue, kWed, kThu, kFri, kSat };
constexpr DayPart W = DayPart::working, E = DayPart::edge, N = DayPart::night, O = DayPart::day_off;
const char* const kPartNames[] = {"working", "edge", "night", "day off"};

int at(int hour, int minute = 0) { return hour * 60 + minute; }

struct PartCase {
  const char* country;  // "" for a place typed by hand, without a link
  Day day;
  int minute_of_day;
  DayPart expected;
};

void expect_parts(const std::vector<PartCase>& cases, const WorkingHours& hours = {}) {
  for (const PartCase& c : cases) {
    const DayPart part = day_part(c.day, c.minute_of_day, weekend_of_country(c.country), hours);
    EXPECT_EQ(part, c.expected) << "country '" << c.country << "' weekday " << c.day << " "
                                << c.minute_of_day / 60 << ":" << c.minute_of_day % 60 << ": "
                                << kPartNames[static_cast<int>(part)];
  }
}

TEST(DayPart, WeekendsOfTheirCountries) {
  expect_parts({
      // Saudi Arabia rests on Friday and Saturday, works on Sunday.
      {"SA", kThu, at(10), W}, {"SA", kFri, at(10), O}, {"SA", kSat, at(10), O},
      {"SA", kSun, at(10), W},
      // Iran on Friday alone.
      {"IR", kThu, at(10), W}, {"IR", kFri, at(10), O}, {"IR", kSat, at(10), W},
      // The Emirates on Saturday and Sunday (since 2022).
      {"AE", kFri, at(10), W}, {"AE", kSat, at(10), O}, {"AE", kSun, at(10), O},
      // India on Sunday alone.
      {"IN", kSat, at(10), W}, {"IN", kSun, at(10), O},
      // The United States, a place without a country and an unknown code:
      // Saturday and Sunday.
      {"US", kFri, at(10), W}, {"US", kSat, at(10), O}, {"US", kSun, at(10), O},
      {"", kMon, at(10), W}, {"", kSat, at(10), O}, {"", kSun, at(23), O},
      {"ZZ", kSat, at(10), O}, {"us", kSat, at(10), O},
      // A day off is off at every hour, the edge and the night as well.
      {"SA", kFri, at(3), O}, {"SA", kFri, at(8), O},
  });
}

TEST(DayPart, HoursOfAWorkingDay) {
  expect_parts({
      {"US", kMon, at(6), N},       // before the edge
      {"US", kMon, at(6, 30), E},   // its second half meets the edge
      {"US", kMon, at(7), E},       // the two hours before
      {"US", kMon, at(8), E},
      {"US", kMon, at(8, 30), E},   // partly inside: a half-hour zone
      {"US", kMon, at(9), W},
      {"US", kMon, at(16), W},      // the last whole hour
      {"US", kMon, at(16, 30), E},  // partly inside
      {"US", kMon, at(16, 45), E},  // a quarter inside: Nepal
      {"US", kMon, at(17), E},      // the four hours after
      {"US", kMon, at(20), E},
      {"US", kMon, at(20, 30), E},
      {"US", kMon, at(21), N},
      {"US", kMon, at(0), N},
      {"US", kMon, at(23, 30), N},
      {"IN", kMon, at(9, 30), W},  // a half-hour zone wholly inside
  });
}

TEST(DayPart, WorkingHoursOfTheSetting) {
  expect_parts({{"", kMon, at(7), W}, {"", kMon, at(6), E}, {"", kMon, at(18), W},
                {"", kMon, at(19), E}, {"", kMon, at(23), E}, {"", kMon, at(23, 30), N},
                {"", kMon, at(4), N}},
               {at(7), at(19, 30)});
  // Windows that run past midnight: work from 01:00 makes 23:00 the edge of
  // the next day's, work to midnight makes 03:00 the edge of the day's.
  expect_parts({{"", kMon, at(23), E}, {"", kMon, at(22), N}, {"", kMon, at(0), E},
                {"", kMon, at(1), W}},
               {at(1), at(5)});
  expect_parts({{"", kMon, at(23), W}, {"", kMon, at(3), E}, {"", kMon, at(4), N}},
               {at(20), at(24)});
}

TEST(DayPart, TheWholeLocalHourAtAMoment) {
  const WorkingHours hours;
  const Weekend none{0};
  // 2026-12-14 (a Monday) 03:15 GMT: India (+5:30) reads 08:45, in the
  // hour from 08:00, the edge; at 03:40 GMT it reads 09:10: working.
  EXPECT_EQ(day_part_at(1797218100, 19800, none, hours), DayPart::edge);
  EXPECT_EQ(day_part_at(1797219600, 19800, none, hours), DayPart::working);
  // At 15:15 GMT Kiritimati (+14) is in Tuesday already; at 03:15 GMT
  // Pago Pago (-11) is still in Sunday.
  EXPECT_EQ(day_part_at(1797218100 + 12 * 3600, 14 * 3600, Weekend{1 << kTue}, hours),
            DayPart::day_off);
  EXPECT_EQ(day_part_at(1797218100, -11 * 3600, Weekend{1 << kSun}, hours), DayPart::day_off);
  // Before 1970 (Monday 29 December 1969, 10:00), and an offset far beyond
  // any zone's (the sanitizer build stops on an overflow): 24855 days and
  // 03:14 after a Thursday midnight is a Tuesday night.
  EXPECT_EQ(day_part_at(-86400 * 3 + 10 * 3600, 0, none, hours), DayPart::working);
  EXPECT_EQ(day_part_at(0, 2147483647, none, hours), DayPart::night);
}

TEST(DayPart, LocalClockOfAnInstant) {
  const LocalClock thursday = local_clock(0);
  EXPECT_EQ(thursday.weekday, kThu);
  EXPECT_EQ(thursday.minute_of_day, 0);
  const LocalClock wednesday = local_clock(-60);
  EXPECT_EQ(wednesday.weekday, kWed);
  EXPECT_EQ(wednesday.minute_of_day, 23 * 60 + 59);
}

TEST(ZoneCountry, ZoneTabGivesEachZoneItsCountry) {
  EXPECT_EQ(zone_country("Asia/Muscat"), "OM");  // Asia/Dubai's in zone1970.tab
  EXPECT_EQ(zone_country("Asia/Dubai"), "AE");
  EXPECT_EQ(zone_country("Asia/Riyadh"), "SA");
  EXPECT_EQ(zone_country("Europe/Berlin"), "DE");
  EXPECT_EQ(zone_country("Etc/UTC"), "");
  EXPECT_EQ(zone_country("Nowhere/At_All"), "");
}

}  // namespace
