#include "time/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/scoped_use.h"

namespace {

namespace chr = std::chrono;

constexpr int32_t kDay1970 = 2440587;  // day number of 1 January 1970

// The day number of a date by the standard library's civil calendar, which
// agrees with ours over the years 1970-2099 (2000 is the only century year).
int32_t reference_day(int y, int m, int d) {
  const chr::sys_days days = chr::year{y} / m / d;
  return static_cast<int32_t>(days.time_since_epoch().count()) + kDay1970;
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(is_leap_year(1992));
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_TRUE(is_leap_year(2096));
  EXPECT_FALSE(is_leap_year(1993));
  EXPECT_FALSE(is_leap_year(2099));
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(days_in_month(m, 1993), lengths[m - 1]);
  EXPECT_EQ(days_in_month(2, 1992), 29);
  EXPECT_EQ(days_in_month(2, 2000), 29);
  EXPECT_EQ(days_in_month(0, 1992), 0);
  EXPECT_EQ(days_in_month(13, 1992), 0);
}

TEST(Calendar, KnownDayNumbers) {
  EXPECT_EQ(day_number(2000, 1, 1), 2451544);
  EXPECT_EQ(day_number(1970, 1, 1), 2440587);
  EXPECT_EQ(weekday_of(2451544), 6);  // a Saturday
  EXPECT_EQ(weekday_of(2440587), 4);  // a Thursday
  int y, m, d;
  date_of_day_number(2451544, y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{2000, 1, 1}));
  date_of_day_number(2440587, y, m, d);
  EXPECT_EQ((std::array{y, m, d}), (std::array{1970, 1, 1}));
}

TEST(Calendar, DatesThatDoNotExistGiveNoDay) {
  EXPECT_EQ(day_number(1993, 2, 29), kNoSuchDay);
  EXPECT_NE(day_number(1992, 2, 29), kNoSuchDay);
  EXPECT_EQ(day_number(1991, 4, 31), kNoSuchDay);
  EXPECT_EQ(day_number(1991, 4, 0), kNoSuchDay);
  EXPECT_EQ(day_number(1991, 0, 1), kNoSuchDay);
  EXPECT_EQ(day_number(1991, 13, 1), kNoSuchDay);
}

// Every day from 1970 to 2099: day numbers run on by one, agree with the
// standard library, convert back to the same date and have its weekday.
TEST(Calendar, EveryDayFrom1970To2099) {
  int32_t expected = kDay1970;
  for (int y = 1970; y <= 2099; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= days_in_month(m, y); ++d, ++expected) {
        const int32_t n = day_number(y, m, d);
        ASSERT_EQ(n, expected) << y << '-' << m << '-' << d;
        ASSERT_EQ(n, reference_day(y, m, d));
        int ry, rm, rd;
        date_of_day_number(n, ry, rm, rd);
        ASSERT_EQ(ry, y) << n;
        ASSERT_EQ(rm, m) << n;
        ASSERT_EQ(rd, d) << n;
        const chr::weekday weekday{chr::sys_days{chr::year{y} / m / d}};
        ASSERT_EQ(weekday_of(n), static_cast<int>(weekday.c_encoding())) << n;
      }
    }
  }
  EXPECT_EQ(expected, day_number(2100, 1, 1));
}

struct TransitionCase {
  const char* rule;
  int year;
  int month, day;  // day 0: no such day
};

constexpr TransitionCase kTransitionCases[] = {
    {"APR1SUN", 1991, 4, 7},
    {"OCTLSUN", 1991, 10, 27},
    {"OCTLMON", 1991, 10, 28},
    {"MAR3SUN", 1992, 3, 15},
    {"MAR1WED", 1991, 3, 6},    // 1 March 1991 was a Friday
    {"MARFFRI", 1991, 3, 1},    // the first day itself
    {"MARLSUN", 2024, 3, 31},   // a fifth Sunday exists
    {"MAR5SUN", 2024, 3, 31},
    {"APR5SUN", 1991, 4, 28},   // no fifth Sunday: the fourth
    {"APRLSUN", 1991, 4, 28},
    {"MARLSUN", 2099, 3, 29},
    {"OCTLSUN", 2050, 10, 30},
    {"MAR2SUN", 2007, 3, 11},
    {"NOVFSUN", 2007, 11, 4},
    // First and last day.
    {"FEBLDAY", 1992, 2, 29},
    {"FEBLDAY", 1993, 2, 28},
    {"FEBLDAY", 2000, 2, 29},
    {"APRFDAY", 1991, 4, 1},
    {"DECLDAY", 1991, 12, 31},
    // Fixed dates.
    {"APR15  ", 1991, 4, 15},
    {"APR15XY", 1991, 4, 15},
    {"FEB29  ", 1992, 2, 29},
    {"FEB29  ", 1993, 0, 0},
    {"JAN01  ", 2099, 1, 1},
    // Blank, unknown and unchecked rules name no day.
    {"       ", 1991, 0, 0},
    {"apr1sun", 1991, 0, 0},
    {"APR6SUN", 1991, 0, 0},
};

TEST(TransitionDay, Cases) {
  for (const TransitionCase& c : kTransitionCases) {
    const int32_t expected = c.day == 0 ? kNoSuchDay : day_number(c.year, c.month, c.day);
    EXPECT_EQ(transition_day(c.rule, c.year), expected) << c.rule << ' ' << c.year;
  }
}

// Every week-day rule in every month from 1970 to 2099, against a count of
// the month's weekdays by the standard library.
TEST(TransitionDay, EveryWeekdayRuleFrom1970To2099) {
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  const char weeks[] = "12345FL";
  for (int y = 1970; y <= 2099; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (unsigned wd = 0; wd < 7; ++wd) {
        const auto ym = chr::year{y} / m;
        const chr::weekday weekday{wd};
        const chr::sys_days first{ym / weekday[1]};
        const chr::sys_days last{ym / weekday[chr::last]};
        for (const char week : std::string(weeks)) {
          const std::string rule = std::string(months[m - 1]) + week + days[wd];
          int k = week == 'F' ? 1 : week == 'L' ? 5 : week - '0';
          chr::sys_days want = first + chr::days{7 * (k - 1)};
          if (want > last) want = last;
          const int32_t expected =
              static_cast<int32_t>(want.time_since_epoch().count()) + kDay1970;
          ASSERT_EQ(transition_day(rule.c_str(), y), expected) << rule << ' ' << y;
        }
      }
    }
  }
}

// A fake clock for in_daylight_saving, restored after each test.
std::time_t g_fake_now = 0;
std::time_t fake_now() { return g_fake_now; }

class DaylightSaving : public ::testing::Test {
 protected:
  const platform::ScopedUse<std::time_t()> fake_clock{platform::clock_use, fake_now};

  // Sets the clock to the given local standard time at a place offset
  // seconds ahead of GMT.
  static void at_local(int32_t offset, int y, int m, int d, int hour, int minute) {
    const int64_t days = day_number(y, m, d) - kDay1970;
    g_fake_now = static_cast<std::time_t>(days * 86400 + hour * 3600 + minute * 60 - offset);
  }
};

struct HourCase {
  int y, m, d, hour, minute;
  int expected;
};

TEST_F(DaylightSaving, NorthernRulesAroundBothDaysOfChange) {
  // USA rules in 1991: 7 April to 27 October, at five hours west of GMT.
  constexpr int32_t kOffset = -18000;
  constexpr HourCase kCases[] = {
      {1991, 1, 1, 0, 0, 0},     {1991, 4, 6, 23, 59, 0},
      {1991, 4, 7, 2, 59, 0},    {1991, 4, 7, 3, 0, 1},
      {1991, 4, 7, 23, 59, 1},   {1991, 4, 8, 0, 0, 1},
      {1991, 7, 1, 12, 0, 1},    {1991, 10, 26, 23, 59, 1},
      {1991, 10, 27, 0, 0, 1},   {1991, 10, 27, 1, 59, 1},
      {1991, 10, 27, 2, 0, 0},   {1991, 10, 28, 0, 0, 0},
      {1991, 12, 31, 23, 59, 0},
      // Later years work alike: 2 April and 29 October 2045.
      {2045, 4, 2, 2, 59, 0},    {2045, 4, 2, 3, 0, 1},
      {2045, 10, 29, 1, 59, 1},  {2045, 10, 29, 2, 0, 0},
  };
  for (const HourCase& c : kCases) {
    at_local(kOffset, c.y, c.m, c.d, c.hour, c.minute);
    EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', kOffset), c.expected)
        << c.y << '-' << c.m << '-' << c.d << ' ' << c.hour << ':' << c.minute;
  }
}

TEST_F(DaylightSaving, TheOffsetDecidesTheLocalDateAndHour) {
  // One instant: 03:00 on the start day at -5 hours, 02:00 at -6 hours and
  // 08:00 the same day at GMT.
  at_local(-18000, 1991, 4, 7, 3, 0);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', -18000), 1);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', -21600), 0);
  // 01:30 on the end day at GMT: still in force there, over an hour to the
  // east, not yet over two hours to the west (the day before).
  at_local(0, 1991, 10, 27, 1, 30);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', 0), 1);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', 3600), 0);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', -7200), 1);
  // 23:30 on 31 December at GMT is 1 January to the east, the end day of
  // this pair: 00:30 an hour east is still in force, 02:30 three hours east
  // no longer.
  at_local(0, 1991, 12, 31, 23, 30);
  EXPECT_EQ(in_daylight_saving("DECLDAY", "JAN01  ", 'Y', 0), 1);
  EXPECT_EQ(in_daylight_saving("DECLDAY", "JAN01  ", 'Y', 3600), 1);
  EXPECT_EQ(in_daylight_saving("DECLDAY", "JAN01  ", 'Y', 10800), 0);
}

TEST_F(DaylightSaving, SouthernRulesAcrossTheYearEnd) {
  // OCTLMON/MAR3SUN in 1992: in force until 15 March and from 26 October.
  constexpr int32_t kOffset = 36000;
  constexpr HourCase kCases[] = {
      {1992, 1, 1, 0, 0, 1},     {1992, 3, 14, 23, 59, 1},
      {1992, 3, 15, 1, 59, 1},   {1992, 3, 15, 2, 0, 0},
      {1992, 3, 16, 0, 0, 0},    {1992, 7, 1, 12, 0, 0},
      {1992, 10, 25, 23, 59, 0}, {1992, 10, 26, 2, 59, 0},
      {1992, 10, 26, 3, 0, 1},   {1992, 12, 31, 23, 59, 1},
      {2093, 1, 1, 0, 0, 1},     {2093, 6, 1, 0, 0, 0},
  };
  for (const HourCase& c : kCases) {
    at_local(kOffset, c.y, c.m, c.d, c.hour, c.minute);
    EXPECT_EQ(in_daylight_saving("OCTLMON", "MAR3SUN", 'Y', kOffset), c.expected)
        << c.y << '-' << c.m << '-' << c.d << ' ' << c.hour << ':' << c.minute;
  }
}

TEST_F(DaylightSaving, AppliesCharacter) {
  at_local(0, 1991, 7, 1, 12, 0);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'N', 0), 0);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'Y', 0), 1);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", ' ', 0), 1);
  EXPECT_EQ(in_daylight_saving("APR1SUN", "OCTLSUN", 'n', 0), 1);
}

struct RulePairCase {
  const char* start;
  const char* end;
  int y, m, d, hour;
  int expected;
};

TEST_F(DaylightSaving, February29InACommonYear) {
  constexpr RulePairCase kCases[] = {
      // As a start rule: started before the year began.
      {"FEB29  ", "OCTLSUN", 1993, 1, 1, 0, 1},
      {"FEB29  ", "OCTLSUN", 1993, 10, 31, 2, 0},
      {"FEB29  ", "OCTLSUN", 1992, 2, 28, 12, 0},
      {"FEB29  ", "OCTLSUN", 1992, 2, 29, 3, 1},
      // As an end rule: ended before the year began.
      {"MARLSUN", "FEB29  ", 1993, 1, 1, 0, 0},
      {"MARLSUN", "FEB29  ", 1993, 3, 1, 12, 0},
      {"MARLSUN", "FEB29  ", 1993, 12, 31, 12, 1},
      {"MARLSUN", "FEB29  ", 1992, 1, 1, 0, 1},
      {"MARLSUN", "FEB29  ", 1992, 2, 29, 2, 0},
  };
  for (const RulePairCase& c : kCases) {
    at_local(0, c.y, c.m, c.d, c.hour, 0);
    EXPECT_EQ(in_daylight_saving(c.start, c.end, 'Y', 0), c.expected)
        << c.start << '/' << c.end << ' ' << c.y << '-' << c.m << '-' << c.d;
  }
}

// Both rules in one month: the days decide which way round the period lies.
TEST_F(DaylightSaving, BothRulesInOneMonth) {
  constexpr RulePairCase kCases[] = {
      // MAR1SUN/MARLSUN in 1991: 3 March to 31 March.
      {"MAR1SUN", "MARLSUN", 1991, 3, 2, 12, 0},
      {"MAR1SUN", "MARLSUN", 1991, 3, 3, 2, 0},
      {"MAR1SUN", "MARLSUN", 1991, 3, 3, 3, 1},
      {"MAR1SUN", "MARLSUN", 1991, 3, 15, 12, 1},
      {"MAR1SUN", "MARLSUN", 1991, 3, 31, 1, 1},
      {"MAR1SUN", "MARLSUN", 1991, 3, 31, 2, 0},
      {"MAR1SUN", "MARLSUN", 1991, 7, 1, 12, 0},
      // The other way round: in force except between the two days.
      {"MARLSUN", "MAR1SUN", 1991, 1, 1, 12, 1},
      {"MARLSUN", "MAR1SUN", 1991, 3, 3, 1, 1},
      {"MARLSUN", "MAR1SUN", 1991, 3, 3, 2, 0},
      {"MARLSUN", "MAR1SUN", 1991, 3, 15, 12, 0},
      {"MARLSUN", "MAR1SUN", 1991, 3, 31, 3, 1},
      {"MARLSUN", "MAR1SUN", 1991, 7, 1, 12, 1},
      // The same day, or no day at all: never.
      {"MAR1SUN", "MARFSUN", 1991, 3, 3, 2, 0},
      {"MAR1SUN", "MARFSUN", 1991, 3, 3, 3, 0},
      {"MAR1SUN", "MARFSUN", 1991, 7, 1, 12, 0},
      {"       ", "       ", 1991, 7, 1, 12, 0},
      {"       ", "       ", 1991, 1, 1, 0, 0},
  };
  for (const RulePairCase& c : kCases) {
    at_local(0, c.y, c.m, c.d, c.hour, 0);
    EXPECT_EQ(in_daylight_saving(c.start, c.end, 'Y', 0), c.expected)
        << c.start << '/' << c.end << ' ' << c.y << '-' << c.m << '-' << c.d
        << ' ' << c.hour << 'h';
  }
}

}  // namespace
