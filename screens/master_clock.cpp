// The Master Clock: one screen (A-Z, 0-9) of up to 57 places, three columns
// of 19, each place's time in bright white in standard time and light grey
// while daylight saving is in force; a mark just left of the time ("*")
// says the same without colour. The clock line changes every second,
// the place times every local minute; waiting is a keyboard wait that ends
// at the next second. "+" and "-" move every clock of the screen an hour
// forward or back, F5 to a moment typed in the user's time, "=" brings it
// back to now. F4 switches to the day view, where each time shows the part
// of the day there by colour and by a mark, and a date other than the
// user's by "+1" or "-1"; F6 opens the planner of the screen's places.
// The status row names the screen shown; F3 lists every screen with its
// name and its number of places, takes a screen key or a choice, and
// renames a screen. What each place shows comes from the clock table
// (clock_table.h); this file draws it. In a horalis that only reads the
// database, a save made in the program that changes it builds the screen
// again as soon as it is made (change_wait.h).
//
// A slot's cells in the 25 columns it has (c = 0, 1, 2):
//   4 + 25c   short name (10)
//   15 + 25c  the mark: daylight saving, or the day view's part of the day
//   16 + 25c  time (11)
//   27 + 25c  the day view's "+1" or "-1"
#include "screens/master_clock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screens/change_wait.h"
#include "screens/day_part_look.h"
#include "screens/planner.h"
#include "store/place_delete.h"
#include "store/screen_names.h"
#include "store/working_hours.h"
#include "time/clock_table.h"
#include "time/moment.h"
#include "time/time_there.h"

namespace {

constexpr int kPage = 1;
constexpr int kMenuPage = 0;
constexpr int kRowsPerColumn = 19;
constexpr int kFirstRow = 4;
constexpr int kNameColumn = 4;
constexpr int kTimeColumn = 16;
constexpr int kMarkColumn = kTimeColumn - 1;
constexpr int kDateColumn = 27;
constexpr int kColumnStep = 25;
constexpr int kAreaWidth = 73;
constexpr int kClockRow = 2;
constexpr int kPromptRow = 24;
constexpr int kOverflowColumn = 68;
constexpr int kCalculatingRow = 19;
static_assert(kClockSlots == 3 * kRowsPerColumn);
// The third column's "+1" stays inside the frame.
static_assert(kDateColumn + 2 * kColumnStep + 1 < 79);

// What the colours and marks of the place times show.
enum class View { daylight, parts };

// The daylight view's legend says what its colours and its mark mean.
constexpr char kDaylightMark[] = "*";
constexpr char kStandardMark[] = " ";
constexpr ScreenText kDaylightLegend[] = {
    {2, 4, kBrightWhite, kBlue, "In Standard Time"},
    {2, 57, kLightGrey, kBlue, "* In Daylight Saving"},
};
constexpr char kDaylightTitle[] = "\xB4 Master Clock \xC3";
constexpr char kPartsTitle[] = "\xB4 Master Clock: Parts of the Day \xC3";
constexpr int kFrameFirstColumn = 3;  // inside the corners of the frame
constexpr int kFrameInside = 76;
constexpr unsigned char kFrameLine = 0xC4;
// The day view's legend: each part's mark and name, where the daylight
// legend stands, either side of the clock line.
constexpr int kPartsLegendColumns[] = {4, 14, 61, 69};
static_assert(std::size(kPartsLegendColumns) == std::size(kDayPartLooks));
constexpr Area kLegendAreas[] = {
    {2, 4, 1, 30, kBrightWhite, kBlue},
    {2, 48, 1, 30, kBrightWhite, kBlue},
};

// The keys beyond the screen keys, named on the help row; F4 says what it
// switches to.
struct KeyHelp {
  const char* in_daylight_view;
  const char* in_parts_view;
};
constexpr KeyHelp kHelpKeys[] = {
    {"F3=Screens", "F3=Screens"},
    {"F4=Parts of day", "F4=Daylight saving"},
    {"F5=Go to", "F5=Go to"},
    {"F6=Planner", "F6=Planner"},
    {"+/-=Hour", "+/-=Hour"},
    {"==Now", "==Now"},
};
constexpr Area kHelpLine{23, kNameColumn, 1, kAreaWidth, kYellow, kBlue};

// The screen list of F3: every screen, two columns of 18, each its
// character, its name and its number of places; the help row says what
// the keys do there.
constexpr int kScreenListKey = keys::kF3;
constexpr int kListRows = 18;
constexpr int kListColumnWidth = 38;  // an entry of 37 and a blank column
constexpr int kListNameOffset = 3;  // from the screen character to its name
constexpr Area kListArea{kFirstRow, kNameColumn, kRowsPerColumn, kAreaWidth + 2, kBrightWhite, kBlue};
constexpr int kRenameKey = keys::kF2;
constexpr const char* kListKeys[] = {"A-Z 0-9 or Enter=Show", "F2=Rename", "ESC=Back"};
// Two rows, the help row under it drawn again after a notice that wraps.
constexpr MessageLine kListNotice{22, screen::kCentre, kRed, kBlack, kBlue, kMessageBeep | kMessageWait, 2};
static_assert(kListRows * 2 == kScreenCount);

constexpr const char kCalculating[] = "Calculating Time Zone Data...";
constexpr const char kOverflow[] = "*OVERFLOW*";
constexpr const char kNoOverflow[] = "          ";  // as wide as the marker

// Looking ahead: the line under the clock line says how far every clock of
// the screen stands from now, or why some places show their stored rules.
// A year either way is the most.
constexpr int kLookAheadKey = '+';
constexpr int kLookBackKey = '-';
constexpr int kBackToNowKey = '=';
constexpr std::int64_t kMaxShiftSeconds = kMomentReachSeconds;
constexpr int kSecondsPerHour = 3600;
constexpr Area kStateLine{3, kNameColumn, 1, kAreaWidth, kYellow, kBlue};
constexpr const char kLinksUnusable[] =
    "HLZONES.LNK is damaged or unreadable: places show their stored rules.";
constexpr const char kBackToNow[] = "  Press = for now.";

// F5: a moment typed in the user's own time, on the line under the clock.
constexpr ScreenText kGoToLabel{3, kNameColumn, kYellow, kBlue, "Go to (your time):"};
constexpr FieldPlace kGoToField{3, 23, 30, kLightGrey, kBlack};
constexpr MessageLine kGoToRefused{3, screen::kCentre, kRed, kBlack, kBlue,
                                   kMessageBeep | kMessageWait};

struct TimeFormats {
  const char* place;  // 11 characters
  const char* clock;
};
constexpr TimeFormats k12Hour = {"%I:%M%p %a", "%I:%M:%S%p %a"};
constexpr TimeFormats k24Hour = {"%H:%M %a  ", "%H:%M:%S %a"};

struct ClockState {
  TimeFormats formats;
  int hour_format = 12;
  ClockZones zones;
  ClockTable table;
  ScreenNames names;
  char screen = 'A';
  View view = View::daylight;
  WorkingHours hours;
  std::string hours_error;  // why the working hours are the default
  Weekend weekends[kClockSlots];
  bool weekends_known = false;  // of the table as built
  std::string notice;           // of the last build; empty when none
  std::int64_t shift_seconds = 0;  // every clock of the screen this far from now
  std::time_t last_second = 0;     // of the clock line last drawn
  int last_minute = -1;            // local minute of the place times last drawn
  bool first_build = true;

  std::time_t shown(std::time_t now) const { return static_cast<std::time_t>(now + shift_seconds); }
};

void slot_position(int index, int& row, int& column_offset) {
  row = kFirstRow + index % kRowsPerColumn;
  column_offset = kColumnStep * (index / kRowsPerColumn);
}

// The weekends of the places, asked of ICU only once the day view needs them.
void know_weekends(ClockState& state) {
  if (state.weekends_known) return;
  for (int i = 0; i < state.table.count; ++i)
    state.weekends[i] = weekend_of_country(state.table.slots[i].country);
  state.weekends_known = true;
}

void draw_place_time(const ClockState& state, int index, std::time_t instant, int32_t user_offset) {
  const ClockSlot& slot = state.table.slots[index];
  int row, column_offset;
  slot_position(index, row, column_offset);
  char text[32];
  clock_slot_text(slot, instant, state.formats.place, text, sizeof text);
  if (state.view == View::daylight) {
    const int colour = slot.in_dst ? kLightGrey : kBrightWhite;
    put_text(kPage, colour, kBlue, row, kMarkColumn + column_offset,
             slot.in_dst ? kDaylightMark : kStandardMark);
    put_text(kPage, colour, kBlue, row, kTimeColumn + column_offset, text);
    return;
  }
  const DayPartLook& look =
      day_part_look(day_part_at(instant, slot.offset, state.weekends[index], state.hours));
  const char mark[2] = {look.mark, '\0'};
  put_text(kPage, look.foreground, kBlue, row, kMarkColumn + column_offset, mark);
  put_text(kPage, look.foreground, kBlue, row, kTimeColumn + column_offset, text);
  const int days = date_difference(instant, slot.offset, user_offset);
  char date[4] = "  ";
  if (days != 0) std::snprintf(date, sizeof date, "%+d", days < -9 ? -9 : days > 9 ? 9 : days);
  put_text(kPage, look.foreground, kBlue, row, kDateColumn + column_offset, date);
}

// Names and times of every place of the table, on a blank area.
void draw_places(ClockState& state, std::time_t instant) {
  blank_area(kPage, kBrightWhite, kBlue, kFirstRow, kNameColumn, kRowsPerColumn, kAreaWidth + 2);
  if (state.view == View::parts) know_weekends(state);
  const int32_t user_offset = user_offset_at(instant);
  for (int i = 0; i < state.table.count; ++i) {
    int row, column_offset;
    slot_position(i, row, column_offset);
    put_text(kPage, kBrightWhite, kBlue, row, kNameColumn + column_offset,
             state.table.slots[i].short_name);
    draw_place_time(state, i, instant, user_offset);
  }
}

// The title on the frame's top line says which view is shown, and the
// legend under it what each colour and mark means.
void draw_legend(const ClockState& state) {
  const std::string line(kFrameInside, static_cast<char>(kFrameLine));
  put_text(kPage, kBrightWhite, kBlue, 1, kFrameFirstColumn, line.c_str());
  put_text(kPage, kBrightWhite, kBlue, 1, screen::kCentre,
           state.view == View::daylight ? kDaylightTitle : kPartsTitle);
  for (const Area& area : kLegendAreas) blank(kPage, area);
  if (state.view == View::daylight) {
    draw_texts(kPage, kDaylightLegend);
    return;
  }
  for (std::size_t i = 0; i < std::size(kDayPartLooks); ++i) {
    const DayPartLook& look = kDayPartLooks[i];
    const std::string text = std::string(1, look.mark) + look.legend;
    put_text(kPage, look.foreground, kBlue, kClockRow, kPartsLegendColumns[i], text.c_str());
  }
}

void draw_help(const ClockState& state) {
  std::string text;
  for (const KeyHelp& key : kHelpKeys) {
    if (!text.empty()) text += "  ";
    text += state.view == View::daylight ? key.in_daylight_view : key.in_parts_view;
  }
  blank(kPage, kHelpLine);
  put_text(kPage, kYellow, kBlue, kHelpLine.row, screen::kCentre, text.c_str());
}

// Draws the clock line for instant and gives its local minute.
int draw_clock_line(const ClockState& state, std::time_t instant) {
  std::tm fields{};
  localtime_r(&instant, &fields);
  char text[32];
  std::strftime(text, sizeof text, state.formats.clock, &fields);
  put_text(kPage, kBrightWhite, kBlue, kClockRow, screen::kCentre, text);
  return fields.tm_min;
}

std::string count_text(std::int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// "3 hours", "1 day 2 hours", "2 hours 30 minutes": to the nearest minute.
std::string span_text(std::int64_t seconds) {
  const std::int64_t minutes = (std::llabs(seconds) + 30) / 60;
  std::string span;
  auto add = [&](std::int64_t count, const char* unit) {
    if (count != 0) span += (span.empty() ? "" : " ") + count_text(count, unit);
  };
  add(minutes / (24 * 60), "day");
  add(minutes / 60 % 24, "hour");
  add(minutes % 60, "minute");
  return span.empty() ? "0 minutes" : span;
}

// "Showing 3 hours ahead of now.", "Showing 1 day 2 hours behind now, Sat
// 31 Oct 2026." (the date where it is not today's), and how to come back
// where that fits.
std::string shift_text(std::int64_t shift_seconds, std::time_t now) {
  std::string text = "Showing " + span_text(shift_seconds) +
                     (shift_seconds > 0 ? " ahead of now" : " behind now");
  const std::time_t shown = static_cast<std::time_t>(now + shift_seconds);
  std::tm today{}, then{};
  localtime_r(&now, &today);
  localtime_r(&shown, &then);
  if (today.tm_yday != then.tm_yday || today.tm_year != then.tm_year) {
    char date[32];
    std::strftime(date, sizeof date, ", %a %d %b %Y", &then);
    std::string day = date;
    if (day[6] == '0') day.erase(6, 1);  // ", Sun 1 Nov 2026"
    text += day;
  }
  text += ".";
  if (text.size() + sizeof kBackToNow - 1 <= static_cast<std::size_t>(kAreaWidth)) text += kBackToNow;
  return text;
}

// The line under the clock line: how far the clocks stand from now, else
// the notice of the last build.
void draw_state_line(const ClockState& state) {
  blank(kPage, kStateLine);
  const std::string text = state.shift_seconds != 0
                               ? shift_text(state.shift_seconds, platform::clock_now())
                               : state.notice;
  if (!text.empty())
    put_text(kPage, kYellow, kBlue, kStateLine.row, screen::kCentre, text.c_str());
}

// The notice of places whose zone cannot be followed; empty when every
// link is followed.
std::string notice_text(const ClockZones& zones) {
  std::string text;
  const std::size_t missing = zones.missing_zones().size();
  if (!zones.link_error().empty()) {
    text = kLinksUnusable;
  } else if (missing == 1) {
    text = "Zone " + *zones.missing_zones().begin() +
           " not found: its place shows its stored rules.";
    if (text.size() > static_cast<std::size_t>(kAreaWidth))
      text = "A zone was not found: its place shows its stored rules.";
  } else if (missing > 1) {
    text = std::to_string(missing) + " zones not found: their places show their stored rules.";
  }
  return text;
}

// The status row: the screen and its name; a database without screen
// names says it as it always has.
void draw_status_row(const ClockState& state, char screen_key) {
  blank_area(kPage, kBlue, kBlue, kPromptRow, kNameColumn, 1, kOverflowColumn - kNameColumn - 1);
  std::string text;
  if (!state.names.present()) {
    text = std::string("Showing screen ") + screen_key + ".  Press ESC to exit, or Screen key";
  } else {
    text = std::string("Screen ") + screen_key;
    if (!state.names.name_of(screen_key).empty()) text += ": " + state.names.name_of(screen_key);
    text += "   ESC=Exit";
  }
  put_text(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre, text.c_str());
}

// Builds the screen of screen_key; keys typed before it are thrown away,
// unless the build only follows a change another program made.
void build_screen(PlaceDatabase& db, PlaceRecord& record, ClockState& state, char screen_key,
                  bool flush_keys = true) {
  state.screen = screen_key;
  std::string error;
  state.names.load(db.directory(), error);  // a damaged file names no screen
  draw_status_row(state, screen_key);

  // The walk reads into the program's one record buffer, in one batch
  // with the links, so that a save made meanwhile is in it whole or not.
  const std::time_t built_at = state.shown(platform::clock_now());
  {
    ReadBatch batch(db);
    state.zones.load_links(db.directory());
    clock_table_build(db, record, state.zones, screen_key, built_at, state.table);
  }
  state.weekends_known = false;
  draw_places(state, built_at);
  if (state.table.overflow)
    put_text(kPage, kLightCyan, kBlue, kPromptRow, kOverflowColumn, kOverflow);
  else
    put_text(kPage, kBlue, kBlue, kPromptRow, kOverflowColumn, kNoOverflow);
  state.notice = notice_text(state.zones);
  draw_state_line(state);
  // A link dropped because its place has another name now goes from the
  // file too; should that fail, the next build drops it again. Only the
  // program that changes the database writes it.
  if (db.writable()) state.zones.save_dropped_links(db.directory(), error);

  const std::time_t now = platform::clock_now();
  state.last_minute = draw_clock_line(state, state.shown(now));
  state.last_second = now;
  if (state.first_build) {
    show_page(kPage);
    state.first_build = false;
  }
  if (flush_keys) key_flush();
}

// New times and colours for every place of the screen, each as a build
// at that moment would show it.
void refresh_place_times(ClockState& state) {
  const std::time_t base = state.shown(platform::clock_now());
  const int32_t user_offset = user_offset_at(base);
  for (int i = 0; i < state.table.count; ++i) {
    clock_slot_evaluate(state.table.slots[i], base);
    draw_place_time(state, i, base, user_offset);
  }
}

void tick(ClockState& state) {
  std::time_t now = platform::clock_now();
  if (now == state.last_second) return;
  state.last_second = now;
  int minute = draw_clock_line(state, state.shown(now));
  if (minute == state.last_minute) return;
  state.last_minute = minute;
  refresh_place_times(state);
}

// Draws every clock at the moment shown now, at once.
void redraw_clocks(ClockState& state) {
  const std::time_t now = platform::clock_now();
  state.last_second = now;
  state.last_minute = draw_clock_line(state, state.shown(now));
  refresh_place_times(state);
  draw_state_line(state);
}

// Moves every clock of the screen to shift_seconds from now.
void shift_clocks(ClockState& state, std::int64_t shift_seconds) {
  if (shift_seconds == state.shift_seconds || std::llabs(shift_seconds) > kMaxShiftSeconds) return;
  state.shift_seconds = shift_seconds;
  redraw_clocks(state);
}

void switch_view(ClockState& state) {
  state.view = state.view == View::daylight ? View::parts : View::daylight;
  draw_legend(state);
  draw_help(state);
  const std::time_t now = platform::clock_now();
  draw_places(state, state.shown(now));
}

// F5: asks for a moment until one is good or the user leaves with Esc; a
// refused one is said and kept for the user to mend.
void go_to_moment(ClockState& state) {
  // While the moment is typed, the clock line and the place times run on.
  const KeyEachSecond clocks([&state] { tick(state); });
  std::string typed;
  for (;;) {
    blank(kPage, kStateLine);
    draw_text(kPage, kGoToLabel);
    const int result = edit_long_field(kPage, kGoToField.foreground, kGoToField.background,
                                       kGoToField.row, kGoToField.column, kGoToField.width, typed,
                                       kEscOnlyKeys.text());
    set_cursor(kCursorHidden);
    if (result == kResultEsc) break;
    const std::time_t now = platform::clock_now();
    const MomentParse moment = parse_moment(typed, now, state.shown(now), user_offset_at);
    if (moment.ok) {
      state.shift_seconds = std::int64_t{moment.instant} - now;
      redraw_clocks(state);
      return;
    }
    blank(kPage, kStateLine);
    show_message(kPage, kGoToRefused, moment.error.c_str());
  }
  draw_state_line(state);
}

// F6: the planner of the screen's places, around the hour shown.
void open_planner(PlaceDatabase& db, ClockState& state) {
  const std::time_t now = platform::clock_now();
  PlannerRequest request{db.directory(), state.table, state.hour_format, state.shown(now),
                         db.writable() ? "" : read_only_text(db)};
  planner(request, state.hours, state.hours_error);
  show_page(kPage);
  redraw_clocks(state);
}

bool is_screen_key(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

// The screen list of F3 over the place area, until a screen is chosen (its
// character) or the user goes back ('\0'). The clock line runs on.
class ScreenList {
 public:
  ScreenList(PlaceDatabase& db, ClockState& state) : db_(db), state_(state) {
    chosen_ = std::max(0, screen_index(state.screen));
  }

  char run() {
    counts_.fill(0);
    {
      ReadBatch batch(db_);
      place_each(db_, [this](const PlaceRecord& record, int32_t) {
        const int at = screen_index(record.master_screen[0]);
        if (at >= 0) ++counts_[at];
      });
    }
    std::string error;
    names_usable_ = state_.names.load(db_.directory(), error);
    blank_area(kPage, kBlue, kBlue, kPromptRow, kNameColumn, 1, kAreaWidth);
    put_text(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre, "Master Clock screens and their places");
    draw_keys();
    for (;;) {
      draw();
      const int key = wait_key();
      if (key == keys::kEsc) return '\0';
      if (key == keys::kEnter) return kScreenCharacters[chosen_];
      if (is_screen_key(key)) return static_cast<char>(std::toupper(key));
      if (key != 0) continue;
      const int scan = key_read();
      if (scan == kRenameKey) {
        rename();
        draw_keys();
      } else {
        move(scan);
      }
    }
  }

 private:
  void draw_keys() {
    std::string help;
    for (const char* key : kListKeys) help += (help.empty() ? "" : "  ") + std::string(key);
    blank(kPage, kHelpLine);
    put_text(kPage, kYellow, kBlue, kHelpLine.row, screen::kCentre, help.c_str());
  }

  // A key, the clock line kept running meanwhile.
  int wait_key() {
    for (;;) {
      const std::time_t now = platform::clock_now();
      if (now != state_.last_second) {
        state_.last_second = now;
        draw_clock_line(state_, state_.shown(now));
      }
      if (key_wait(platform::clock_ms_to_next_second())) return key_read();
    }
  }

  void move(int scan) {
    switch (scan) {
      case keys::kUp: chosen_ = (chosen_ + kScreenCount - 1) % kScreenCount; break;
      case keys::kDown: chosen_ = (chosen_ + 1) % kScreenCount; break;
      case keys::kLeft:
      case keys::kRight: chosen_ = (chosen_ + kListRows) % kScreenCount; break;
      case keys::kHome: chosen_ = 0; break;
      case keys::kEnd: chosen_ = kScreenCount - 1; break;
      default: break;
    }
  }

  static int entry_row(int at) { return kFirstRow + at % kListRows; }
  static int entry_column(int at) { return kNameColumn + kListColumnWidth * (at / kListRows); }

  void draw() {
    blank(kPage, kListArea);
    for (int at = 0; at < kScreenCount; ++at) {
      char count[8];
      std::snprintf(count, sizeof count, "%3d", counts_[at]);
      std::string entry = std::string(1, kScreenCharacters[at]) + "  ";
      std::string name = state_.names.name_of(kScreenCharacters[at]);
      name.resize(kScreenNameWidth, ' ');
      entry += name + " " + count;
      // The screen chosen stands as a field does (reverse without colours).
      const bool chosen = at == chosen_;
      put_text(kPage, chosen ? kLightGrey : kBrightWhite, chosen ? kBlack : kBlue, entry_row(at), entry_column(at),
               entry.c_str());
    }
  }

  // F2: the chosen screen's name edited in its place; Enter keeps it, Esc
  // leaves it as it was. A names file that cannot be read is not written
  // over, nor is it by a horalis that only reads the database.
  void rename() {
    if (!db_.writable()) {
      show_message(kPage, kListNotice, read_only_text(db_).c_str());
      return;
    }
    if (!names_usable_) {
      show_message(kPage, kListNotice, "HLSCREEN.NAM is damaged or unreadable: it is left as it is.");
      return;
    }
    char field[kScreenNameWidth + 1];
    const std::string before = state_.names.name_of(kScreenCharacters[chosen_]);
    std::snprintf(field, sizeof field, "%-*s", kScreenNameWidth, before.c_str());
    const FieldPlace place{entry_row(chosen_), entry_column(chosen_) + kListNameOffset, kScreenNameWidth,
                           kLightGrey, kBlack};
    const int result = edit_field_at(kPage, place, field, kEscOnlyKeys.text(), kRuleAny + kCodePageText);
    set_cursor(kCursorHidden);
    if (result == kResultEsc) return;
    state_.names.set_name(kScreenCharacters[chosen_], field);
    std::string error;
    if (!state_.names.save(db_.directory(), error)) {
      state_.names.set_name(kScreenCharacters[chosen_], before);
      show_message(kPage, kListNotice, "The screen names cannot be written: the name is as it was.");
    }
  }

  PlaceDatabase& db_;
  ClockState& state_;
  std::array<int, kScreenCount> counts_{};
  int chosen_ = 0;
  bool names_usable_ = false;
};

}  // namespace

int master_clock(PlaceDatabase& db, PlaceRecord& record, int hour_format) {
  put_text(kMenuPage, kBrightWhite | kBlink, kBlue, kCalculatingRow, screen::kCentre,
           kCalculating);
  // The notice is seen while the first build reads the database.
  screen_sync();

  ClockState state;
  state.hour_format = hour_format;
  state.formats = hour_format == 12 ? k12Hour : k24Hour;
  working_hours_load(db.directory(), state.hours, state.hours_error);

  clear_page(kPage, kBrightWhite, kBlue);
  draw_title(kPage, "Master Clock");
  draw_legend(state);
  draw_help(state);
  build_screen(db, record, state, 'A');

  for (;;) {
    tick(state);
    // Sleeps on the keyboard until a key comes or the second changes (or,
    // when another program changes the database, a save there).
    const int waited = wait_key_or_change(db, platform::clock_ms_to_next_second());
    if (waited == kDatabaseChanged) {
      build_screen(db, record, state, state.table.screen, false);
      continue;
    }
    if (waited == 0) continue;
    int scan = 0;
    int key = key_read_whole(&scan);
    if (key == 0) {
      if (scan == kScreenListKey) {
        const char chosen = ScreenList(db, state).run();
        draw_help(state);
        build_screen(db, record, state, chosen != '\0' ? chosen : state.screen);
      } else if (scan == keys::kF4) {
        switch_view(state);
      } else if (scan == keys::kF5) {
        go_to_moment(state);
      } else if (scan == keys::kF6) {
        open_planner(db, state);
      }
      continue;  // any other extended key: both codes are read and dropped
    }
    if (key == keys::kEsc) {
      char blanks[31];
      fill_chars(blanks, 30, ' ');
      blanks[30] = '\0';
      put_text(kMenuPage, kBlue, kBlue, kCalculatingRow, screen::kCentre, blanks);
      return 1;
    }
    if (is_screen_key(key))
      build_screen(db, record, state, static_cast<char>(std::toupper(key)));
    else if (key == kLookAheadKey)
      shift_clocks(state, state.shift_seconds + kSecondsPerHour);
    else if (key == kLookBackKey)
      shift_clocks(state, state.shift_seconds - kSecondsPerHour);
    else if (key == kBackToNowKey)
      shift_clocks(state, 0);
  }
}
