/*
 * Judges places hour by hour for the meeting planner. A place's offset at an instant turns that
 * instant into its local clock, and the clock's weekday and minute of day, with the place's
 * weekend and the working hours, decide its part of the day. planner_cell reports one place's
 * local time, date shift and part. planner_working_count and planner_next_slot count the places
 * whose part is working; the search keeps one SlotOffsets per place across all its hours.
 */
#include "time/planner.h"

#include "time/time_there.h"

namespace {

constexpr int kSecondsPerHour = 3600;

// The hour judged at a place is the one that starts at its own minute: for
// a half-hour zone, partly inside working hours at their ends.
DayPart part_at(const PlannerPlace& place, std::time_t hour_start, int32_t offset,
                const WorkingHours& hours) {
  // The offset is added in 64 bits before local_clock splits the sum into weekday and minute of
  // day.
  const LocalClock local = local_clock(std::int64_t{hour_start} + offset);
  return day_part(local.weekday, local.minute_of_day, place.weekend, hours);
}

bool working_at(const PlannerPlace& place, SlotOffsets& offsets, std::time_t hour_start,
                const WorkingHours& hours) {
  return part_at(place, hour_start, offsets.at(hour_start), hours) == DayPart::working;
}

}  // namespace

std::vector<PlannerPlace> planner_places(const ClockTable& table) {
  std::vector<PlannerPlace> places;
  // One place per used slot of the table, in slot order.
  places.reserve(static_cast<std::size_t>(table.count));
  for (int i = 0; i < table.count; ++i)
    places.push_back({table.slots[i], weekend_of_country(table.slots[i].country)});
  return places;
}

PlannerCell planner_cell(const PlannerPlace& place, std::time_t hour_start, int32_t user_offset,
                         const WorkingHours& hours) {
  const int32_t offset = clock_slot_offset_at(place.slot, hour_start);
  const LocalClock local = local_clock(std::int64_t{hour_start} + offset);
  PlannerCell cell;
  // The minute of day splits into clock fields: 810 gives hour 13, minute 30.
  cell.hour = local.minute_of_day / 60;
  cell.minute = local.minute_of_day % 60;
  cell.date_shift = date_difference(hour_start, offset, user_offset);
  cell.part = part_at(place, hour_start, offset, hours);
  return cell;
}

int planner_working_count(std::span<const PlannerPlace> places, std::time_t hour_start,
                          const WorkingHours& hours) {
  int count = 0;
  for (const PlannerPlace& place : places) {
    // A fresh SlotOffsets per place, since this counts a single hour.
    SlotOffsets offsets(place.slot);
    count += working_at(place, offsets, hour_start, hours) ? 1 : 0;
  }
  return count;
}

SlotSearch planner_next_slot(std::span<const PlannerPlace> places, std::time_t from,
                             const WorkingHours& hours) {
  // Each place's clock is asked hour after hour, its rules' days worked
  // out once a year.
  std::vector<SlotOffsets> offsets;
  offsets.reserve(places.size());
  for (const PlannerPlace& place : places) offsets.emplace_back(place.slot);
  SlotSearch best;
  // With working at -1, the first step always replaces this default, even when no place is
  // working.
  best.hour = from + kSecondsPerHour;
  best.working = -1;
  for (int step = 1; step <= kSlotSearchHours; ++step) {
    const std::time_t hour = from + static_cast<std::time_t>(step) * kSecondsPerHour;
    int working = 0;
    for (std::size_t i = 0; i < places.size(); ++i)
      working += working_at(places[i], offsets[i], hour, hours) ? 1 : 0;
    // Strictly greater keeps the earliest of equally good hours: if 2 of 3 places work at steps 3
    // and 7, step 3 stays.
    if (working > best.working) best = {hour, working, false};
    // The empty check keeps zero places from counting as everyone; they give the first hour with 0
    // working.
    if (!places.empty() && working == static_cast<int>(places.size())) {
      best.everyone = true;
      return best;
    }
  }
  return best;
}
