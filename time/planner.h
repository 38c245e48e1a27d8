// The meeting planner's arithmetic: for a set of places, each hour of the
// user's own time as it falls at every place (its local hour and its part
// of the day), and the search for the next hour at which every place is
// in working hours on a working day of its own. Each place keeps its own
// clock hour by hour, daylight-saving changes included: a linked place its
// zone's, a typed one its stored rules'. Instants are seconds since
// 1970-01-01 00:00:00 GMT. Nothing is drawn here.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

#include "store/working_hours.h"
#include "time/clock_table.h"
#include "time/day_part.h"

// A place of the planner: its clock and its weekend.
struct PlannerPlace {
  ClockSlot slot;
  Weekend weekend;
};

// The places of a Master Clock table, each with its country's weekend.
std::vector<PlannerPlace> planner_places(const ClockTable& table);

// One place at the hour of the user's time that starts at an instant.
struct PlannerCell {
  int hour = 0, minute = 0;  // its local time when the hour starts
  int date_shift = 0;        // its date against the user's: -1, 0 or +1
  DayPart part = DayPart::night;
};

PlannerCell planner_cell(const PlannerPlace& place, std::time_t hour_start, int32_t user_offset,
                         const WorkingHours& hours);

// How many places are in working hours in the hour that starts then.
int planner_working_count(std::span<const PlannerPlace> places, std::time_t hour_start,
                          const WorkingHours& hours);

// How far the search for a slot looks: 14 days of hours.
inline constexpr int kSlotSearchHours = 14 * 24;

struct SlotSearch {
  std::time_t hour = 0;   // the hour found
  int working = 0;        // places in working hours then
  bool everyone = false;  // all of them (and at least one place)
};

// The first of the kSlotSearchHours hours after from (each an hour after
// the one before) at which every place is in working hours; where there is
// none, the first of those with the most places in working hours.
SlotSearch planner_next_slot(std::span<const PlannerPlace> places, std::time_t from,
                             const WorkingHours& hours);
