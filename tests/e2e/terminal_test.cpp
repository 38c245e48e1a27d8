// How horalis takes the terminal, through the real program: the refusals
// at start-up, a terminal of 24 rows, a larger one (the page centred, and
// centred again after a resize), and Ctrl-Z under an interactive shell.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::Pty;

constexpr const char kSetTerm[] =
    "set TERM to your terminal's type (for example TERM=xterm-256color)";

// A database in a directory of its own, and options that open it.
struct Database {
  explicit Database(const std::vector<e2e::Place>& places = {}) {
    e2e::make_database(dir.path(), places);
  }
  Options options() const {
    Options options;
    options.args = {dir.path()};
    return options;
  }
  e2e::TempDir dir;
};

// The sentinel of the menu: F2 switches the clocks to 24 hours, which
// shows at the next second once every key typed before it was read.
bool hours_switched_to_24(Pty& pty, int row_offset = 0, int column_offset = 0) {
  if (!pty.wait_text(23 + row_offset, 55 + column_offset, "M")) return false;
  pty.extended(keys::kF2);
  return pty.wait_text(23 + row_offset, 55 + column_offset, " ");
}

// ---- Refusals: one line on standard error, exit status 2, and the
// terminal left alone.

TEST(StartupRefusal, NoTerminal) {
  Database db;
  e2e::RunResult plain = e2e::run_plain(e2e::horalis_path(), db.options());
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.err,
            "horalis: standard input is not a terminal; run horalis in a terminal window, with "
            "neither its input nor its output redirected.\n");

  // Output to a file: the message still reaches the user's terminal.
  e2e::TempDir out;
  const std::string file = out.file("screen");
  Options redirected = db.options();
  redirected.in_child = [file] {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
  };
  Pty pty(e2e::horalis_path(), redirected);
  EXPECT_EQ(pty.wait_exit(), 2);
  EXPECT_EQ(pty.output(),
            "horalis: standard output is not a terminal; run horalis in a terminal window, with "
            "neither its input nor its output redirected.\r\n");
  EXPECT_EQ(e2e::read_file(file), "");
}

TEST(StartupRefusal, TerminalTooSmallOrWithoutCursorAddressing) {
  Database db;
  struct Case {
    int rows, columns;
    const char* term;  // nullptr: the harness's xterm-256color
    std::string message;
  };
  const Case cases[] = {
      {24, 79, nullptr,
       "the terminal is too small: horalis needs at least 80 x 24; this one is 79 x 24; make "
       "the window larger and start horalis again"},
      {23, 132, nullptr,
       "the terminal is too small: horalis needs at least 80 x 24; this one is 132 x 23; make "
       "the window larger and start horalis again"},
      {25, 80, "dumb",
       std::string("the terminal type \"dumb\" cannot place the cursor; horalis needs a colour "
                   "terminal: ") + kSetTerm},
      {25, 80, "no-such-terminal",
       std::string("unknown terminal type \"no-such-terminal\"; ") + kSetTerm},
      {25, 80, "", std::string("TERM is not set; ") + kSetTerm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Options options = db.options();
    options.rows = c.rows;
    options.columns = c.columns;
    if (c.term != nullptr) options.env = {{"TERM", c.term}};
    Pty pty(e2e::horalis_path(), options);
    EXPECT_EQ(pty.wait_exit(), 2);
    EXPECT_EQ(pty.output(), "horalis: " + c.message + ".\r\n");
  }
}

// ---- 80 x 24: rows 1 to 24 of every screen; row 25 holds nothing but the
// bottom line of the frame.

TEST(TwentyFourRows, MenuFormMessageAndMasterClock) {
  Database db({{"Tokyo", "", "9"}});
  Options options = db.options();
  options.rows = 24;
  Pty pty(e2e::horalis_path(), options);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_EQ(pty.text(1, 28, 24), "\xB4 Horalis Version 1.21 \xC3");
  EXPECT_EQ(pty.text(12, 27, 7), "8. Quit");
  EXPECT_EQ(pty.cell(24, 2).ch, 0xB3);  // the frame's sides reach the last row
  EXPECT_EQ(pty.cell(24, 79).ch, 0xB3);
  ASSERT_TRUE(hours_switched_to_24(pty)) << pty.dump();

  // The add form, its hint lines, and a message box on row 23.
  pty.type("1");
  ASSERT_TRUE(pty.wait_text(18, 13, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia"))
      << pty.dump();
  EXPECT_EQ(pty.text(16, 15, 51), "ESC=Abort entry, Return to Main Menu   F5=Find city");
  ASSERT_TRUE(e2e::cursor_at(pty, 5, 16)) << pty.dump();
  pty.type("TOKYO");
  for (int i = 0; i < 3; ++i) pty.key(keys::kTab);
  pty.type("n");
  pty.extended(keys::kF9);
  ASSERT_TRUE(pty.wait_row_contains(23, "Record for this Place already on File.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_until([&] { return pty.row(23).find("Record") == std::string::npos; }))
      << pty.dump();
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();

  // The Master Clock: its prompt on row 24, its clock line running.
  pty.type("6");
  ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.  Press ESC to exit, or Screen key"))
      << pty.dump();
  ASSERT_TRUE(pty.wait_screen_contains("Tokyo")) << pty.dump();
  ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// ---- Larger than 80 x 25: the page in the middle, also after a resize.

TEST(LargeTerminal, PageIsCentredAndCentredAgainAfterAResize) {
  Database db;
  Options options = db.options();
  options.rows = 30;
  options.columns = 100;
  Pty pty(e2e::horalis_path(), options);
  // 2 rows above and 10 columns to the left of the page.
  ASSERT_TRUE(pty.wait_text(7, 37, "1. Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(e2e::cursor_at(pty, 16, 56)) << pty.dump();
  EXPECT_EQ(pty.text(3, 38, 24), "\xB4 Horalis Version 1.21 \xC3");
  EXPECT_EQ(pty.cell(27, 12).ch, 0xC0);  // the frame's bottom left corner
  EXPECT_EQ(pty.cell(27, 11).bg, 1);     // column 1 of the page
  for (auto [row, column] : {std::pair{1, 1}, std::pair{2, 50}, std::pair{28, 50},
                             std::pair{15, 10}, std::pair{15, 91}}) {
    EXPECT_EQ(pty.cell(row, column).ch, ' ') << row << "," << column;
    EXPECT_EQ(pty.cell(row, column).bg, 0) << row << "," << column;
  }
  ASSERT_TRUE(hours_switched_to_24(pty, 2, 10)) << pty.dump();

  // A resize is not a key: the page comes back, centred in the new size.
  pty.resize(26, 90);
  ASSERT_TRUE(pty.wait_text(5, 32, "1. Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(e2e::cursor_at(pty, 14, 51)) << pty.dump();
  pty.resize(25, 80);
  ASSERT_TRUE(pty.wait_text(14, 27, "Enter your choice:")) << pty.dump();
  ASSERT_TRUE(e2e::cursor_at(pty, 14, 46)) << pty.dump();
  EXPECT_EQ(pty.cell(14, 46).ch, ' ');
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// ---- Made smaller than 80 x 24 while it runs: a notice in place of the
// page, the keys still taken, the page whole again once it fits.

// The rows of the terminal that hold anything, each as "row:column:text"
// with its blanks on either side left out.
std::vector<std::string> shown_lines(const Pty& pty, int rows) {
  std::vector<std::string> lines;
  for (int row = 1; row <= rows; ++row) {
    const std::string text = pty.row(row);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    lines.push_back(std::to_string(row) + ":" + std::to_string(first + 1) + ":" +
                    text.substr(first, text.find_last_not_of(' ') + 1 - first));
  }
  return lines;
}

TEST(SmallTerminal, ANoticeStandsInForThePageUntilItFitsAgain) {
  Database db({{"Tokyo", "", "9"}});
  Pty pty(e2e::horalis_path(), db.options());
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("6");
  ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.")) << pty.dump();

  struct Size {
    int rows, columns;
    std::vector<std::string> notice;
  };
  const Size sizes[] = {
      {20, 60, {"10:5:Horalis needs at least 80 x 24; this one is 60 x 20"}},
      {24, 79, {"12:15:Horalis needs at least 80 x 24; this one is 79 x 24"}},
      {10, 40, {"5:1:Horalis needs at least 80 x 24; this one", "6:16:is 40 x 10"}},
      {25, 30, {"12:2:Horalis needs at least 80 x", "13:4:24; this one is 30 x 25"}},
  };
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.notice.front());
    pty.resize(size.rows, size.columns);
    ASSERT_TRUE(pty.wait_until([&] { return shown_lines(pty, size.rows) == size.notice; }))
        << pty.dump();
    EXPECT_FALSE(pty.cursor_visible());
  }
  // The keys still reach the screen below: Esc leaves the Master Clock.
  pty.key(keys::kEsc);
  pty.resize(24, 80);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_TRUE(pty.cursor_visible());
  EXPECT_EQ(pty.text(12, 27, 7), "8. Quit");
  EXPECT_EQ(pty.cell(24, 2).ch, 0xB3);
  ASSERT_TRUE(hours_switched_to_24(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// ---- Ctrl-Z: a shell with job control stops horalis and continues it.

// An interactive bash with job control, its prompt "shell$ ", and
// $HORALIS naming the program.
Options interactive_shell() {
  Options options;
  options.args = {"--norc", "--noprofile", "-i"};
  options.env = {{"PS1", "shell$ "}, {"HORALIS", e2e::horalis_path()}};
  return options;
}

// Runs command at the shell's prompt, waits for the menu, types Ctrl-Z
// and waits for the shell's "Stopped"; gives back how much the terminal
// had received before Ctrl-Z.
std::size_t stopped_with_ctrl_z(Pty& pty, const std::string& command) {
  EXPECT_TRUE(pty.wait_row_contains(1, "shell$ ")) << pty.dump();
  pty.type(command + "\r");
  EXPECT_TRUE(menu_shown(pty)) << pty.dump();
  const std::size_t before_stop = pty.output().size();
  pty.type("\x1a");
  EXPECT_TRUE(pty.wait_screen_contains("Stopped")) << pty.dump();
  return before_stop;
}

TEST(Suspend, CtrlZGivesTheTerminalToTheShellAndFgDrawsAgain) {
  Database db;
  Pty pty("/bin/bash", interactive_shell());
  const std::size_t before_stop = stopped_with_ctrl_z(pty, "\"$HORALIS\" " + db.dir.path());
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(pty.wait_until([&] {
    return pty.screen_contains("shell$ ") && !pty.screen_contains("Horalis Version");
  })) << pty.dump();
  // Off the alternate screen, the cursor shown, before the shell spoke.
  const std::string given_back = pty.output().substr(before_stop);
  EXPECT_LT(given_back.find("\x1b[?1049l"), given_back.find("Stopped"));
  EXPECT_TRUE(pty.cursor_visible());
  // The shell runs commands again, and their output shows.
  pty.type("echo typed-at-the-\"shell\"\r");
  ASSERT_TRUE(pty.wait_screen_contains("typed-at-the-shell")) << pty.dump();

  pty.type("fg\r");
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_EQ(pty.text(12, 27, 7), "8. Quit");
  ASSERT_TRUE(hours_switched_to_24(pty)) << pty.dump();
  pty.type("8");
  ASSERT_TRUE(pty.wait_until([&] { return pty.screen_contains("shell$ ") &&
                                          !pty.screen_contains("Horalis Version"); }))
      << pty.dump();
  pty.type("exit\r");
  EXPECT_EQ(pty.wait_exit(), 0);
}

// Under a parent that waits for it (make run, sh -c), Ctrl-Z stops the
// parent too, so that the shell gets the terminal back.
TEST(Suspend, CtrlZUnderAWaitingParentStopsTheWholeJob) {
  Database db;
  Pty pty("/bin/bash", interactive_shell());
  stopped_with_ctrl_z(pty, "sh -c '\"$HORALIS\" " + db.dir.path() + "; echo parent-went-on'");
  ASSERT_FALSE(::testing::Test::HasFailure());
  pty.type("echo typed-at-the-\"shell\"\r");
  ASSERT_TRUE(pty.wait_screen_contains("typed-at-the-shell")) << pty.dump();
  pty.type("fg\r");
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  ASSERT_TRUE(pty.wait_screen_contains("parent-went-on")) << pty.dump();
  pty.type("exit\r");
  EXPECT_EQ(pty.wait_exit(), 0);
}

}  // namespace
