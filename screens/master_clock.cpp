// The Master Clock: one screen (A-Z, 0-9) of up to 57 places, three columns
// of 19, each place's time in bright white in standard time and light grey
// while daylight saving is in force; a mark just left of the time ("*")
// says the same without colour. The clock line changes every second,
// the place times every local minute; waiting is a keyboard wait that ends
// at the next second. "+" and "-" move every clock of the screen an hour
// forward or back, "=" brings it back to now. What each place shows comes
// from the clock table (clock_table.h); this file draws it.
#include "screens/master_clock.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "time/clock_table.h"

namespace {

constexpr int kPage = 1;
constexpr int kMenuPage = 0;
constexpr int kRowsPerColumn = 19;
constexpr int kFirstRow = 4;
constexpr int kNameColumn = 4;
constexpr int kTimeColumn = 16;
// Columns of a slot, from its name column: the name (10), a blank, the
// daylight-saving mark, the time (11), and two blanks before the next slot.
constexpr int kMarkColumn = kTimeColumn - 1;
constexpr int kColumnStep = 25;
constexpr int kAreaWidth = 73;
constexpr int kClockRow = 2;
constexpr int kPromptRow = 24;
constexpr int kOverflowColumn = 68;
constexpr int kCalculatingRow = 19;
static_assert(kClockSlots == 3 * kRowsPerColumn);

// The legend says what the colours and the mark mean.
constexpr char kDaylightMark[] = "*";
constexpr char kStandardMark[] = " ";
constexpr ScreenText kLegend[] = {
    {2, 4, kBrightWhite, kBlue, "In Standard Time"},
    {2, 57, kLightGrey, kBlue, "* In Daylight Saving"},
};

constexpr const char kCalculating[] = "Calculating Time Zone Data...";
constexpr const char kOverflow[] = "*OVERFLOW*";
constexpr const char kNoOverflow[] = "          ";  // as wide as the marker

// Looking ahead: the line under the clock line says how far every clock of
// the screen stands from now. A year either way is the most.
constexpr int kLookAheadKey = '+';
constexpr int kLookBackKey = '-';
constexpr int kBackToNowKey = '=';
constexpr int kMaxShiftHours = 366 * 24;
constexpr int kSecondsPerHour = 3600;
constexpr Area kShiftLine{3, kNameColumn, 1, kAreaWidth, kYellow, kBlue};

// Why some places show their stored rules rather than their zone's time.
constexpr Area kNoticeLine{23, kNameColumn, 1, kAreaWidth, kYellow, kBlue};
constexpr const char kLinksUnusable[] =
    "HLZONES.LNK is damaged or unreadable: places show their stored rules.";

struct TimeFormats {
  const char* place;  // 11 characters
  const char* clock;
};
constexpr TimeFormats k12Hour = {"%I:%M%p %a", "%I:%M:%S%p %a"};
constexpr TimeFormats k24Hour = {"%H:%M %a  ", "%H:%M:%S %a"};

struct ClockState {
  TimeFormats formats;
  ClockZones zones;
  ClockTable table;
  int shift_hours = 0;          // every clock of the screen this far from now
  std::time_t last_second = 0;  // of the clock line last drawn
  int last_minute = -1;         // local minute of the place times last drawn
  bool first_build = true;

  std::time_t shown(std::time_t now) const {
    return now + static_cast<std::time_t>(shift_hours) * kSecondsPerHour;
  }
};

void slot_position(int index, int& row, int& column_offset) {
  row = kFirstRow + index % kRowsPerColumn;
  column_offset = kColumnStep * (index / kRowsPerColumn);
}

void draw_place_time(const ClockState& state, int index, std::time_t instant) {
  const ClockSlot& slot = state.table.slots[index];
  int row, column_offset;
  slot_position(index, row, column_offset);
  char text[32];
  clock_slot_text(slot, instant, state.formats.place, text, sizeof text);
  const int colour = slot.in_dst ? kLightGrey : kBrightWhite;
  put_text(kPage, colour, kBlue, row, kMarkColumn + column_offset,
           slot.in_dst ? kDaylightMark : kStandardMark);
  put_text(kPage, colour, kBlue, row, kTimeColumn + column_offset, text);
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

std::string count_text(int count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// "Showing 3 hours ahead of now.", "Showing 1 day 2 hours behind now.",
// and how to come back.
std::string shift_text(int shift_hours) {
  const int hours = std::abs(shift_hours);
  std::string span;
  if (hours >= 24) span = count_text(hours / 24, "day");
  if (hours % 24 != 0) span += (span.empty() ? "" : " ") + count_text(hours % 24, "hour");
  return "Showing " + span + (shift_hours > 0 ? " ahead of now." : " behind now.") +
         "  Press = for now.";
}

void draw_shift_line(const ClockState& state) {
  blank(kPage, kShiftLine);
  if (state.shift_hours != 0)
    put_text(kPage, kYellow, kBlue, kShiftLine.row, screen::kCentre,
             shift_text(state.shift_hours).c_str());
}

// The notice of places whose zone cannot be followed, on the build's
// screen; none when every link is followed.
void draw_notice(const ClockZones& zones) {
  blank(kPage, kNoticeLine);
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
  if (!text.empty())
    put_text(kPage, kYellow, kBlue, kNoticeLine.row, screen::kCentre, text.c_str());
}

void build_screen(PlaceDatabase& db, PlaceRecord& record, ClockState& state, char screen_key) {
  blank_area(kPage, kBrightWhite, kBlue, kFirstRow, kNameColumn, kRowsPerColumn, kAreaWidth);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "Showing screen %c.  Press ESC to exit, or Screen key",
                screen_key);
  put_text(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre, prompt);

  // The walk reads into the program's one record buffer.
  state.zones.load_links(db.directory());
  const std::time_t built_at = state.shown(platform::clock_now());
  clock_table_build(db, record, state.zones, screen_key, built_at, state.table);
  for (int i = 0; i < state.table.count; ++i) {
    int row, column_offset;
    slot_position(i, row, column_offset);
    put_text(kPage, kBrightWhite, kBlue, row, kNameColumn + column_offset,
             state.table.slots[i].short_name);
    draw_place_time(state, i, built_at);
  }
  if (state.table.overflow)
    put_text(kPage, kLightCyan, kBlue, kPromptRow, kOverflowColumn, kOverflow);
  else
    put_text(kPage, kBlue, kBlue, kPromptRow, kOverflowColumn, kNoOverflow);
  draw_notice(state.zones);
  // A link dropped because its place has another name now goes from the
  // file too; should that fail, the next build drops it again.
  std::string error;
  state.zones.save_dropped_links(db.directory(), error);

  const std::time_t now = platform::clock_now();
  state.last_minute = draw_clock_line(state, state.shown(now));
  state.last_second = now;
  if (state.first_build) {
    show_page(kPage);
    state.first_build = false;
  }
  key_flush();
}

// New times and colours for every place of the screen, each as a build
// at that moment would show it.
void refresh_place_times(ClockState& state) {
  const std::time_t base = state.shown(platform::clock_now());
  for (int i = 0; i < state.table.count; ++i) {
    clock_slot_evaluate(state.table.slots[i], base);
    draw_place_time(state, i, base);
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

// Moves every clock of the screen to shift_hours from now, at once.
void shift_clocks(ClockState& state, int shift_hours) {
  if (shift_hours == state.shift_hours || std::abs(shift_hours) > kMaxShiftHours) return;
  state.shift_hours = shift_hours;
  const std::time_t now = platform::clock_now();
  state.last_second = now;
  state.last_minute = draw_clock_line(state, state.shown(now));
  refresh_place_times(state);
  draw_shift_line(state);
}

bool is_screen_key(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

}  // namespace

int master_clock(PlaceDatabase& db, PlaceRecord& record, int hour_format) {
  put_text(kMenuPage, kBrightWhite | kBlink, kBlue, kCalculatingRow, screen::kCentre,
           kCalculating);
  // The notice is seen while the first build reads the database.
  screen_sync();

  ClockState state;
  state.formats = hour_format == 12 ? k12Hour : k24Hour;

  clear_page(kPage, kBrightWhite, kBlue);
  draw_title(kPage, "Master Clock");
  draw_texts(kPage, kLegend);
  build_screen(db, record, state, 'A');

  for (;;) {
    tick(state);
    // Sleeps on the keyboard until a key comes or the second changes.
    if (!key_wait(platform::clock_ms_to_next_second())) continue;
    int scan = 0;
    int key = key_read_whole(&scan);
    if (key == 0) continue;  // an extended key: both codes are read and dropped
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
      shift_clocks(state, state.shift_hours + 1);
    else if (key == kLookBackKey)
      shift_clocks(state, state.shift_hours - 1);
    else if (key == kBackToNowKey)
      shift_clocks(state, 0);
  }
}
