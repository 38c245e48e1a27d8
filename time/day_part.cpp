/*
 * Sorts a place's local hour into a day off, working time, the edge around working hours or night.
 * Weekend days per country come from ICU's calendar data, asked once per two-letter code and then
 * kept in a static map. day_part_at turns an instant plus an offset into a local weekday and
 * minute, moves back to the start of the hour and passes that to day_part.
 */
#include "time/day_part.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kMinutesPerHour = 60;
// 1 January 1970 was a Thursday.
constexpr int kWeekdayOfDayZero = 4;

// ICU's days of the week, Sunday first, as ours.
constexpr std::array<UCalendarDaysOfWeek, 7> kIcuDays = {
    UCAL_SUNDAY, UCAL_MONDAY, UCAL_TUESDAY, UCAL_WEDNESDAY, UCAL_THURSDAY, UCAL_FRIDAY, UCAL_SATURDAY};

// Builds a mask with bit 0 for Sunday through bit 6 for Saturday; a day where the weekend ceases
// counts as off too. Any ICU failure returns Weekend{} instead of a partial mask.
Weekend ask_icu(const std::string& country) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::Locale("", country.c_str()), status));
  if (U_FAILURE(status) || !calendar) return Weekend{};
  Weekend weekend{0};
  for (int weekday = 0; weekday < 7; ++weekday) {
    UErrorCode day_status = U_ZERO_ERROR;
    const UCalendarWeekdayType type = calendar->getDayOfWeekType(kIcuDays[weekday], day_status);
    if (U_FAILURE(day_status)) return Weekend{};
    if (type == UCAL_WEEKEND || type == UCAL_WEEKEND_CEASE)
      weekend.days = static_cast<std::uint8_t>(weekend.days | 1 << weekday);
  }
  return weekend;
}

bool two_letters(std::string_view country) {
  return country.size() == 2 && country[0] >= 'A' && country[0] <= 'Z' && country[1] >= 'A' &&
         country[1] <= 'Z';
}

// Whether [start, end) and [from, to) share a minute.
bool overlaps(int start, int end, int from, int to) { return start < to && from < end; }

// Whether the hour from minute overlaps the window [from, to) of its own
// day or of the day before or after (a window may run past midnight).
bool hour_meets(int minute, int from, int to) {
  // Shifting the window a day each way catches windows past midnight: 1320-1500 shifted back gives
  // -120-60, which the 00:00 hour meets.
  for (int day_shift : {-kMinutesPerDay, 0, kMinutesPerDay})
    if (overlaps(minute, minute + kMinutesPerHour, from + day_shift, to + day_shift)) return true;
  return false;
}

}  // namespace

Weekend weekend_of_country(std::string_view country) {
  if (!two_letters(country)) return Weekend{};
  // A failed ICU answer is kept as well, so each code is asked only once.
  static std::map<std::string, Weekend, std::less<>> known;
  auto found = known.find(country);
  if (found == known.end()) {
    const std::string code(country);
    found = known.emplace(code, ask_icu(code)).first;
  }
  return found->second;
}

DayPart day_part(int weekday, int minute_of_day, Weekend weekend, const WorkingHours& hours) {
  if (weekend.off(weekday)) return DayPart::day_off;
  const int end_of_hour = minute_of_day + kMinutesPerHour;
  // The whole hour must fit: with hours 540-1020, the 16:00 hour counts as working and the 17:00
  // hour does not.
  if (minute_of_day >= hours.start_minute && end_of_hour <= hours.end_minute) return DayPart::working;
  if (hour_meets(minute_of_day, hours.start_minute - kEdgeMinutesBefore,
                 hours.end_minute + kEdgeMinutesAfter))
    return DayPart::edge;
  return DayPart::night;
}

LocalClock local_clock(std::int64_t local_seconds) {
  std::int64_t day = local_seconds / kSecondsPerDay;
  // Rounds toward minus infinity: -1 second gives day -1, minute 1439 and weekday 3 (Wednesday).
  if (local_seconds % kSecondsPerDay < 0) --day;
  return {static_cast<int>(((day + kWeekdayOfDayZero) % 7 + 7) % 7),
          static_cast<int>((local_seconds - day * kSecondsPerDay) / 60)};
}

DayPart day_part_at(std::int64_t instant, std::int32_t offset_seconds, Weekend weekend,
                    const WorkingHours& hours) {
  const LocalClock local = local_clock(instant + offset_seconds);
  // Rounds down, so 10:45 is judged as the 10:00-11:00 hour.
  const int hour_start = local.minute_of_day - local.minute_of_day % kMinutesPerHour;
  return day_part(local.weekday, hour_start, weekend, hours);
}
