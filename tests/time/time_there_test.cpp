// The time at a place beside the user's own: the difference text for
// whole, half and three-quarter hours and across the date line, the date
// one day on or back, and the whole line for a linked and a typed place.
#include <gtest/gtest.h>

#include "support/place_db.h"
#include "tests/time/system_zones.h"
#include "time/time_there.h"

namespace {

using time_test::ZoneScope;

constexpr int32_t kHour = 3600;

TEST(TimeThere, DifferenceText) {
  struct Case {
    int32_t place, user;
    const char* text;
  };
  const Case cases[] = {
      {1 * kHour, -5 * kHour, "6 h ahead of you"},
      {-5 * kHour, 1 * kHour, "6 h behind you"},
      {0, 5 * kHour + 1800, "5 h 30 min behind you"},          // India from London
      {5 * kHour + 2700, 0, "5 h 45 min ahead of you"},         // Nepal
      {5 * kHour + 2700, 5 * kHour + 1800, "15 min ahead of you"},
      {9 * kHour + 1800, 8 * kHour + 2700, "45 min ahead of you"},  // Adelaide from Eucla
      {14 * kHour, -11 * kHour, "25 h ahead of you"},           // across the date line
      {-10 * kHour, 14 * kHour, "24 h behind you"},
      {3600, 3600, "the same time as you"},
      {29, 0, "the same time as you"},  // less than half a minute
      {-36, 0, "1 min behind you"},     // a GMT adjust of -0.01
  };
  for (const Case& c : cases) EXPECT_EQ(difference_text(c.place, c.user), c.text) << c.place << " " << c.user;
}

TEST(TimeThere, DateOfThePlaceAgainstTheUsers) {
  // 2026-12-14 18:04 GMT.
  const std::time_t instant = 1797271440;
  EXPECT_EQ(date_difference(instant, 9 * kHour, 1 * kHour), 1);    // Tokyo from Berlin: Tue 03:04
  EXPECT_EQ(date_difference(instant, -5 * kHour, 1 * kHour), 0);   // New York: Mon 13:04
  EXPECT_EQ(date_difference(instant, -10 * kHour, 9 * kHour), -1); // Honolulu from Tokyo
  EXPECT_EQ(date_difference(instant, 14 * kHour, -11 * kHour), 1);
  EXPECT_EQ(date_difference(0, -kHour, 0), -1);  // before 1970 there
}

TEST(TimeThere, TheLiveLine) {
  const ZoneScope berlin("Europe/Berlin");
  const std::time_t instant = 1797271440;  // Mon 2026-12-14 18:04 GMT, 19:04 in Berlin
  const std::optional<TimeZone> tokyo = TimeZone::load("Asia/Tokyo");
  ASSERT_TRUE(tokyo);
  ClockSlot linked, typed, kathmandu;
  clock_slot_fill(linked, e2e::make_record({"Tokyo"}), &*tokyo, "JP");
  clock_slot_fill(typed, e2e::make_record({"New York", "", "-5", 'Y', "MAR2SUN", "NOV1SUN"}), nullptr, "");
  clock_slot_fill(kathmandu, e2e::make_record({"Kathmandu", "", "5.75"}), nullptr, "");
  EXPECT_EQ(time_there_text(linked, instant, 24), "03:04 Tue 15 Dec there, 8 h ahead of you");
  EXPECT_EQ(time_there_text(typed, instant, 24), "13:04 Mon 14 Dec there, 6 h behind you");
  EXPECT_EQ(time_there_text(typed, instant, 12), "01:04PM Mon 14 Dec there, 6 h behind you");
  EXPECT_EQ(time_there_text(kathmandu, instant, 24), "23:49 Mon 14 Dec there, 4 h 45 min ahead of you");
  // In July New York's rules add their hour, Berlin's zone its own.
  EXPECT_EQ(time_there_text(typed, 1783000000, 24), "09:46 Thu 2 Jul there, 6 h behind you");
  // The user's own place.
  const ZoneScope same("America/New_York");
  EXPECT_EQ(time_there_text(typed, instant, 24), "13:04 Mon 14 Dec there, the same time as you");
}

}  // namespace
