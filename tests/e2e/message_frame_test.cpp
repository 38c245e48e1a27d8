// Every message horalis can show, at its longest (a name of 40 characters,
// a zone of 32), through the real program: each reads whole on the screen
// and leaves the frame of its page whole, borders and the columns outside
// them, while it waits for its key and after.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::cursor_at;
using e2e::menu_shown;
using e2e::Options;
using e2e::Pty;

const std::string kLongName = "Saint Pierre and Miquelon Town Long Name";  // 40
const std::string kLongZone = "America/Argentina/ComodRivadavia";          // 32
const std::string kMissingZone = "America/Argentina/ComodRivadaviX";       // 32, none such

const std::vector<e2e::Place> kPlaces = {
    {kLongName, "", "-3"},
    {"Lost Zone", "", "1"},
    {"Zz Last", "", "0"},
};

// What is wrong with the frame of the page shown, or empty: the single
// line from row 1 to 25 between columns 2 and 79, blanks outside it.
std::string frame_fault(const Pty& pty) {
  auto at = [&](int row, int column, std::uint8_t expected) -> std::string {
    const std::uint8_t found = pty.cell(row, column).ch;
    if (found == expected) return "";
    return "row " + std::to_string(row) + " column " + std::to_string(column) + " holds " +
           std::to_string(found) + ", not " + std::to_string(expected) + "\n";
  };
  std::string fault = at(1, 2, 0xDA) + at(1, 79, 0xBF) + at(25, 2, 0xC0) + at(25, 79, 0xD9);
  for (int row = 2; row <= 24; ++row) fault += at(row, 2, 0xB3) + at(row, 79, 0xB3);
  for (int column = 3; column <= 78; ++column) fault += at(25, column, 0xC4);
  for (int row = 1; row <= 25; ++row) fault += at(row, 1, ' ') + at(row, 80, ' ');
  return fault;
}

void tab(Pty& pty, int count = 1) {
  for (int i = 0; i < count; ++i) pty.key(keys::kTab);
}

void open_add(Pty& pty) {
  pty.type("1");
  ASSERT_TRUE(pty.wait_text(9, 36, "A")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, 5, 16)) << pty.dump();
}

// Scan (2) or edit (3), the place found by the start of its name.
void open_place(Pty& pty, char choice, const std::string& start, const std::string& name) {
  pty.type(std::string(1, choice));
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, 5, 16)) << pty.dump();
  pty.type(start);
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(5, 16, name)) << pty.dump();
}

// The add screen with name typed, then after tabs more fields, then F9.
std::function<void(Pty&)> add_typed(const std::string& name, int tabs, const std::string& typed) {
  return [=](Pty& pty) {
    open_add(pty);
    pty.type(name);
    tab(pty, tabs);
    pty.type(typed);
    pty.extended(keys::kF9);
  };
}

// Print: the short list, normal line ends, to the printer of the run.
void print_listing(Pty& pty) {
  pty.type("5");
  ASSERT_TRUE(pty.wait_row_contains(13, "Press ESC to abort printing")) << pty.dump();
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_row_contains(12, "F2 to print CR/LF")) << pty.dump();
  pty.extended(keys::kF1);
}

struct Case {
  const char* what;
  std::function<void(Pty&)> reach;  // from the menu (or the directory dialog)
  std::string message;              // its words, the prompt included
  int first_row, last_row;          // where it may stand
  bool dialog = false;              // started where there is no database
  std::vector<std::pair<std::string, std::string>> env = {};
  std::function<void(const std::string& directory)> prepare = {};  // after the database is made
};

TEST(MessageFrame, EveryMessageAtItsLongestLeavesTheFrameWhole) {
  ASSERT_EQ(kLongName.size(), 40u);
  ASSERT_EQ(kLongZone.size(), 32u);
  e2e::TempDir no_commands;
  const std::string kPrompt = " Press Any Key.";
  const std::string long_path = "/no/such/directory/for/horalis/" + std::string(19, 'x');
  const Case cases[] = {
      // A full name field moves on to the next field by itself.
      {"name on file", add_typed(kLongName, 2, "n"),
       "Record for this Place already on File." + kPrompt, 22, 23},
      {"rule format", add_typed(kLongName.substr(0, 39), 0, ""),
       "Must be format MMMmDDD or MMMDD." + kPrompt, 22, 23},
      {"rules without saving", add_typed("X", 3, "nMAR2SUN"),
       "Do not fill in DST fields if DST not observed." + kPrompt, 22, 23},
      {"GMT not a number", add_typed("X", 2, "1.2.3"),
       "GMT Adjust must be a number of hours, such as -5 or 5.5." + kPrompt, 22, 23},
      {"GMT out of range", add_typed("X", 2, "+14.25"),
       "GMT Adjust must be between -12 and +14 hours." + kPrompt, 22, 23},
      {"link dropped",
       [](Pty& pty) {
         open_place(pty, '3', "saint", kLongName);
         tab(pty, 2);
         pty.type("-4");
         pty.extended(keys::kF9);
       },
       "Zone link to " + kLongZone + " dropped: the rules typed now apply." + kPrompt, 22, 23},
      {"no more records",
       [](Pty& pty) {
         open_place(pty, '2', "zz", "Zz Last");
         pty.extended(keys::kF8);
       },
       "No more records on file." + kPrompt, 22, 23},
      {"deleted",
       [](Pty& pty) {
         open_place(pty, '3', "zz", "Zz Last");
         pty.extended(keys::kF7);
         ASSERT_TRUE(cursor_at(pty, 20, 57)) << pty.dump();
         pty.type("y");
         pty.key(keys::kEnter);
       },
       "Place deleted." + kPrompt, 22, 23},
      {"hour", [](Pty& pty) {
         pty.type("7");
         ASSERT_TRUE(cursor_at(pty, 5, 23)) << pty.dump();
         pty.type("99");
         pty.key(keys::kEnter);
       },
       "Hour must be 0-23." + kPrompt, 23, 24},
      {"year", [](Pty& pty) {
         pty.type("7");
         ASSERT_TRUE(cursor_at(pty, 5, 23)) << pty.dump();
         pty.type("0000000101" "1979");
         pty.key(keys::kEnter);
       },
       "Year must be 1980-2099." + kPrompt, 23, 24},
      {"end of list", [](Pty& pty) { pty.type("4"); }, "End of file reached." + kPrompt, 24, 24},
      {"no printer", print_listing,
       "No printer: set HORALIS_PRINTER to a file or to '|command'." + kPrompt, 22, 24, false,
       {{"HORALIS_PRINTER", ""}, {"PATH", no_commands.path()}}},
      {"printer command not found, its name cut", print_listing,
       "Printer command not found: no-such-command-for-horalis-xxxxxxx" + kPrompt, 22, 24, false,
       {{"HORALIS_PRINTER", "|no-such-command-for-horalis-" + std::string(40, 'x')}}},
      {"no such directory",
       [&long_path](Pty& pty) {
         pty.type(long_path);
         pty.key(keys::kEnter);
       },
       "Please specify an existing directory." + kPrompt, 20, 21, true},
      {"directory without room",
       [](Pty& pty) {
         pty.type("/proc");
         pty.key(keys::kEnter);
         ASSERT_TRUE(cursor_at(pty, 7, 57)) << pty.dump();
         pty.key(keys::kEnter);
       },
       "Files cannot be created in that directory." + kPrompt, 20, 21, true},
      {"zone not found",
       [](Pty& pty) { pty.type("6"); },
       "A zone was not found: its place shows its stored rules.", 3, 3},
      {"moment refused",
       [](Pty& pty) {
         pty.type("6");
         // The build throws away keys typed before it ends: F5 waits for
         // the clock line drawn after it.
         ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.")) << pty.dump();
         ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
         pty.extended(keys::kF5);
         ASSERT_TRUE(pty.wait_row_contains(3, "Go to (your time):")) << pty.dump();
         pty.type(kLongName.substr(0, 30));
         pty.key(keys::kEnter);
       },
       "Try 2027-03-15 14:00, 15 Mar 14:00, tomorrow 9:00 or +3d." + kPrompt, 3, 3},
      {"screen names damaged",
       [](Pty& pty) {
         pty.type("6");
         ASSERT_TRUE(pty.wait_row_contains(23, "F3=Screens")) << pty.dump();
         ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
         pty.extended(keys::kF3);
         ASSERT_TRUE(pty.wait_row_contains(23, "F2=Rename")) << pty.dump();
         pty.extended(keys::kF2);
       },
       "HLSCREEN.NAM is damaged or unreadable: it is left as it is." + kPrompt, 22, 22, false, {},
       [](const std::string& directory) { e2e::write_file(directory + "/HLSCREEN.NAM", "damaged"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    Options options;
    if (c.dialog) {
      options.cwd = dir.path();
    } else {
      e2e::make_database(dir.path(), kPlaces);
      e2e::link_places(dir.path(), {{kLongName, kLongZone}, {"Lost Zone", kMissingZone}});
      if (c.prepare) c.prepare(dir.path());
      options.args = {dir.path()};
    }
    options.env = c.env;
    Pty pty(e2e::horalis_path(), options);
    if (c.dialog)
      ASSERT_TRUE(cursor_at(pty, 9, 24)) << pty.dump();
    else
      ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    c.reach(pty);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(pty.wait_until([&] { return pty.words(c.first_row, c.last_row) == c.message; }))
        << pty.dump();
    EXPECT_EQ(frame_fault(pty), "") << pty.dump();
    if (c.message.ends_with(kPrompt)) {
      // After the key the message goes, and the frame is whole still.
      pty.key(keys::kEnter);
      ASSERT_TRUE(pty.wait_until([&] { return pty.words(c.first_row, c.last_row) != c.message; }))
          << pty.dump();
      EXPECT_EQ(frame_fault(pty), "") << pty.dump();
    }
  }
}

}  // namespace
