// When to call, through the real program in a pseudo-terminal at fixed GMT
// moments (libfaketime, the clock running on) with the user in Berlin: the
// live time there on scan and edit, the Master Clock's day view and its
// marks read without colour, going to a moment typed, and the planner of
// Berlin, New York and Tokyo with its next-slot key and working hours.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/working_hours.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::Place;
using e2e::Pty;

constexpr int kBlueBg = 1;

// Berlin, New York and Tokyo, linked to their zones, on screen A, and
// Kathmandu of typed rules (+5:45).
void make_three_cities(const std::string& directory) {
  e2e::make_database(directory, {{"Berlin", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
                                 {"Kathmandu", "", "5.75"},
                                 {"New York", "", "-5", 'Y', "MAR2SUN", "NOVFSUN"},
                                 {"Tokyo", "", "9"}});
  e2e::link_places(directory, {{"Berlin", "Europe/Berlin"},
                               {"New York", "America/New_York"},
                               {"Tokyo", "Asia/Tokyo"}});
}

// horalis on directory from a GMT moment, the user in Berlin, at the menu
// (in the 24-hour format when hour24).
std::unique_ptr<Pty> start(const std::string& directory, const std::string& moment, bool hour24) {
  Options options;
  options.args = {directory};
  options.faketime = moment;
  options.env = {{"TZ", "Europe/Berlin"}};
  auto pty = std::make_unique<Pty>(e2e::horalis_path(), options);
  EXPECT_TRUE(menu_shown(*pty)) << pty->dump();
  if (hour24) pty->extended(keys::kF2);
  return pty;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
  return text;
}

// The Master Clock's screen A, waiting for keys: the clock line drawn
// again after the build.
bool clock_open(Pty& pty) {
  pty.type("6");
  if (!pty.wait_row_contains(24, "Showing screen A.")) return false;
  return e2e::clock_line_moves(pty);
}

// The three cities and Kathmandu on the Master Clock, in the 24-hour
// format, from Monday 14 December 2026, 19:04:05 in Berlin.
std::unique_ptr<Pty> three_cities_clock(const std::string& directory) {
  make_three_cities(directory);
  auto pty = start(directory, "@2026-12-14 18:04:05", true);
  EXPECT_TRUE(clock_open(*pty)) << pty->dump();
  return pty;
}

// Waits until a row reads text, trimmed: inside the frame of a framed
// screen (columns 3 to 78), the whole row of the planner.
::testing::AssertionResult reads(Pty& pty, int row, const std::string& text, bool framed,
                                 int timeout_ms) {
  std::string seen;
  auto now = [&] { return trimmed(framed ? pty.text(row, 3, 76) : pty.row(row)); };
  if (pty.wait_until([&] { return (seen = now()) == text; }, timeout_ms))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " reads '" << seen << "', not '" << text
                                       << "'\n" << pty.dump();
}

::testing::AssertionResult row_reads(Pty& pty, int row, const std::string& text, int timeout_ms = 10000) {
  return reads(pty, row, text, true, timeout_ms);
}

::testing::AssertionResult planner_row_reads(Pty& pty, int row, const std::string& text) {
  return reads(pty, row, text, false, 10000);
}

// The live line sits under the form at row 10.
constexpr int kTimeNowRow = 10;

TEST(WhenToCall, ScanAndEditShowTheTimeThereAndItRunsOn) {
  e2e::TempDir dir;
  make_three_cities(dir.path());
  // Monday 14 December 2026, 19:04:35 in Berlin: time enough to reach the
  // screen within the minute, and a wait for the next.
  auto pty = start(dir.path(), "@2026-12-14 18:04:35", false);
  Pty& screen = *pty;
  screen.type("2");
  ASSERT_TRUE(screen.wait_screen_contains("Place.....:")) << screen.dump();
  screen.type("tok");
  screen.key(keys::kEnter);
  // A linked place: its zone's time; the line runs on with the minute.
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 03:04AM Tue 15 Dec there, 8 h ahead of you"));
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 03:05AM Tue 15 Dec there, 8 h ahead of you", 40000));
  // Browsing back: a place of typed rules, three quarters of an hour off.
  screen.extended(keys::kF9);
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 01:05PM Mon 14 Dec there, 6 h behind you"));
  screen.extended(keys::kF9);
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 11:50PM Mon 14 Dec there, 4 h 45 min ahead of you"));
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();

  // Editing: a linked place shows its zone's time until its GMT adjust is
  // changed, then the rules typed, before anything is saved.
  screen.type("3");
  ASSERT_TRUE(screen.wait_screen_contains("Place.....:")) << screen.dump();
  screen.type("new");
  screen.key(keys::kEnter);
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 01:05PM Mon 14 Dec there, 6 h behind you"));
  screen.key(keys::kTab);
  screen.key(keys::kTab);
  screen.type("-3.5");
  EXPECT_TRUE(row_reads(screen, kTimeNowRow, "Time Now..: 02:35PM Mon 14 Dec there, 4 h 30 min behind you"));
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
  screen.type("8");
  EXPECT_EQ(screen.wait_exit(), 0);
}

TEST(WhenToCall, ListShowsTheTimeThereWhereTheNameLeavesRoom) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Tokyo", "", "9"},
                                  {"A Place With A Name Of 29 Chars", "", "2"},
                                  {"A Place With A Name Of 28 Ch", "", "-2"}});
  e2e::link_places(dir.path(), {{"Tokyo", "Asia/Tokyo"}});
  auto pty = start(dir.path(), "@2026-12-14 18:04:35", true);
  Pty& screen = *pty;
  screen.type("4");
  ASSERT_TRUE(screen.wait_row_contains(24, "End of file reached.")) << screen.dump();
  EXPECT_EQ(screen.text(5, 4, 40), "A Place With A Name Of 28 Ch 16:04 Mon  ");
  EXPECT_EQ(screen.text(6, 4, 40), "A Place With A Name Of 29 Chars         ");
  EXPECT_EQ(screen.text(7, 4, 40), "Tokyo                        03:04 Tue  ");
  // The times move on with the minute while the screen waits.
  EXPECT_TRUE(screen.wait_text(7, 33, "03:05 Tue", 40000)) << screen.dump();
  EXPECT_EQ(screen.text(5, 33, 9), "16:05 Mon");
  EXPECT_EQ(screen.cell(7, 33).fg, 15);
  screen.key(keys::kEnter);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
}

TEST(WhenToCall, DayViewMarksThePartsOfTheDayAndTheDate) {
  e2e::TempDir dir;
  auto pty = three_cities_clock(dir.path());
  Pty& screen = *pty;
  EXPECT_TRUE(screen.wait_row_contains(23, "F4=Parts of day  F5=Go to  F6=Planner  +/-=Hour  ==Now"));
  screen.extended(keys::kF4);
  // The title says what is shown, the legend what each colour means.
  ASSERT_TRUE(screen.wait_text(2, 4, "*Working  ~Edge")) << screen.dump();
  EXPECT_TRUE(screen.wait_row_contains(1, "\xB4 Master Clock: Parts of the Day \xC3"));
  EXPECT_EQ(screen.text(2, 61, 16), ".Night  #Day off");
  EXPECT_TRUE(screen.wait_row_contains(23, "F4=Daylight saving  F5=Go to"));
  struct Expected {
    const char* slot;
    int fg;
  };
  const Expected at_19[] = {
      {"Berlin     ~19:04 Mon    ", 14},   // the four hours after work
      {"Kathmandu  .23:49 Mon    ", 12},
      {"New York   *13:04 Mon    ", 10},
      {"Tokyo      .03:04 Tue  +1", 12},   // tomorrow there
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(screen.wait_text(4 + i, 4, at_19[i].slot)) << i << screen.dump();
    for (int column : {15, 16, 20}) EXPECT_EQ(screen.cell(4 + i, column).fg, at_19[i].fg) << i;
    EXPECT_EQ(screen.cell(4 + i, 16).bg, kBlueBg);
  }
  // Fourteen hours on, Tuesday 09:04 in Berlin: the parts follow the
  // moment shown, and New York's date is the user's again.
  screen.type(std::string(14, '+'));
  const char* const at_9[] = {"Berlin     *09:04 Tue    ", "Kathmandu  *13:49 Tue    ",
                              "New York   .03:04 Tue    ", "Tokyo      ~17:04 Tue    "};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(screen.wait_text(4 + i, 4, at_9[i])) << i << screen.dump();
  // The screen built again keeps the view (a build throws away the keys
  // typed during it: the next is typed once the clock line has moved on).
  const std::string clock_line = screen.row(2);
  screen.type("A");
  ASSERT_TRUE(screen.wait_until([&] { return screen.row(2) != clock_line; })) << screen.dump();
  ASSERT_TRUE(screen.wait_text(4, 4, "Berlin     *09:0")) << screen.dump();
  // F4 again: daylight saving, no marks.
  screen.extended(keys::kF4);
  ASSERT_TRUE(screen.wait_text(2, 4, "In Standard Time")) << screen.dump();
  EXPECT_TRUE(screen.wait_row_contains(1, "\xC4\xC4\xB4 Master Clock \xC3\xC4\xC4"));
  EXPECT_TRUE(screen.wait_text(7, 4, "Tokyo       17:0")) << screen.dump();
  EXPECT_EQ(screen.text(7, 27, 2), "  ");
  EXPECT_EQ(screen.text(2, 59, 18), "In Daylight Saving");
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
}

TEST(WhenToCall, GoToAMomentTypedInTheUsersTime) {
  e2e::TempDir dir;
  auto pty = three_cities_clock(dir.path());
  Pty& screen = *pty;
  auto go_to = [&](const std::string& typed) {
    screen.extended(keys::kF5);
    EXPECT_TRUE(screen.wait_text(3, 4, "Go to (your time):")) << screen.dump();
    screen.type(typed);
    screen.key(keys::kEnter);
  };
  go_to("tomorrow 9:00");
  EXPECT_TRUE(screen.wait_text(2, 34, "09:00:")) << screen.dump();
  EXPECT_TRUE(screen.wait_text(4, 16, "09:00 Tue")) << screen.dump();
  EXPECT_EQ(screen.text(6, 16, 9), "03:00 Tue");
  // 13 hours 56 minutes to the nearest minute, when typed in the first
  // half of a minute.
  EXPECT_TRUE(screen.wait_until([&] {
    const std::string line = trimmed(screen.text(3, 4, 73));
    return line.starts_with("Showing 13 hours 5") &&
           line.ends_with(" minutes ahead of now, Tue 15 Dec 2026.");
  })) << screen.dump();
  // A time that daylight saving skips: the first minute after the gap.
  go_to("2027-03-28 02:30");
  EXPECT_TRUE(screen.wait_text(4, 16, "03:00 Sun")) << screen.dump();
  EXPECT_EQ(screen.text(6, 16, 9), "21:00 Sat");
  // "=" comes back to now.
  screen.type("=");
  EXPECT_TRUE(screen.wait_text(4, 16, "19:0")) << screen.dump();
  EXPECT_TRUE(row_reads(screen, 3, ""));

  // Bad input: a message, the text kept to mend, and nothing changed.
  struct Refusal {
    const char* typed;
    const char* message;
  };
  const Refusal refusals[] = {
      {"hello", "Try 2027-03-15 14:00, 15 Mar 14:00, tomorrow 9:00 or +3d.  Press Any Key."},
      {"+400d", "That is more than 366 days from now.  Press Any Key."},
      {"31 Apr", "There is no 31 Apr.  Press Any Key."},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.typed);
    go_to(refusal.typed);
    EXPECT_TRUE(row_reads(screen, 3, refusal.message));
    screen.key(keys::kEnter);
    EXPECT_TRUE(screen.wait_text(3, 23, refusal.typed)) << screen.dump();
    screen.key(keys::kEsc);
    EXPECT_TRUE(row_reads(screen, 3, ""));
    EXPECT_EQ(screen.text(4, 16, 4), "19:0");
  }
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
}

TEST(WhenToCall, PlannerFindsTheNextHourForBerlinNewYorkAndTokyo) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Berlin", "", "1"}, {"New York", "", "-5"}, {"Tokyo", "", "9"}});
  e2e::link_places(dir.path(), {{"Berlin", "Europe/Berlin"},
                                {"New York", "America/New_York"},
                                {"Tokyo", "Asia/Tokyo"}});
  auto pty = start(dir.path(), "@2026-12-14 18:04:05", true);
  Pty& screen = *pty;
  ASSERT_TRUE(clock_open(screen)) << screen.dump();
  screen.extended(keys::kF6);
  ASSERT_TRUE(screen.wait_row_contains(1, "Planner: screen A")) << screen.dump();
  EXPECT_TRUE(planner_row_reads(screen, 2, "Mon 14 Dec 2026 19:00 here: 1 of 3 places in working hours"));
  EXPECT_EQ(screen.row(3), "Here     00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18>19 20 21 22 23");
  EXPECT_EQ(screen.row(4), "Berlin  .00.01.02.03.04.05.06~07~08*09*10*11*12*13*14*15*16~17~18~19~20.21.22.23");
  // New York's evening before is its Sunday: a day off.
  EXPECT_EQ(screen.row(5), "New York#18#19#20#21#22#23.00.01.02.03.04.05.06~07~08*09*10*11*12*13*14*15*16~17");
  EXPECT_EQ(screen.row(6), "Tokyo   ~08*09*10*11*12*13*14*15*16~17~18~19~20.21.22.23.00.01.02.03.04.05.06~07");
  // The cells' colours: New York's 08:00 at the edge, its 13:00 at work
  // and Tokyo's 03:00 at night in the chosen column, there in bright white.
  auto cell = [&](int row, int column) { return screen.cell(row, 9 + 3 * column + 1); };
  EXPECT_EQ(cell(5, 14).bg, 6);
  EXPECT_EQ(cell(5, 14).fg, 0);
  EXPECT_EQ(cell(5, 19).bg, 2);
  EXPECT_EQ(cell(5, 19).fg, 15);
  EXPECT_EQ(cell(6, 19).bg, 0);
  EXPECT_EQ(cell(6, 18).fg, 12);
  EXPECT_EQ(cell(3, 19).bg, 7);
  EXPECT_TRUE(planner_row_reads(screen, 21, "Mon 14 Dec 19:00 Berlin, 13:00 New York, 03:00 Tokyo +1"));

  // From 09:00 to 17:00 the three never meet: F7 says so and goes to the
  // first hour with the most of them.
  screen.extended(keys::kF7);
  EXPECT_TRUE(planner_row_reads(screen, 20, "No hour in 14 days has all 3 at work; 2 work at Tue 15 Dec 15:00."));
  EXPECT_TRUE(planner_row_reads(screen, 21, "Tue 15 Dec 15:00 Berlin, 09:00 New York, 23:00 Tokyo"));
  EXPECT_TRUE(planner_row_reads(screen, 2, "Tue 15 Dec 2026 15:00 here: 2 of 3 places in working hours"));

  // Working hours from 06:00 to 22:00, set here and kept beside the
  // database; a refused end is said and changes nothing.
  screen.extended(keys::kF9);
  ASSERT_TRUE(screen.wait_row_contains(20, "Working hours end at (their own time):")) << screen.dump();
  screen.type("\x7f\x7f\x7f\x7f\x7f" "5");
  screen.key(keys::kEnter);
  EXPECT_TRUE(planner_row_reads(screen, 20, "Working hours must end after they start.  Press Any Key."));
  screen.key(keys::kEnter);
  screen.key(keys::kEsc);
  EXPECT_TRUE(planner_row_reads(screen, 19, "*Working 09:00-17:00  ~Edge  .Night  #Day off"));
  screen.extended(keys::kF8);
  ASSERT_TRUE(screen.wait_row_contains(20, "Working hours start at (their own time):")) << screen.dump();
  screen.type("\x7f\x7f\x7f\x7f\x7f" "6am");
  screen.key(keys::kEnter);
  EXPECT_TRUE(planner_row_reads(screen, 20, "Working hours 06:00-17:00 saved for every place."));
  screen.extended(keys::kF9);
  ASSERT_TRUE(screen.wait_row_contains(20, "Working hours end at")) << screen.dump();
  screen.type("\x7f\x7f\x7f\x7f\x7f" "22:00");
  screen.key(keys::kEnter);
  EXPECT_TRUE(planner_row_reads(screen, 20, "Working hours 06:00-22:00 saved for every place."));
  EXPECT_EQ(e2e::read_file(dir.file(kWorkingHoursFileName)), "06:00-22:00\n");

  // Now they meet: Berlin's noon is New York's 06:00 and Tokyo's 20:00.
  screen.extended(keys::kF7);
  EXPECT_TRUE(planner_row_reads(screen, 20, "Next hour all 3 work: Wed 16 Dec 12:00."));
  EXPECT_TRUE(planner_row_reads(screen, 21, "Wed 16 Dec 12:00 Berlin, 06:00 New York, 20:00 Tokyo"));
  EXPECT_TRUE(planner_row_reads(screen, 2, "Wed 16 Dec 2026 12:00 here: 3 of 3 places in working hours"));
  // An hour on, a day back, and home to now.
  screen.extended(keys::kRight);
  EXPECT_TRUE(planner_row_reads(screen, 21, "Wed 16 Dec 13:00 Berlin, 07:00 New York, 21:00 Tokyo"));
  screen.extended(keys::kPageUp);
  EXPECT_TRUE(planner_row_reads(screen, 21, "Tue 15 Dec 13:00 Berlin, 07:00 New York, 21:00 Tokyo"));
  screen.extended(keys::kHome);
  EXPECT_TRUE(planner_row_reads(screen, 21, "Mon 14 Dec 19:00 Berlin, 13:00 New York, 03:00 Tokyo +1"));

  // Esc: the Master Clock again, whose day view works the hours set.
  screen.key(keys::kEsc);
  ASSERT_TRUE(screen.wait_row_contains(24, "Showing screen A.")) << screen.dump();
  screen.extended(keys::kF4);
  EXPECT_TRUE(screen.wait_text(4, 4, "Berlin     *19:0")) << screen.dump();
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
  screen.type("8");
  EXPECT_EQ(screen.wait_exit(), 0);
}

}  // namespace
