// How the parts of a place's day look on the screens that show them (the
// Master Clock's day view and the planner): a mark beside the time that
// reads without colour, a colour for a time on a screen's blue, the
// colours of a planner cell, and the legend's words.
#pragma once

#include "console/screen.h"
#include "time/day_part.h"

struct DayPartLook {
  char mark;
  int foreground;                       // a time on blue
  int cell_foreground, cell_background; // a planner cell
  const char* legend;
};

// In the order of DayPart: working, edge, night, day off.
inline constexpr DayPartLook kDayPartLooks[] = {
    {'*', kLightGreen, kBlack, kGreen, "Working"},
    {'~', kYellow, kBlack, kBrown, "Edge"},
    {'.', kLightRed, kLightRed, kBlack, "Night"},
    {'#', kLightMagenta, kBlack, kMagenta, "Day off"},
};

inline const DayPartLook& day_part_look(DayPart part) {
  return kDayPartLooks[static_cast<int>(part)];
}
