// The Master Clock through the real program in a pseudo-terminal, at fixed
// GMT moments (libfaketime, the clock running on from there) and with the
// time zone set by each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;

using e2e::Cell;
using e2e::Options;
using e2e::Place;
using e2e::Pty;

constexpr int kGrey = 7, kWhite = 15, kBlueBg = 1, kLightCyan = 11;

// A database made for the test and horalis running on it.
struct ClockRun {
  e2e::TempDir dir;
  std::unique_ptr<Pty> pty;
};

// The screen of character c is shown once its prompt line is there, and
// waits for keys once its clock line has been drawn again: a build throws
// away the keys typed before it ends, so a test types only after that.
bool screen_shown(Pty& pty, char c) {
  if (!pty.wait_row_contains(24, std::string("Showing screen ") + c +
                                     ".  Press ESC to exit, or Screen key"))
    return false;
  return e2e::clock_line_moves(pty);
}

// The sentinel that ends a check that keys did nothing on the Master Clock,
// where every key that shows anything builds a screen anew: the clock line
// moving on. The loop reads every key waiting before it draws the next
// second, so once the line has moved on twice after the keys were typed,
// they have all been read and acted on.
bool typed_keys_read(Pty& pty, const std::function<void()>& type_keys) {
  pty.wait_until([] { return true; });  // take in what has come so far
  std::string clock_line = pty.row(2);
  type_keys();
  for (int moves = 0; moves < 2; ++moves) {
    if (!pty.wait_until([&] { return pty.row(2) != clock_line; })) return false;
    clock_line = pty.row(2);
  }
  return true;
}

// Starts horalis on a database of these places at a GMT moment and opens
// the Master Clock (after F2 on the menu when hour24).
void open_clock(ClockRun& run, const std::vector<Place>& places, const std::string& moment,
                const std::string& tz = "UTC", bool hour24 = false,
                const std::vector<e2e::ZoneLinkOf>& links = {}) {
  e2e::make_database(run.dir.path(), places);
  if (!links.empty()) e2e::link_places(run.dir.path(), links);
  Options options;
  options.args = {run.dir.path()};
  options.faketime = moment;
  options.env = {{"TZ", tz}};
  run.pty = std::make_unique<Pty>(e2e::horalis_path(), options);
  ASSERT_TRUE(menu_shown(*run.pty)) << run.pty->dump();
  if (hour24) run.pty->extended(keys::kF2);
  run.pty->type("6");
  ASSERT_TRUE(screen_shown(*run.pty, 'A')) << run.pty->dump();
}

// Slot i of a screen: name and time cells.
int slot_row(int i) { return 4 + i % 19; }
int name_column(int i) { return 4 + 25 * (i / 19); }
int time_column(int i) { return 16 + 25 * (i / 19); }

// The daylight-saving mark of slot i, just left of its time: "*" in the
// daylight colour, a blank in standard time.
std::string mark_of(const Pty& pty, int i) { return pty.text(slot_row(i), time_column(i) - 1, 1); }

void expect_colour(const Pty& pty, int row, int column, int length, int fg, int bg,
                   const std::string& what) {
  for (int i = 0; i < length; ++i) {
    Cell cell = pty.cell(row, column + i);
    EXPECT_EQ(cell.fg, fg) << what << " column " << column + i;
    EXPECT_EQ(cell.bg, bg) << what << " column " << column + i;
  }
}

std::string numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%02d", prefix, n);
  return text;
}

TEST(MasterClock, FrameLegendAndClockLine) {
  ClockRun run;
  // 14:00 in the test's zone while it is 12:00 GMT.
  open_clock(run, {}, "@2026-07-01 12:00:00", "CET-1CEST,M3.5.0,M10.5.0/3");
  Pty& pty = *run.pty;
  EXPECT_TRUE(pty.wait_row_contains(1, "\xB4 Master Clock \xC3")) << pty.dump();
  EXPECT_EQ(pty.text(2, 4, 16), "In Standard Time");
  expect_colour(pty, 2, 4, 16, kWhite, kBlueBg, "legend");
  EXPECT_EQ(pty.text(2, 57, 20), "* In Daylight Saving");
  expect_colour(pty, 2, 57, 20, kGrey, kBlueBg, "legend");
  // "%I:%M:%S%p %a", 14 characters centred.
  ASSERT_TRUE(pty.wait_text(2, 33, "02:00:0")) << pty.dump();
  EXPECT_EQ(pty.text(2, 41, 6), "PM Wed");
  expect_colour(pty, 2, 33, 14, kWhite, kBlueBg, "clock line");
  // The clock line runs on by the second.
  std::string first = pty.text(2, 33, 14);
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(2, 33, 14) != first; })) << pty.dump();
  // An empty database gives an empty listing area and no marker.
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(pty.text(row, 4, 73), std::string(73, ' '));
  EXPECT_EQ(pty.text(24, 68, 10), std::string(10, ' '));
  expect_colour(pty, 24, 68, 10, kBlueBg, kBlueBg, "no marker");
}

TEST(MasterClock, PlacesInNameOrderDownThreeColumns) {
  // 30 places on A written in reverse name order, and others between them.
  std::vector<Place> places;
  for (int n = 30; n >= 1; --n) {
    places.push_back({numbered("Town ", n)});
    places.push_back({numbered("Other ", n), "", "", 'N', "", "", 'B'});
  }
  ClockRun run;
  open_clock(run, places, "@2026-01-15 12:00:00");
  Pty& pty = *run.pty;
  for (int i = 0; i < 30; ++i) {
    std::string name = numbered("Town ", i + 1);
    ASSERT_TRUE(pty.wait_text(slot_row(i), name_column(i), name + "   ")) << i << pty.dump();
    EXPECT_EQ(pty.text(slot_row(i), time_column(i), 11), "12:00PM Thu") << i;
    expect_colour(pty, slot_row(i), name_column(i), 10, kWhite, kBlueBg, name);
  }
  // After the 30th place, nothing more in the second column.
  EXPECT_EQ(pty.text(slot_row(30), name_column(30), 22), std::string(22, ' '));
  EXPECT_FALSE(pty.screen_contains("Other")) << pty.dump();

  // Lower-case b shows screen B, with its own places only.
  pty.type("b");
  ASSERT_TRUE(screen_shown(pty, 'B')) << pty.dump();
  ASSERT_TRUE(pty.wait_text(4, 4, "Other 01")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(slot_row(29), name_column(29), "Other 30")) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("Town")) << pty.dump();
  // A screen without places is empty; a digit is a screen key too.
  pty.type("7");
  ASSERT_TRUE(screen_shown(pty, '7')) << pty.dump();
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(4, 4, 73) == std::string(73, ' '); }))
      << pty.dump();
}

TEST(MasterClock, OffsetsAndDaylightSavingColours) {
  const std::vector<Place> places = {
      {"Bombay", "", "5.5", 'N', "", "", 'A'},
      {"Delhi Summer", "", "+5.5", 'Y', "MAR1SUN", "OCTLSUN", 'A'},
      {"New York", "", "-5", 'Y', "MAR2SUN", "NOV1SUN", 'A'},
      {"No Saving", "", "-5", 'N', "MAR2SUN", "NOV1SUN", 'A'},
      {"Sydney", "", "10", 'Y', "OCT1SUN", "APR1SUN", 'A'},
  };
  ClockRun run;
  open_clock(run, places, "@2026-07-01 12:00:00");
  Pty& pty = *run.pty;
  struct Expected {
    const char* time;
    int fg;
  };
  const Expected table[] = {
      {"05:30PM Wed", kWhite},  // Bombay: +5:30, no saving
      {"06:30PM Wed", kGrey},   // +5:30 and the saving hour
      {"08:00AM Wed", kGrey},   // New York in summer: -4
      {"07:00AM Wed", kWhite},  // "N": standard time whatever the rules
      {"10:00PM Wed", kWhite},  // Sydney in its winter
  };
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(pty.wait_text(slot_row(i), time_column(i), table[i].time)) << i << pty.dump();
    expect_colour(pty, slot_row(i), time_column(i) - 1, 12, table[i].fg, kBlueBg, places[i].name);
    EXPECT_EQ(mark_of(pty, i), table[i].fg == kGrey ? "*" : " ") << places[i].name;
  }
}

TEST(MasterClock, TwentyFourHourFormatAfterF2OnTheMenu) {
  ClockRun run;
  open_clock(run, {{"Bombay", "", "5.5"}}, "@2026-07-01 12:00:00", "UTC", true);
  Pty& pty = *run.pty;
  ASSERT_TRUE(pty.wait_text(4, 16, "17:30 Wed  ")) << pty.dump();
  // "%H:%M:%S %a", 12 characters centred.
  ASSERT_TRUE(pty.wait_text(2, 34, "12:00:0")) << pty.dump();
  EXPECT_EQ(pty.text(2, 42, 4), " Wed");

  // Back on the menu, F2 again gives the 12-hour texts at the next start.
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.extended(keys::kF2);
  pty.type("6");
  ASSERT_TRUE(pty.wait_text(4, 16, "05:30PM Wed")) << pty.dump();
}

TEST(MasterClock, PlaceTimesChangeAtTheMinute) {
  ClockRun run;
  open_clock(run, {{"Bombay", "", "5.5"}}, "@2026-07-01 12:00:57");
  Pty& pty = *run.pty;
  ASSERT_TRUE(pty.wait_text(4, 16, "05:30PM Wed")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(4, 16, "05:31PM Wed", 8000)) << pty.dump();
  ASSERT_TRUE(pty.wait_text(2, 33, "12:01:0")) << pty.dump();
}

// libfaketime's own start moment with the clock running ten times as fast.
Options fast_clock(const std::string& dir, const char* moment) {
  Options options;
  options.args = {dir};
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"})
    if (access(path, R_OK) == 0) options.env.push_back({"LD_PRELOAD", path});
  options.env.push_back({"TZ", "UTC"});
  options.env.push_back({"FAKETIME", std::string(moment) + " x10"});
  options.env.push_back({"FAKETIME_DONT_FAKE_MONOTONIC", "1"});
  options.env.push_back({"FAKETIME_DONT_RESET", "1"});
  return options;
}

TEST(MasterClock, OddOffsetChangesWithTheLocalMinute) {
  // 0.01 hours behind GMT is 36 seconds: the place's own minute turns at
  // 36 seconds past, but its time is written afresh only at the local one.
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Bombay", "", "5.5"}, {"Odd", "", "-0.01"}});
  Pty pty(e2e::horalis_path(), fast_clock(dir.path(), "@2026-07-01 12:01:30"));
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("6");
  ASSERT_TRUE(pty.wait_text(5, 4, "Odd         12:00PM Wed")) << pty.dump();
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(2, 33, 8) > "12:01:40"; })) << pty.dump();
  EXPECT_EQ(pty.text(5, 16, 11), "12:00PM Wed") << pty.dump();
  ASSERT_TRUE(pty.wait_text(4, 16, "05:32PM Wed")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(5, 16, "12:01PM Wed", 500)) << pty.dump();
}

TEST(MasterClock, OverflowMarkerFrom58Places) {
  for (int count : {57, 58}) {
    SCOPED_TRACE(count);
    std::vector<Place> places;
    for (int n = count; n >= 1; --n) places.push_back({numbered("Place ", n)});
    places.push_back({"Zulu On B", "", "", 'N', "", "", 'B'});
    ClockRun run;
    open_clock(run, places, "@2026-07-01 12:00:00");
    Pty& pty = *run.pty;
    ASSERT_TRUE(pty.wait_text(22, 54, "Place 57")) << pty.dump();
    EXPECT_EQ(pty.text(4, 4, 8), "Place 01");
    if (count == 58) {
      ASSERT_TRUE(pty.wait_text(24, 68, "*OVERFLOW*")) << pty.dump();
      expect_colour(pty, 24, 68, 10, kLightCyan, kBlueBg, "marker");
      EXPECT_FALSE(pty.screen_contains("Place 58"));
    } else {
      // open_clock saw the clock line drawn after the build, so whatever
      // the build wrote in the marker's place is on the screen by now.
      EXPECT_EQ(pty.text(24, 68, 10), std::string(10, ' ')) << pty.dump();
    }
  }
}

TEST(MasterClock, MarkerGoesWithAScreenThatFits) {
  std::vector<Place> places;
  for (int n = 1; n <= 58; ++n) places.push_back({numbered("Place ", n)});
  places.push_back({"Bern", "", "1", 'N', "", "", 'B'});
  ClockRun run;
  open_clock(run, places, "@2026-07-01 12:00:00");
  Pty& pty = *run.pty;
  ASSERT_TRUE(pty.wait_text(24, 68, "*OVERFLOW*")) << pty.dump();
  pty.type("B");
  ASSERT_TRUE(screen_shown(pty, 'B')) << pty.dump();
  ASSERT_TRUE(pty.wait_text(4, 4, "Bern        01:00PM Wed")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(24, 68, std::string(10, ' '))) << pty.dump();
  EXPECT_EQ(pty.text(5, 4, 73), std::string(73, ' '));
}

TEST(MasterClock, PlacesOfNoScreenShowNowhere) {
  const std::vector<Place> places = {
      {"Blank Screen", "", "", 'N', "", "", ' '},
      {"Star Screen", "", "", 'N', "", "", '*'},
      {"Small a", "", "", 'N', "", "", 'a'},
      {"Shown", "", "", 'N', "", "", 'A'},
  };
  ClockRun run;
  open_clock(run, places, "@2026-07-01 12:00:00");
  Pty& pty = *run.pty;
  ASSERT_TRUE(pty.wait_text(4, 4, "Shown       12:00PM Wed")) << pty.dump();
  EXPECT_EQ(pty.text(5, 4, 73), std::string(73, ' '));
  // Keys that name no screen are ignored; the lower-case a is screen A.
  for (const char* key : {"*", " ", "a"}) {
    ASSERT_TRUE(typed_keys_read(pty, [&] { pty.type(key); })) << key << pty.dump();
    EXPECT_TRUE(pty.screen_contains("Showing screen A.")) << key << pty.dump();
    for (const char* hidden : {"Blank Scre", "Star Scree", "Small a"})
      EXPECT_FALSE(pty.screen_contains(hidden)) << key << pty.dump();
  }
}

// F4, F5 and F6 are the Master Clock's (the day view, a moment typed, the
// planner), named on its help row; the other function keys and the arrows
// do nothing there.
TEST(MasterClock, OtherFunctionAndArrowKeysDoNothingAndEscReturns) {
  ClockRun run;
  open_clock(run, {{"Bombay", "", "5.5"}}, "@2026-07-01 12:00:00");
  Pty& pty = *run.pty;
  ASSERT_TRUE(pty.wait_text(4, 4, "Bombay      05:30PM Wed")) << pty.dump();
  EXPECT_TRUE(pty.wait_row_contains(23, "F4=Parts of day  F5=Go to  F6=Planner  +/-=Hour  ==Now"))
      << pty.dump();
  // The scan codes of these keys are letters and signs ('H', 'K', 'P', '<',
  // 'A', 'D'); read as keys of their own they would switch screens.
  ASSERT_TRUE(typed_keys_read(pty, [&] {
    for (int scan : {keys::kUp, keys::kLeft, keys::kDown, keys::kF2, keys::kF7, keys::kF10})
      pty.extended(scan);
  })) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("Showing screen A.")) << pty.dump();
  EXPECT_EQ(pty.text(4, 4, 23), "Bombay      05:30PM Wed");
  EXPECT_EQ(pty.text(4, 16, 11), "05:30PM Wed") << "F2 changes no format here";
  EXPECT_EQ(pty.text(2, 4, 16), "In Standard Time");

  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  // The "Calculating Time Zone Data..." notice is gone from the menu.
  EXPECT_FALSE(pty.screen_contains("Calculating")) << pty.dump();
  expect_colour(pty, 19, 26, 29, kBlueBg, kBlueBg, "notice erased");
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// The USA rules of old, through the screen: on the start day daylight
// saving begins at 03:00 local standard time, on the end day it ends at
// 02:00. In 2026 the first Sunday of April is the 5th and the last Sunday
// of October the 25th; New York stands 5 hours behind GMT.
TEST(MasterClock, DaylightSavingEdgesOfTheUsaRules) {
  const std::vector<Place> places = {{"New York", "", "-5", 'Y', "APR1SUN", "OCTLSUN", 'A'}};
  struct Case {
    const char* moment;
    const char* shown;
    int fg;
  };
  const Case cases[] = {
      {"@2026-04-05 07:59:00", "02:59AM Sun", kWhite},  // 02:59 standard: not yet
      {"@2026-04-05 08:00:00", "04:00AM Sun", kGrey},   // 03:00 standard: in force
      {"@2026-10-25 06:59:00", "02:59AM Sun", kGrey},   // 01:59 standard: still
      {"@2026-10-25 07:00:00", "02:00AM Sun", kWhite},  // 02:00 standard: over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    ClockRun run;
    open_clock(run, places, c.moment);
    Pty& pty = *run.pty;
    ASSERT_TRUE(pty.wait_text(4, 16, c.shown)) << pty.dump();
    expect_colour(pty, 4, 16, 11, c.fg, kBlueBg, "New York");
    EXPECT_EQ(mark_of(pty, 0), c.fg == kGrey ? "*" : " ");
  }
}

// A screen left open across a change of daylight saving shows the new hour
// and colour at the next minute, as a screen built then would: for a place
// of the record's rules (the USA rules of old: 03:00 and 02:00 local
// standard time) and for one linked to its zone (the true changes at 02:00
// local time, 2027-03-14 and 2027-11-07).
TEST(MasterClock, OpenScreenShowsTheNewHourAtTheMinuteAfterAChange) {
  struct Case {
    const char* moment;  // five seconds before the minute
    bool linked;
    const char* before;
    int fg_before;
    const char* after;
    int fg_after;
  };
  const Case cases[] = {
      {"@2026-04-05 07:59:55", false, "02:59AM Sun", kWhite, "04:00AM Sun", kGrey},
      {"@2026-10-25 06:59:55", false, "02:59AM Sun", kGrey, "02:00AM Sun", kWhite},
      {"@2027-03-14 06:59:55", true, "01:59AM Sun", kWhite, "03:00AM Sun", kGrey},
      {"@2027-11-07 05:59:55", true, "01:59AM Sun", kGrey, "01:00AM Sun", kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    ClockRun run;
    std::vector<e2e::ZoneLinkOf> links;
    if (c.linked) links.push_back({"New York", "America/New_York"});
    open_clock(run, {{"New York", "", "-5", 'Y', "APR1SUN", "OCTLSUN", 'A'}}, c.moment, "UTC",
               false, links);
    Pty& pty = *run.pty;
    ASSERT_TRUE(pty.wait_text(4, 16, c.before)) << pty.dump();
    expect_colour(pty, 4, 16, 11, c.fg_before, kBlueBg, "before");
    ASSERT_TRUE(pty.wait_text(4, 16, c.after, 15000)) << pty.dump();
    expect_colour(pty, 4, 16, 11, c.fg_after, kBlueBg, "after");
    EXPECT_EQ(mark_of(pty, 0), c.fg_after == kGrey ? "*" : " ");
  }
}

// A record the name index points at but HL.DAT no longer holds whole ends
// the program with the read report of the step that met it. (Cut before
// horalis opens it, HL.DAT would have its partial record set aside and the
// indexes rebuilt; here it is cut behind the back of the program.)
TEST(MasterClock, CutDataFileEndsWithTheReadReport) {
  struct Case {
    int before;  // places on A in name order before the cut one
    const char* report;
  };
  for (const Case& c : {Case{3, "Read error, section 251, error number "},
                        Case{57, "Read error, section 256, error number "}}) {
    SCOPED_TRACE(c.report);
    e2e::TempDir dir;
    std::vector<Place> places;
    for (int n = 1; n <= c.before; ++n) places.push_back({numbered("Place ", n)});
    places.push_back({"Zz Last"});  // last in the file and in name order
    e2e::make_database(dir.path(), places);
    Options options;
    options.args = {dir.path()};
    Pty pty(e2e::horalis_path(), options);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    const std::string data = dir.file("HL.DAT");
    ASSERT_EQ(truncate(data.c_str(), e2e::file_size(data) - 1), 0);
    pty.type("6");
    EXPECT_EQ(pty.wait_exit(), 1) << pty.dump();
    EXPECT_NE(pty.output().find(c.report), std::string::npos) << pty.output().substr(
        pty.output().size() > 300 ? pty.output().size() - 300 : 0);
  }
}

}  // namespace
