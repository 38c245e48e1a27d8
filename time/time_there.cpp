/*
 * Builds the texts that set a place's time beside the user's. Offsets come from
 * clock_slot_offset_at for the place and from the process's local time zone for the user. Local
 * times are the instant shifted by an offset and then read as GMT.
 */
#include "time/time_there.h"

#include <cstdlib>

namespace {

constexpr int kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t day_of(std::int64_t local_seconds) {
  // Floors toward minus infinity: local second -1 is day -1, where plain division would give day
  // 0.
  return local_seconds / kSecondsPerDay - (local_seconds % kSecondsPerDay < 0 ? 1 : 0);
}

}  // namespace

int32_t user_offset_at(std::time_t instant) {
  std::tm fields{};
  // When the conversion fails, the user is taken to be at GMT.
  if (localtime_r(&instant, &fields) == nullptr) return 0;
  return static_cast<int32_t>(fields.tm_gmtoff);
}

std::string difference_text(int32_t place_offset, int32_t user_offset) {
  const std::int64_t seconds = std::int64_t{place_offset} - user_offset;
  // To the nearest minute, half a minute away from zero.
  const std::int64_t minutes = (std::llabs(seconds) + kSecondsPerMinute / 2) / kSecondsPerMinute;
  if (minutes == 0) return "the same time as you";
  std::string text;
  if (minutes >= 60) text = std::to_string(minutes / 60) + " h";
  if (minutes % 60 != 0) text += (text.empty() ? "" : " ") + std::to_string(minutes % 60) + " min";
  return text + (seconds > 0 ? " ahead of you" : " behind you");
}

int date_difference(std::time_t instant, int32_t place_offset, int32_t user_offset) {
  // At 23:00 GMT, a place at +3600 is on the next day and a user at 0 is not, so the result is +1.
  return static_cast<int>(day_of(std::int64_t{instant} + place_offset) -
                          day_of(std::int64_t{instant} + user_offset));
}

const char* hour_minute_format(int hour_format) { return hour_format == 12 ? "%I:%M%p" : "%H:%M"; }

std::string local_time_text(std::time_t instant, int32_t offset, int hour_format) {
  // The shifted instant read as GMT gives the place's wall clock and date.
  const std::time_t shown = instant + offset;
  std::tm fields{};
  if (gmtime_r(&shown, &fields) == nullptr) return "";
  char clock[16], date[16];
  std::strftime(clock, sizeof clock, hour_minute_format(hour_format), &fields);
  std::strftime(date, sizeof date, "%a %d %b", &fields);
  // The day of the month without its leading zero: "Mon 4 Dec".
  std::string day = date;
  // Position 4 is the day's tens digit in "Mon 04 Dec".
  if (day.size() > 4 && day[4] == '0') day.erase(4, 1);
  return std::string(clock) + " " + day;
}

std::string time_there_text(const ClockSlot& slot, std::time_t instant, int hour_format) {
  const int32_t offset = clock_slot_offset_at(slot, instant);
  return local_time_text(instant, offset, hour_format) + " there, " +
         difference_text(offset, user_offset_at(instant));
}
