// horalis on a terminal that shows no colours, and under NO_COLOR: the
// screens drawn with attributes alone, every meaning of a colour carried
// by a mark or a word as well, and no colour ever sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::Pty;

// The colour parameters of every SGR sequence in output (30-49, 90-107,
// and 38 or 48 with what follows), one text each; empty when none.
std::vector<std::string> colour_sequences(const std::string& output) {
  std::vector<std::string> found;
  for (std::size_t at = 0; (at = output.find("\x1b[", at)) != std::string::npos; at += 2) {
    const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    const std::string parameters = output.substr(at + 2, end - at - 2);
    std::size_t start = 0;
    while (start <= parameters.size()) {
      std::size_t stop = parameters.find(';', start);
      if (stop == std::string::npos) stop = parameters.size();
      const std::string number = parameters.substr(start, stop - start);
      const int value = number.empty() ? 0 : std::stoi(number);
      if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107))
        found.push_back(parameters);
      start = stop + 1;
    }
  }
  return found;
}

// Every cell of the screen in the terminal's own colours.
std::string coloured_cells(const Pty& pty) {
  std::string found;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (pty.cell(row, column).coloured)
        found += " " + std::to_string(row) + "," + std::to_string(column);
  return found;
}

struct Terminal {
  const char* what;
  std::vector<std::pair<std::string, std::string>> env;
};

// New York keeps daylight saving in July, Tokyo does not.
const std::vector<e2e::Place> kPlaces = {
    {"New York", "", "-5", 'Y', "MAR2SUN", "NOVFSUN"},
    {"Tokyo", "", "9"},
};

TEST(NoColour, ScreensCarryTheirMeaningsInMarksWordsAndAttributes) {
  const Terminal terminals[] = {
      {"NO_COLOR", {{"NO_COLOR", "1"}}},
      {"vt100", {{"TERM", "vt100"}}},
      {"xterm-mono", {{"TERM", "xterm-mono"}}},
      {"vt100, no UTF-8", {{"TERM", "vt100"}, {"LC_ALL", "C"}}},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.what);
    e2e::TempDir dir;
    e2e::make_database(dir.path(), kPlaces);
    Options options;
    options.args = {dir.path()};
    options.env = terminal.env;
    options.faketime = "@2026-07-01 12:00:00";
    Pty pty(e2e::horalis_path(), options);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    EXPECT_EQ(pty.text(1, 28, 24), "\xB4 Horalis Version 1.21 \xC3");
    EXPECT_EQ(pty.cell(25, 2).ch, 0xC0);  // the frame's corner
    // The choice cell is a field: reverse. The F2 line's colour: bold.
    EXPECT_TRUE(pty.cell(14, 46).reverse);
    EXPECT_FALSE(pty.cell(14, 45).reverse);
    EXPECT_TRUE(pty.cell(16, 27).bold);
    EXPECT_EQ(coloured_cells(pty), "");

    // The Master Clock: the mark and the legend say daylight saving.
    pty.type("6");
    ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.")) << pty.dump();
    ASSERT_TRUE(pty.wait_text(4, 4, "New York")) << pty.dump();
    EXPECT_EQ(pty.text(2, 57, 20), "* In Daylight Saving");
    EXPECT_EQ(pty.text(4, 15, 12), "*08:00AM Wed");
    EXPECT_EQ(pty.text(5, 4, 23), "Tokyo       09:00PM Wed");
    EXPECT_EQ(coloured_cells(pty), "");
    // A build throws away the keys typed before it ends; its clock line
    // drawn again says it waits for keys.
    ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
    pty.key(keys::kEsc);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();

    // A message box stands out in reverse, with its words.
    pty.type("1");
    ASSERT_TRUE(e2e::cursor_at(pty, 5, 16)) << pty.dump();
    EXPECT_TRUE(pty.cell(5, 16).reverse);  // the name field
    pty.type("Tokyo");
    for (int i = 0; i < 3; ++i) pty.key(keys::kTab);
    pty.type("n");
    pty.extended(keys::kF9);
    ASSERT_TRUE(pty.wait_row_contains(23, "Record for this Place already on File.  Press Any Key."))
        << pty.dump();
    const std::size_t start = pty.row(23).find("Record");
    EXPECT_TRUE(pty.cell(23, static_cast<int>(start) + 1).reverse);
    EXPECT_EQ(coloured_cells(pty), "");
    pty.key(keys::kEnter);
    ASSERT_TRUE(pty.wait_until([&] { return pty.row(23).find("Record") == std::string::npos; }))
        << pty.dump();
    pty.key(keys::kEsc);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    pty.type("8");
    EXPECT_EQ(pty.wait_exit(), 0);

    EXPECT_EQ(colour_sequences(pty.output()), std::vector<std::string>{});
    // Padding of the terminal's capabilities ("$<2>") never goes out.
    EXPECT_EQ(pty.output().find("$<"), std::string::npos);
  }
}

// NO_COLOR set but empty asks for nothing: the colours stay.
TEST(NoColour, AnEmptyNoColorKeepsTheColours) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {});
  Options options;
  options.args = {dir.path()};
  options.env = {{"NO_COLOR", ""}};
  Pty pty(e2e::horalis_path(), options);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_EQ(pty.cell(5, 27).fg, 15);
  EXPECT_EQ(pty.cell(5, 27).bg, 1);
  EXPECT_EQ(pty.cell(14, 46).bg, 0);
  EXPECT_FALSE(pty.cell(14, 46).reverse);
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

}  // namespace
