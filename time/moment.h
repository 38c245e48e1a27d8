// Moments a user types in their own time: "2027-03-15 14:00", "15 Mar
// 14:00" (its next coming), "tomorrow 9:00", "fri 9am", "14:00", "+3d",
// "-2h", and the instant a local date and time stands for. A local time
// that daylight saving skips stands for the first minute after the gap; one
// that comes twice, for its first coming. The zone is a function that gives
// its offset at any instant (the user's own: user_offset_at, time_there.h).
// Instants are seconds since 1970-01-01 00:00:00 GMT. No screen here.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

using OffsetAt = std::function<int32_t(std::time_t)>;

// A local date and time: month 1-12, day 1-31, hour 0-23, minute 0-59.
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0;
};

// The instant at which the zone's clock reads local (a valid date).
std::time_t instant_of_local(const LocalTime& local, const OffsetAt& offset_at);

// What the zone's clock reads at instant (its seconds dropped).
LocalTime local_time_of(std::time_t instant, const OffsetAt& offset_at);

// The same local time days later (or earlier, days negative).
LocalTime days_later(LocalTime local, int days);

// How far from now a moment may lie, either way.
inline constexpr std::int64_t kMomentReachSeconds = 366LL * 86400;

struct MomentParse {
  bool ok = false;
  std::time_t instant = 0;
  std::string error;  // a message for the user when not ok (at most 61 characters)
};

// Reads a typed moment. Dates, times and the names of days count from now;
// "+3d", "-2h", "+1d 6h" and "+90min" (units w, d, h, m or min) from the
// moment shown. A moment more than kMomentReachSeconds from now is refused.
MomentParse parse_moment(std::string_view text, std::time_t now, std::time_t shown,
                         const OffsetAt& offset_at);

// Reads a time of day typed as "9", "09:30", "9pm" or "9:30 pm": minutes
// after midnight; "24:00" only when end_of_day is true. -1 when it is none.
int parse_time_of_day(std::string_view text, bool end_of_day = false);
