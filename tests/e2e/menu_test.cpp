// The main menu, its clocks and the ways in and out of horalis, driven
// through a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;

using e2e::Options;
using e2e::Pty;

constexpr const char kHelp[] =
    "horalis [directory | /?]\n"
    "\tUse horalis to store and display the time in various places\n"
    "\taround the world.  The horalis data files are loaded automatically\n"
    "\tif they exist in the directory from which you run horalis.  If the\n"
    "\tdata files are not in that directory, you will be prompted for a\n"
    "\tdirectory name.  You may type the directory name after horalis on\n"
    "\tthe command line (example:  horalis ~/timedata  loads the data files\n"
    "\tfrom the directory ~/timedata).  The /? flag may be passed to see\n"
    "\tthis message.\n";

// An empty database in a directory of its own.
struct EmptyDatabase {
  EmptyDatabase() { e2e::make_database(dir.path(), {}); }
  e2e::TempDir dir;
};

// The sentinel that ends a check that keys or signals did nothing: F2
// switches the clocks between 12 and 24 hours, which shows at the next
// second. Once the new format shows, everything typed before F2 has been
// read. The clocks must already run, so that the 12-hour texts show their
// "AM" or "PM" (see clocks_run).
bool hours_switched_to(Pty& pty, int hours) {
  pty.extended(keys::kF2);
  return pty.wait_until([&] { return (pty.text(23, 55, 1) == "M") == (hours == 12); });
}

// Until the second first changes, the clock lines show the menu's
// "00:00:00" with no "AM" or "PM" after it.
bool clocks_run(Pty& pty) { return pty.wait_text(23, 55, "M"); }

// horalis started on an empty database (the directory outlives the run).
class MenuPty : private EmptyDatabase, public Pty {
 public:
  explicit MenuPty(Options options = {}) : Pty(e2e::horalis_path(), with_argument(options)) {}

 private:
  Options with_argument(Options options) {
    options.args = {dir.path()};
    return options;
  }
};

TEST(Menu, TextsPositionsAndColours) {
  MenuPty pty;
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  struct Expected {
    int row, column;
    const char* text;
    int fg, bg;
  };
  const Expected table[] = {
      {1, 28, "\xB4 Horalis Version 1.21 \xC3", 15, 1},
      {5, 27, "1. Add New Place Entry", 15, 1},
      {6, 27, "2. Scan Place Entries", 15, 1},
      {7, 27, "3. Edit Existing Place Entry", 15, 1},
      {8, 27, "4. List Place Entries", 15, 1},
      {9, 27, "5. Print Place Entries", 15, 1},
      {10, 27, "6. Master Clock", 15, 1},
      {11, 27, "7. Set Local Date/Time", 15, 1},
      {12, 27, "8. Quit", 15, 1},
      {14, 27, "Enter your choice:", 15, 1},
      {14, 46, " ", 7, 0},
      {16, 27, "F2=Toggle 12/24 hour time", 11, 1},
      {23, 25, "Current local time: ", 14, 1},
      {24, 25, "Current GMT time..: ", 14, 1},
  };
  for (const Expected& e : table) {
    EXPECT_EQ(pty.text(e.row, e.column, static_cast<int>(std::strlen(e.text))), e.text)
        << "row " << e.row << pty.dump();
    for (int i = 0; e.text[i]; ++i) {
      e2e::Cell cell = pty.cell(e.row, e.column + i);
      EXPECT_EQ(cell.fg, e.fg) << "row " << e.row << " column " << e.column + i;
      EXPECT_EQ(cell.bg, e.bg) << "row " << e.row << " column " << e.column + i;
    }
  }
  // The frame, and columns 1 and 80 outside it in the page's white on blue.
  EXPECT_EQ(pty.cell(1, 2).ch, 0xDA);
  EXPECT_EQ(pty.cell(25, 79).ch, 0xD9);
  EXPECT_EQ(pty.cell(12, 2).ch, 0xB3);
  for (int row : {1, 12, 25})
    for (int column : {1, 80}) {
      e2e::Cell cell = pty.cell(row, column);
      EXPECT_EQ(cell.ch, ' ');
      EXPECT_EQ(cell.fg, 15);
      EXPECT_EQ(cell.bg, 1);
    }
  EXPECT_EQ(pty.cursor_row(), 14);
  EXPECT_EQ(pty.cursor_column(), 46);
}

TEST(Menu, ClocksShowLocalAndGmtInBothFormats) {
  Options options;
  options.faketime = "@2026-07-01 13:45:00";
  options.env = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  MenuPty pty(options);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  // Local summer time is two hours ahead of GMT; both lines change with
  // the second.
  ASSERT_TRUE(pty.wait_text(23, 45, "03:45:")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(24, 45, "01:45:")) << pty.dump();
  EXPECT_EQ(pty.text(23, 53, 3), " PM");
  EXPECT_EQ(pty.text(24, 53, 3), " PM");
  EXPECT_EQ(pty.cell(23, 45).fg, 14);
  EXPECT_EQ(pty.cell(23, 45).bg, 1);

  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_text(23, 45, "15:45:")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(24, 45, "13:45:")) << pty.dump();
  // The three trailing spaces erase the "AM"/"PM" of the 12-hour text.
  EXPECT_EQ(pty.text(23, 53, 3), "   ");
  EXPECT_EQ(pty.text(24, 53, 3), "   ");

  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_text(23, 53, " PM")) << pty.dump();
  EXPECT_TRUE(e2e::cursor_at(pty, 14, 46)) << pty.dump();
}

// The clock texts that went out after a clock's label, from byte from of
// the output on, in the order drawn: a frame that draws a clock's row
// whole writes the label and the clock together.
std::vector<std::string> clock_texts(const std::string& output, const std::string& label,
                                     std::size_t from = 0) {
  std::vector<std::string> texts;
  for (std::size_t at = output.find(label, from); at != std::string::npos;
       at = output.find(label, at + 1))
    texts.push_back(output.substr(at + label.size(), 11));
  return texts;
}

// No frame shows "00:00:00" or a time gone by: the menu's clocks, the
// Master Clock's clock line and the menu's clocks again after it are
// right the moment each is drawn.
TEST(Menu, ClocksAreRightFromTheFirstFrame) {
  Options options;
  options.faketime = "@2026-07-01 13:45:00";
  options.env = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  MenuPty pty(options);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  const std::vector<std::string> local = clock_texts(pty.output(), "Current local time: ");
  const std::vector<std::string> gmt = clock_texts(pty.output(), "Current GMT time..: ");
  ASSERT_FALSE(local.empty());
  ASSERT_FALSE(gmt.empty());
  EXPECT_EQ(local.front().substr(0, 6), "03:45:");
  EXPECT_EQ(local.front().substr(8), " PM");
  EXPECT_EQ(gmt.front().substr(0, 6), "01:45:");

  // The Master Clock's first frame has its clock line: it goes out between
  // the title and the prompt of row 24.
  const std::string menu_left = pty.text(23, 45, 11);
  const std::size_t before_clock = pty.output().size();
  pty.type("6");
  ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.")) << pty.dump();
  const std::string& output = pty.output();
  const std::size_t title = output.find("Master Clock", before_clock);
  const std::size_t prompt = output.find("Showing screen A.", title);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_NE(output.substr(title, prompt - title).find("03:45:"), std::string::npos);

  // Back on the menu after its clocks stood still for a second at least:
  // they are drawn at the new second at once.
  std::string clock_line = pty.row(2);
  for (int moves = 0; moves < 2; ++moves) {
    ASSERT_TRUE(pty.wait_until([&] { return pty.row(2) != clock_line; })) << pty.dump();
    clock_line = pty.row(2);
  }
  const std::size_t before_menu = pty.output().size();
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  const std::vector<std::string> back =
      clock_texts(pty.output(), "Current local time: ", before_menu);
  ASSERT_FALSE(back.empty()) << pty.dump();
  EXPECT_NE(back.front(), menu_left);
  EXPECT_EQ(back.front().substr(0, 6), "03:45:");
}

TEST(Menu, ChoiceCellShowsPrintableKeysOnly) {
  MenuPty pty;
  ASSERT_TRUE(menu_shown(pty));
  ASSERT_TRUE(clocks_run(pty)) << pty.dump();
  pty.key(keys::kEnter);
  pty.key(keys::kEsc);
  ASSERT_TRUE(hours_switched_to(pty, 24)) << pty.dump();
  EXPECT_EQ(pty.cell(14, 46).ch, ' ');
  pty.type("x");
  ASSERT_TRUE(pty.wait_text(14, 46, "x")) << pty.dump();
  EXPECT_EQ(pty.cell(14, 46).fg, 7);
  EXPECT_EQ(pty.cell(14, 46).bg, 0);
  pty.type("9");
  ASSERT_TRUE(pty.wait_text(14, 46, "9"));
  pty.key(keys::kTab);
  pty.extended(keys::kF5);
  ASSERT_TRUE(hours_switched_to(pty, 12)) << pty.dump();
  EXPECT_EQ(pty.cell(14, 46).ch, '9');
  EXPECT_TRUE(pty.running());
}

TEST(Menu, BreakKeysDoNothing) {
  MenuPty pty;
  ASSERT_TRUE(menu_shown(pty));
  ASSERT_TRUE(clocks_run(pty)) << pty.dump();
  const std::size_t before = pty.output().size();
  pty.type("\x03");   // Ctrl-C
  pty.type("\x1c");   // Ctrl-backslash
  // Ctrl-Z: horalis leads its session here, with no shell to suspend to.
  pty.type("\x1a");
  pty.type(std::string(1, '\0'));  // Ctrl-2
  ASSERT_TRUE(hours_switched_to(pty, 24)) << pty.dump();
  EXPECT_TRUE(pty.running());
  EXPECT_EQ(pty.cell(14, 46).ch, ' ');
  // The terminal was never given back.
  EXPECT_EQ(pty.output().find("\x1b[?1049l", before), std::string::npos);
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Menu, QuitRestoresTheTerminal) {
  MenuPty pty;
  ASSERT_TRUE(menu_shown(pty));
  pty.type("8");
  ASSERT_EQ(pty.wait_exit(), 0);
  // Back on the normal screen with the cursor shown.
  EXPECT_NE(pty.output().rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_FALSE(pty.screen_contains("Horalis Version"));
}

TEST(Menu, TerminationSignalsEndInOrder) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    MenuPty pty;
    ASSERT_TRUE(menu_shown(pty));
    pty.send_signal(signal_number);
    EXPECT_EQ(pty.wait_exit(), 128 + signal_number);
    EXPECT_NE(pty.output().rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(pty.cursor_visible());
  }
}

TEST(Menu, InterruptSignalIsIgnored) {
  MenuPty pty;
  ASSERT_TRUE(menu_shown(pty));
  ASSERT_TRUE(clocks_run(pty)) << pty.dump();
  pty.send_signal(SIGINT);
  pty.send_signal(SIGQUIT);
  ASSERT_TRUE(hours_switched_to(pty, 24)) << pty.dump();
  EXPECT_TRUE(pty.running());
}

TEST(CommandLine, HelpPrintsTheTextAndLeavesTheTerminalAlone) {
  for (const char* flag : {"/?", "-h", "--help"}) {
    e2e::RunResult result = e2e::run_plain(e2e::horalis_path(), Options{{flag}});
    EXPECT_EQ(result.status, 0) << flag;
    EXPECT_EQ(result.out, kHelp) << flag;
  }
  Pty pty(e2e::horalis_path(), Options{{"/?"}});
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.output().find('\x1b'), std::string::npos);
}

// --version is no directory name: each program gives its name and version
// on one line, and ends with 0.
TEST(CommandLine, EveryProgramGivesItsVersion) {
  const std::pair<std::string, std::string> programs[] = {
      {e2e::horalis_path(), "horalis 1.21\n"},
      {e2e::horafix_path(), "horafix 1.21\n"},
      {HORALOAD_BIN_PATH, "horaload 1.21\n"},
      {HORADUMP_BIN_PATH, "horadump 1.21\n"},
  };
  for (const auto& [program, version] : programs) {
    const e2e::RunResult result = e2e::run_plain(program, Options{{"--version"}});
    EXPECT_EQ(result.status, 0) << program;
    EXPECT_EQ(result.out, version);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLine, TwoArgumentsAreRefused) {
  for (auto args : {std::vector<std::string>{"/?", "x"}, std::vector<std::string>{"a", "b"}}) {
    e2e::RunResult result = e2e::run_plain(e2e::horalis_path(), Options{args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "horalis: invalid number of parameters - use /? for help\n");
  }
}

}  // namespace
