// Moments typed in the user's own time (Berlin here): a table of inputs
// good and bad, each with the moment it stands for or the message it gets;
// and local times that daylight saving skips or repeats.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "time/moment.h"
#include "time/zone_time.h"

namespace {

// "2027-03-15 13:00" as GMT.
std::time_t gmt(const char* text) {
  std::tm fields{};
  EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M", &fields), nullptr) << text;
  return timegm(&fields);
}

OffsetAt zone(const char* name) {
  const std::optional<TimeZone> loaded = TimeZone::load(name);
  EXPECT_TRUE(loaded) << name;
  return [loaded](std::time_t t) { return loaded->offset_at(t); };
}

constexpr const char* kTry = "Try 2027-03-15 14:00, 15 Mar 14:00, tomorrow 9:00 or +3d.";
constexpr const char* kTooFar = "That is more than 366 days from now.";

TEST(Moment, TypedInTheUsersOwnTime) {
  const OffsetAt berlin = zone("Europe/Berlin");
  // Monday 14 December 2026, 19:04 in Berlin; the clocks shown two hours on.
  const std::time_t now = gmt("2026-12-14 18:04");
  const std::time_t shown = now + 2 * 3600;
  struct Case {
    const char* typed;
    const char* gmt;  // nullptr: refused with the message
    const char* message;
  };
  const Case cases[] = {
      // Dates with and without a year, in either order.
      {"2027-03-15 14:00", "2027-03-15 13:00"},
      {"2027-03-15T14:00", "2027-03-15 13:00"},
      {"15 Mar 14:00", "2027-03-15 13:00"},
      {"Mar 15 14:00", "2027-03-15 13:00"},
      {"15 march 2027 2pm", "2027-03-15 13:00"},
      {"14:00 15 Mar", "2027-03-15 13:00"},
      {"2027-03-15", "2027-03-14 23:00"},  // a date alone: its midnight
      // The next coming of a day that has passed this year is next year's.
      {"14 Dec 19:00", "2027-12-14 18:00"},
      {"14 Dec 20:00", "2026-12-14 19:00"},
      // Named days.
      {"tomorrow 9:00", "2026-12-15 08:00"},
      {"Tomorrow", "2026-12-15 18:04"},  // the time of now
      {"today 20:00", "2026-12-14 19:00"},
      {"yesterday 9:00", "2026-12-13 08:00"},
      {"fri 9am", "2026-12-18 08:00"},
      {"Friday 9:30 am", "2026-12-18 08:30"},
      {"mon 20:00", "2026-12-14 19:00"},    // today, still to come
      {"monday 9:00", "2026-12-21 08:00"},  // today's has passed
      // A time alone: today's when still to come, else tomorrow's.
      {"20:30", "2026-12-14 19:30"},
      {"14:00", "2026-12-15 13:00"},
      {"9", "2026-12-15 08:00"},
      {"12am", "2026-12-14 23:00"},
      {"now", "2026-12-14 18:04"},
      // Steps from the moment shown.
      {"+3d", "2026-12-17 20:04"},
      {"-2h", "2026-12-14 18:04"},
      {"+1d 6h", "2026-12-16 02:04"},
      {"+90min", "2026-12-14 21:34"},
      {"-1w", "2026-12-07 20:04"},
      // Refused.
      {"", nullptr, kTry},
      {"   ", nullptr, kTry},
      {"next week", nullptr, kTry},
      {"25:00", nullptr, kTry},
      {"13pm", nullptr, kTry},
      {"9:5", nullptr, kTry},
      {"+3x", nullptr, kTry},
      {"+", nullptr, kTry},
      {"+d", nullptr, kTry},
      {"14:00 16:00", nullptr, kTry},
      {"tomorrow fri", nullptr, kTry},
      {"32 Mar", nullptr, kTry},
      {"2027-13-01", nullptr, kTry},
      {"2027-02-30 10:00", nullptr, "There is no 30 Feb 2027."},
      {"31 Apr", nullptr, "There is no 31 Apr."},
      {"29 Feb", nullptr, kTooFar},  // next in 2028
      {"+367d", nullptr, kTooFar},
      {"+9999999w", nullptr, kTooFar},
      {"2028-06-01", nullptr, kTooFar},
      {"2025-12-01 10:00", nullptr, kTooFar},
      {"1900-01-01", nullptr, kTooFar},
  };
  for (const Case& c : cases) {
    const MomentParse parsed = parse_moment(c.typed, now, shown, berlin);
    if (c.gmt != nullptr) {
      EXPECT_TRUE(parsed.ok) << "'" << c.typed << "': " << parsed.error;
      EXPECT_EQ(parsed.instant, gmt(c.gmt)) << "'" << c.typed << "'";
    } else {
      EXPECT_FALSE(parsed.ok) << "'" << c.typed << "'";
      EXPECT_EQ(parsed.error, c.message) << "'" << c.typed << "'";
      EXPECT_LE(parsed.error.size(), 61u);
    }
  }
}

TEST(Moment, TimesThatDaylightSavingSkipsOrRepeats) {
  struct Case {
    const char* zone;
    LocalTime local;
    const char* gmt;
  };
  const Case cases[] = {
      // Skipped: the first minute after the gap.
      {"Europe/Berlin", {2027, 3, 28, 2, 30}, "2027-03-28 01:00"},   // reads 03:00
      {"America/New_York", {2027, 3, 14, 2, 0}, "2027-03-14 07:00"},
      {"Australia/Lord_Howe", {2027, 10, 3, 2, 15}, "2027-10-02 15:30"},  // half an hour
      // Repeated: the first time the clock reads it.
      {"Europe/Berlin", {2027, 10, 31, 2, 30}, "2027-10-31 00:30"},
      {"America/New_York", {2027, 11, 7, 1, 30}, "2027-11-07 05:30"},
      // Neither.
      {"Asia/Kolkata", {2027, 3, 28, 2, 30}, "2027-03-27 21:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(instant_of_local(c.local, zone(c.zone)), gmt(c.gmt)) << c.zone << " " << c.gmt;

  // A change at no whole minute (local times of old): 1000 seconds after
  // 1970 the clock leaps an hour, from 00:16:40 to 01:16:40; 00:30 moves
  // to the first whole minute after the gap, 01:17.
  const OffsetAt leap = [](std::time_t t) { return t < 1000 ? 0 : 3600; };
  EXPECT_EQ(instant_of_local({1970, 1, 1, 0, 30}, leap), 1020);
  EXPECT_EQ(instant_of_local({1970, 1, 1, 0, 10}, leap), 600);
}

TEST(Moment, TimeOfDay) {
  struct Case {
    const char* text;
    bool end_of_day;
    int minutes;
  };
  const Case cases[] = {
      {"9", false, 540},     {"09:30", false, 570}, {"9pm", false, 1260}, {"12pm", false, 720},
      {"12am", false, 0},    {"9:30 PM", false, 1290}, {"24:00", true, 1440}, {"24:00", false, -1},
      {"24", true, 1440},    {"24:30", true, -1},   {"0pm", false, -1},  {"", false, -1},
      {"9:60", false, -1},   {"123", false, -1},    {"a", false, -1},    {"9:", false, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_time_of_day(c.text, c.end_of_day), c.minutes) << c.text;
}

}  // namespace
