// Parts of a place's day: whether an hour there falls in working hours, at
// their edge, at night or on a day off. A place's weekend comes from its
// country (ICU's calendar weekend data for that region: Friday and
// Saturday in Saudi Arabia, Friday in Iran, Sunday in India); a place
// without a country rests on Saturday and Sunday. An hour is judged whole:
// the hour that starts at a local minute, on the weekday there. Local
// minutes count from local midnight; weekdays run 0 Sunday .. 6 Saturday.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/working_hours.h"

enum class DayPart : std::uint8_t {
  working,  // the whole hour inside working hours on a working day
  edge,     // partly inside them, or within the two hours before or four after
  night,    // any other hour of a working day
  day_off,  // any hour of the weekend
};

// The hours before and after working hours that count as their edge.
inline constexpr int kEdgeMinutesBefore = 2 * 60;
inline constexpr int kEdgeMinutesAfter = 4 * 60;

// The days off of a week, one bit a weekday (1 << 0 is Sunday).
struct Weekend {
  std::uint8_t days = (1 << 0) | (1 << 6);  // Saturday and Sunday

  bool off(int weekday) const { return (days >> weekday & 1) != 0; }
  bool operator==(const Weekend&) const = default;
};

// The weekend of a country (ISO 3166 code, "SA"); Saturday and Sunday for
// an empty or unknown code. A day on which the weekend only begins (ICU's
// onset) counts as a working day, one on which it only ends as a day off.
// Each country is asked of ICU once and kept.
Weekend weekend_of_country(std::string_view country);

// The weekday and the minute of the day of a local time, given as seconds
// since 1970-01-01 00:00:00 on the local clock (an instant plus its offset).
struct LocalClock {
  int weekday = 0;
  int minute_of_day = 0;
};
LocalClock local_clock(std::int64_t local_seconds);

// The part of the day of the hour that starts at minute_of_day (0-1439) on
// weekday there.
DayPart day_part(int weekday, int minute_of_day, Weekend weekend, const WorkingHours& hours);

// The same for the whole local hour around a moment: offset_seconds ahead
// of GMT at instant, the hour cut to its start.
DayPart day_part_at(std::int64_t instant, std::int32_t offset_seconds, Weekend weekend,
                    const WorkingHours& hours);
