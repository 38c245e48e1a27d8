// The planner, drawn on page 2 over the full 80 columns (24 cells of three
// need 72 of them, and the names the rest):
//
//   row 1       title line
//   row 2       the chosen hour here, and how many places work then
//   row 3       the user's hours, the chosen one marked (">19")
//   rows 4-18   one place a row: its short name (8 columns), then for each
//               hour its mark and local hour ("*09") in its part's colours
//   row 19      legend, and which places are shown when not all fit
//   row 20      what the last key did
//   rows 21-22  the chosen hour at every place, as text to copy
//   rows 23-24  help
//   row 25      bottom line
#include "screens/planner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screens/day_part_look.h"
#include "time/moment.h"
#include "time/planner.h"
#include "time/time_there.h"

namespace {

constexpr int kPage = 2;
constexpr int kWidth = 80;
constexpr int kTitleRow = 1;
constexpr int kTopRow = 2;
constexpr int kHeaderRow = 3;
constexpr int kFirstPlaceRow = 4;
constexpr int kPlaceRows = 15;
constexpr int kLegendRow = 19;
constexpr int kMessageRow = 20;
constexpr int kTextRow = 21;
constexpr int kTextRows = 2;
constexpr int kBottomRow = 25;
constexpr int kNameWidth = 8;
constexpr int kFirstCellColumn = kNameWidth + 1;
constexpr int kCellWidth = 3;
constexpr int kHours = 24;
static_assert(kFirstCellColumn + kHours * kCellWidth - 1 == kWidth);
static_assert(kFirstPlaceRow + kPlaceRows == kLegendRow);

constexpr int kSecondsPerHour = 3600;
constexpr unsigned char kLine = 0xC4;  // a single horizontal line

constexpr ScreenText kHelp[] = {
    {23, screen::kCentre, kYellow, kBlue,
     "Left/Right=Hour  PgUp/PgDn=Day  Home=Now  Up/Down=Places  Esc=Back"},
    {24, screen::kCentre, kYellow, kBlue,
     "F7=Next hour all work  F8=Working hours start  F9=Working hours end"},
};
constexpr Area kMessageLine{kMessageRow, 1, 1, kWidth, kYellow, kBlue};
constexpr Area kTextLines{kTextRow, 1, kTextRows, kWidth, kBrightWhite, kBlue};
constexpr MessageLine kRefused{kMessageRow, screen::kCentre, kRed, kBlack, kBlue,
                               kMessageBeep | kMessageWait};

// F8 and F9: which end of the working hours a key sets, and how it asks.
struct HoursKey {
  int scan;
  bool end;
  const char* label;
};
constexpr HoursKey kHoursKeys[] = {
    {keys::kF8, false, "Working hours start at (their own time):"},
    {keys::kF9, true, "Working hours end at (their own time):"},
};
constexpr int kHoursFieldWidth = 8;

struct PlannerState {
  const PlannerRequest& request;
  std::vector<PlannerPlace> places;
  WorkingHours& hours;
  std::time_t chosen = 0;  // the start of the chosen hour of the user's day
  int first_row = 0;       // the first place shown
  std::string message;
};

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }

// The start of the user's hour that holds instant.
std::time_t hour_start(std::time_t instant) {
  return static_cast<std::time_t>(instant - floor_mod(std::int64_t{instant} + user_offset_at(instant),
                                                      kSecondsPerHour));
}

// The first hour of the 24 columns: the user's midnight of the chosen day,
// or later where that day has more than 24 hours.
std::time_t first_column(std::time_t chosen) {
  LocalTime midnight = local_time_of(chosen, user_offset_at);
  midnight.hour = midnight.minute = 0;
  const std::time_t start = instant_of_local(midnight, user_offset_at);
  return chosen - start >= kHours * kSecondsPerHour ? chosen - (kHours - 1) * kSecondsPerHour : start;
}

std::string trimmed(const char* text) {
  std::string result = text;
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

std::string strftime_text(const char* format, std::time_t instant, bool local, int32_t offset = 0) {
  std::tm fields{};
  const std::time_t shown = instant + offset;
  if (local)
    localtime_r(&instant, &fields);
  else
    gmtime_r(&shown, &fields);
  char text[64];
  if (std::strftime(text, sizeof text, format, &fields) == 0) return "";
  return text;
}

// "Tue 15 Dec 2026 16:00" here, in the hour format.
std::string here_text(std::time_t instant, int hour_format, bool with_year) {
  std::string date = strftime_text(with_year ? "%a %d %b %Y" : "%a %d %b", instant, true);
  if (date.size() > 4 && date[4] == '0') date.erase(4, 1);
  return date + " " + strftime_text(hour_minute_format(hour_format), instant, true);
}

void draw_frame_lines(const std::string& title) {
  const std::string line(kWidth, static_cast<char>(kLine));
  put_text(kPage, kBrightWhite, kBlue, kTitleRow, 1, line.c_str());
  put_text(kPage, kBrightWhite, kBlue, kBottomRow, 1, line.c_str());
  put_text(kPage, kBrightWhite, kBlue, kTitleRow, screen::kCentre, ("\xB4 " + title + " \xC3").c_str());
}

void draw_top_line(const PlannerState& state) {
  blank_area(kPage, kBrightWhite, kBlue, kTopRow, 1, 1, kWidth);
  const int count = static_cast<int>(state.places.size());
  const int working = planner_working_count(state.places, state.chosen, state.hours);
  const std::string text = here_text(state.chosen, state.request.hour_format, true) + " here: " +
                           std::to_string(working) + " of " + std::to_string(count) +
                           (count == 1 ? " place" : " places") + " in working hours";
  put_text(kPage, kBrightWhite, kBlue, kTopRow, screen::kCentre, text.c_str());
}

void draw_grid(const PlannerState& state) {
  const std::time_t start = first_column(state.chosen);
  const int chosen_column = static_cast<int>((state.chosen - start) / kSecondsPerHour);
  std::time_t column_hour[kHours];
  int32_t user_offset[kHours];
  put_text(kPage, kBrightWhite, kBlue, kHeaderRow, 1, "Here    ");
  for (int i = 0; i < kHours; ++i) {
    column_hour[i] = start + static_cast<std::time_t>(i) * kSecondsPerHour;
    user_offset[i] = user_offset_at(column_hour[i]);
    // The chosen hour is marked by ">" as well as by its colours.
    const bool chosen = i == chosen_column;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d", chosen ? '>' : ' ',
                  local_clock(std::int64_t{column_hour[i]} + user_offset[i]).minute_of_day / 60);
    put_text(kPage, chosen ? kBlack : kBrightWhite, chosen ? kLightGrey : kBlue, kHeaderRow,
             kFirstCellColumn + i * kCellWidth, text);
  }
  const int count = static_cast<int>(state.places.size());
  for (int row = 0; row < kPlaceRows; ++row) {
    const int screen_row = kFirstPlaceRow + row;
    const int index = state.first_row + row;
    blank_area(kPage, kBrightWhite, kBlue, screen_row, 1, 1, kWidth);
    if (index >= count) continue;
    const PlannerPlace& place = state.places[index];
    std::string name = trimmed(place.slot.short_name).substr(0, kNameWidth);
    put_text(kPage, kBrightWhite, kBlue, screen_row, 1, name.c_str());
    for (int i = 0; i < kHours; ++i) {
      const PlannerCell cell = planner_cell(place, column_hour[i], user_offset[i], state.hours);
      const DayPartLook& look = day_part_look(cell.part);
      char text[16];
      std::snprintf(text, sizeof text, "%c%02d", look.mark, cell.hour);
      put_text(kPage, i == chosen_column ? kBrightWhite : look.cell_foreground,
               look.cell_background, screen_row, kFirstCellColumn + i * kCellWidth, text);
    }
  }
}

void draw_legend(const PlannerState& state) {
  blank_area(kPage, kBrightWhite, kBlue, kLegendRow, 1, 1, kWidth);
  int column = 1;
  for (const DayPartLook& look : kDayPartLooks) {
    std::string text = std::string(1, look.mark) + look.legend;
    if (&look == &kDayPartLooks[0]) text += " " + working_hours_text(state.hours);
    put_text(kPage, look.cell_foreground, look.cell_background, kLegendRow, column, text.c_str());
    column += static_cast<int>(text.size()) + 2;
  }
  const int count = static_cast<int>(state.places.size());
  if (count > kPlaceRows) {
    const std::string shown = "Places " + std::to_string(state.first_row + 1) + "-" +
                              std::to_string(std::min(count, state.first_row + kPlaceRows)) +
                              " of " + std::to_string(count);
    put_text(kPage, kBrightWhite, kBlue, kLegendRow, kWidth + 1 - static_cast<int>(shown.size()),
             shown.c_str());
  } else if (count == 0) {
    put_text(kPage, kBrightWhite, kBlue, kLegendRow, kWidth - 23, "No places on this screen");
  }
}

// "Tue 15 Dec 16:00 Berlin, 10:00 New York, 00:00 Tokyo +1": the user's
// date, then each place's time and name and its date where it differs,
// over the text rows, broken after a comma; what does not fit is counted.
void draw_hour_text(const PlannerState& state) {
  blank(kPage, kTextLines);
  const int hour_format = state.request.hour_format;
  std::string date = strftime_text("%a %d %b", state.chosen, true);
  if (date.size() > 4 && date[4] == '0') date.erase(4, 1);
  if (state.places.empty()) date = here_text(state.chosen, hour_format, false);
  std::vector<std::string> parts;
  const int32_t user_offset = user_offset_at(state.chosen);
  for (const PlannerPlace& place : state.places) {
    const int32_t offset = clock_slot_offset_at(place.slot, state.chosen);
    std::string part = strftime_text(hour_minute_format(hour_format), state.chosen, false, offset) +
                       " " + trimmed(place.slot.short_name);
    const int days = date_difference(state.chosen, offset, user_offset);
    if (days != 0) part += days > 0 ? " +" + std::to_string(days) : " " + std::to_string(days);
    parts.push_back(part);
  }
  constexpr std::size_t kMoreRoom = 14;  // " and 57 more"
  std::vector<std::string> lines = {date};
  std::size_t shown = 0;
  for (; shown < parts.size(); ++shown) {
    const std::string piece = (shown == 0 ? " " : ", ") + parts[shown];
    const bool last_line = lines.size() == kTextRows;
    const std::size_t room = kWidth - (last_line && shown + 1 < parts.size() ? kMoreRoom : 0);
    if (lines.back().size() + piece.size() <= room) {
      lines.back() += piece;
    } else if (!last_line) {
      lines.back() += ",";
      lines.push_back(parts[shown]);
    } else {
      break;
    }
  }
  if (shown < parts.size()) lines.back() += " and " + std::to_string(parts.size() - shown) + " more";
  for (std::size_t i = 0; i < lines.size(); ++i)
    put_text(kPage, kBrightWhite, kBlue, kTextRow + static_cast<int>(i), 1, lines[i].c_str());
}

void draw_message(const PlannerState& state) {
  blank(kPage, kMessageLine);
  put_text(kPage, kYellow, kBlue, kMessageRow, screen::kCentre, state.message.c_str());
}

void draw_all(const PlannerState& state) {
  draw_top_line(state);
  draw_grid(state);
  draw_legend(state);
  draw_message(state);
  draw_hour_text(state);
}

// Moves the chosen hour to the user's hour that holds instant, within the
// reach of the Master Clock; false (nothing moved) beyond it.
bool choose(PlannerState& state, std::time_t instant) {
  if (std::llabs(std::int64_t{instant} - platform::clock_now()) > kMomentReachSeconds) {
    state.message = "The planner reaches 366 days either way from now.";
    key_beep();
    return false;
  }
  state.chosen = hour_start(instant);
  return true;
}

void move_days(PlannerState& state, int days) {
  const LocalTime later = days_later(local_time_of(state.chosen, user_offset_at), days);
  choose(state, instant_of_local(later, user_offset_at));
}

// F7: the next hour at which every place works, else the one with the most.
void next_slot(PlannerState& state) {
  const int count = static_cast<int>(state.places.size());
  if (count == 0) {
    state.message = "No places on this screen to plan for.";
    return;
  }
  const SlotSearch search = planner_next_slot(state.places, state.chosen, state.hours);
  if (search.working == 0) {
    state.message = "No place is in working hours in the next 14 days.";
    return;
  }
  if (!choose(state, search.hour)) return;
  const std::string when = here_text(search.hour, state.request.hour_format, false);
  if (search.everyone)
    state.message = count == 1 ? "Next working hour: " + when + "."
                               : "Next hour all " + std::to_string(count) +
                                     " work: " + when + ".";
  else
    state.message = "No hour in 14 days has all " + std::to_string(count) + " at work; " +
                    std::to_string(search.working) + " work at " + when + ".";
}

// F8 and F9: asks for one end of the working hours until it is good or
// Esc; a refused time is said and kept to mend. A horalis that only reads
// the database says why, and sets nothing.
void set_working_hours(PlannerState& state, const HoursKey& key, std::string& hours_error) {
  if (!state.request.read_only.empty()) {
    state.message = state.request.read_only;
    return;
  }
  const int minute = key.end ? state.hours.end_minute : state.hours.start_minute;
  std::string typed = time_of_day_text(minute);
  const int label_length = static_cast<int>(std::string(key.label).size());
  const int label_column = (kWidth - label_length - 1 - kHoursFieldWidth) / 2 + 1;
  for (;;) {
    blank(kPage, kMessageLine);
    put_text(kPage, kYellow, kBlue, kMessageRow, label_column, key.label);
    const int result = edit_long_field(kPage, kLightGrey, kBlack, kMessageRow,
                                       label_column + label_length + 1, kHoursFieldWidth, typed,
                                       kEscOnlyKeys.text());
    set_cursor(kCursorHidden);
    if (result == kResultEsc) {
      state.message.clear();
      return;
    }
    const int typed_minute = parse_time_of_day(typed, key.end);
    WorkingHours wanted = state.hours;
    (key.end ? wanted.end_minute : wanted.start_minute) = typed_minute;
    const char* refusal = nullptr;
    if (typed_minute < 0)
      refusal = key.end ? "Type a time such as 17:00, 5pm or 24:00." : "Type a time such as 09:00 or 9am.";
    else if (!working_hours_valid(wanted.start_minute, wanted.end_minute))
      refusal = key.end ? "Working hours must end after they start." : "Working hours must start before they end.";
    if (refusal == nullptr) {
      state.hours = wanted;
      std::string error;
      if (working_hours_save(state.request.directory, wanted, error)) {
        hours_error.clear();
        state.message = "Working hours " + working_hours_text(wanted) + " saved for every place.";
      } else {
        state.message = "Working hours " + working_hours_text(wanted) + " in force, but not saved.";
      }
      return;
    }
    blank(kPage, kMessageLine);
    show_message(kPage, kRefused, refusal);
  }
}

}  // namespace

void planner(const PlannerRequest& request, WorkingHours& hours, std::string& hours_error) {
  PlannerState state{request, planner_places(request.table), hours};
  state.chosen = hour_start(request.around);
  if (!hours_error.empty())
    state.message = "The working hours file cannot be used: " + working_hours_text(hours) + " in force.";

  clear_page(kPage, kBrightWhite, kBlue);
  draw_frame_lines(std::string("Planner: screen ") + request.table.screen);
  draw_texts(kPage, kHelp);
  draw_all(state);
  show_page(kPage);

  const int last_first_row = std::max(0, static_cast<int>(state.places.size()) - kPlaceRows);
  for (;;) {
    int scan = 0;
    const int key = key_read_whole(&scan);
    if (key == keys::kEsc) return;
    if (key != 0) continue;
    state.message.clear();
    switch (scan) {
      case keys::kLeft: choose(state, state.chosen - kSecondsPerHour); break;
      case keys::kRight: choose(state, state.chosen + kSecondsPerHour); break;
      case keys::kPageUp: move_days(state, -1); break;
      case keys::kPageDown: move_days(state, 1); break;
      case keys::kHome: choose(state, platform::clock_now()); break;
      case keys::kUp: state.first_row = std::max(0, state.first_row - 1); break;
      case keys::kDown: state.first_row = std::min(last_first_row, state.first_row + 1); break;
      case keys::kF7: next_slot(state); break;
      default:
        for (const HoursKey& hours_key : kHoursKeys)
          if (scan == hours_key.scan) set_working_hours(state, hours_key, hours_error);
        break;
    }
    draw_all(state);
  }
}
