// The meeting planner of a Master Clock screen's places: one row a place,
// 24 hourly columns of the user's own day, each cell the place's local hour
// coloured and marked by its part of the day. The user moves the chosen
// hour (Left/Right an hour, PgUp/PgDn a day, Home now), asks for the next
// hour at which every place works (F7), and sets the working hours (F8 the
// start, F9 the end), which are saved beside the database. Drawn on a page
// of its own; the Master Clock's page is left as it was.
#pragma once

#include <ctime>
#include <string>

#include "store/working_hours.h"
#include "time/clock_table.h"

struct PlannerRequest {
  std::string directory;    // of the database, where the working hours are kept
  const ClockTable& table;  // the places, as the Master Clock built them
  int hour_format;          // 12 or 24
  std::time_t around;       // the moment whose hour is chosen first
  std::string read_only;    // why working hours cannot be set here; empty in the writer
};

// Runs the planner until Esc. hours are the working hours in force, changed
// here when the user sets them; hours_error, when not empty, says why they
// are the default (a damaged file), and is said once.
void planner(const PlannerRequest& request, WorkingHours& hours, std::string& hours_error);
