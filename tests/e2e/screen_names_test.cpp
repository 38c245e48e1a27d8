// Screens with names, through the real program: the Master Clock's status
// row, the screen list of F3 (names, numbers of places, a screen key or a
// choice, a rename), the name beside the screen letter on the form; and a
// database without the names file, or with a damaged one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/screen_names.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::padded;
using e2e::Place;
using e2e::Pty;

const std::vector<Place> kPlaces = {
    {"Boston", "", "-5", 'N', "", "", 'C'}, {"Lima", "", "-5", 'N', "", "", 'C'},
    {"Paris", "", "1", 'N', "", "", 'A'},   {"Apia", "", "13", 'N', "", "", '9'},
};

class Session {
 public:
  explicit Session(const std::vector<std::pair<char, std::string>>& names, bool damaged = false) {
    e2e::make_database(dir.path(), kPlaces);
    if (!names.empty()) {
      ScreenNames set;
      for (const auto& [screen, name] : names) EXPECT_TRUE(set.set_name(screen, name));
      std::string error;
      EXPECT_TRUE(set.save(dir.path(), error)) << error;
    }
    if (damaged) e2e::write_file(dir.file(kScreenNameFileName), "HLSCREEN broken");
    e2e::Options options;
    options.args = {dir.path()};
    options.faketime = "@2027-01-15 12:00:00";
    options.env = {{"TZ", "UTC"}};
    pty = std::make_unique<Pty>(e2e::horalis_path(), options);
    EXPECT_TRUE(menu_shown(*pty)) << pty->dump();
  }
  // The Master Clock open on screen A, ready for keys.
  void open_clock() {
    pty->type("6");
    ASSERT_TRUE(pty->wait_screen_contains("Paris")) << pty->dump();
    settled();
  }
  // Keys typed during a build are thrown away: the clock line moves on first.
  void settled() { ASSERT_TRUE(e2e::clock_line_moves(*pty)) << pty->dump(); }
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
  }
  std::string trimmed(int row, int column = 4, int width = 74) const {
    std::string text = pty->text(row, column, width);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    return text;
  }

  e2e::TempDir dir;
  std::unique_ptr<Pty> pty;
};

// The list's entry of a screen: its row and column.
int entry_row(char screen) { return 4 + screen_index(screen) % 18; }
int entry_column(char screen) { return 4 + 38 * (screen_index(screen) / 18); }

// Without the names file the status row reads as it always has; F3 lists
// the screens with their numbers of places, and a screen key shows one.
TEST(ScreenNames, WithoutTheFileScreensShowAsTheyAlwaysHave) {
  Session session({});
  Pty& pty = *session.pty;
  session.open_clock();
  EXPECT_EQ(session.trimmed(24, 4, 63), "Showing screen A.  Press ESC to exit, or Screen key");
  EXPECT_EQ(session.trimmed(23).rfind("F3=Screens  F4=", 0), 0u) << session.trimmed(23);
  pty.extended(keys::kF3);
  ASSERT_TRUE(pty.wait_row_contains(24, "Master Clock screens and their places")) << pty.dump();
  EXPECT_EQ(session.trimmed(23), "A-Z 0-9 or Enter=Show  F2=Rename  ESC=Back");
  EXPECT_EQ(pty.text(entry_row('A'), entry_column('A'), 37), "A  " + std::string(30, ' ') + "   1");
  EXPECT_EQ(pty.text(entry_row('C'), entry_column('C'), 37), "C  " + std::string(30, ' ') + "   2");
  EXPECT_EQ(pty.text(entry_row('9'), entry_column('9'), 37), "9  " + std::string(30, ' ') + "   1");
  EXPECT_EQ(pty.cell(entry_row('A'), entry_column('A')).bg, 0) << "the screen shown is chosen";
  EXPECT_EQ(pty.cell(entry_row('B'), entry_column('B')).bg, 1);
  pty.type("c");
  ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen C.")) << pty.dump();
  ASSERT_TRUE(pty.wait_screen_contains("Boston")) << pty.dump();
  session.settled();
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(e2e::file_size(session.dir.file(kScreenNameFileName)), -1) << "nothing was written";
}

// With names: the status row names the screen; the list shows the names,
// Down and Enter choose, F2 renames (Esc keeps the old name); the form
// shows the name beside its screen letter.
TEST(ScreenNames, TheListNamesScreensAndRenamesThem) {
  Session session({{'A', "Europe west"}, {'C', "Americas"}});
  Pty& pty = *session.pty;
  session.open_clock();
  EXPECT_EQ(session.trimmed(24, 4, 63), "Screen A: Europe west   ESC=Exit");
  pty.extended(keys::kF3);
  ASSERT_TRUE(pty.wait_row_contains(24, "Master Clock screens and their places")) << pty.dump();
  EXPECT_EQ(pty.text(entry_row('C'), entry_column('C'), 37), "C  " + padded("Americas", 30) + "   2");
  pty.extended(keys::kDown);
  pty.extended(keys::kDown);
  ASSERT_TRUE(pty.wait_until([&] { return pty.cell(entry_row('C'), entry_column('C')).bg == 0; })) << pty.dump();
  // F2, a name typed over, Esc: as it was.
  pty.extended(keys::kF2);
  for (int i = 0; i < 8; ++i) pty.extended(keys::kDelete);
  pty.type("Nothing");
  pty.key(keys::kEsc);
  ASSERT_TRUE(pty.wait_text(entry_row('C'), entry_column('C') + 3, padded("Americas", 30))) << pty.dump();
  // F2 again, kept with Enter.
  pty.extended(keys::kF2);
  for (int i = 0; i < 8; ++i) pty.extended(keys::kDelete);
  pty.type("North America east");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(entry_row('C'), entry_column('C') + 3, padded("North America east", 30))) << pty.dump();
  pty.key(keys::kEnter);  // shows the screen chosen
  ASSERT_TRUE(pty.wait_row_contains(24, "Screen C: North America east")) << pty.dump();
  ASSERT_TRUE(pty.wait_screen_contains("Boston")) << pty.dump();
  session.settled();
  // Esc in the list goes back to the screen shown.
  pty.extended(keys::kF3);
  ASSERT_TRUE(pty.wait_row_contains(24, "Master Clock screens and their places")) << pty.dump();
  pty.key(keys::kEsc);
  ASSERT_TRUE(pty.wait_row_contains(24, "Screen C: North America east")) << pty.dump();
  session.settled();
  pty.key(keys::kEsc);

  ScreenNames names;
  std::string error;
  ASSERT_TRUE(names.load(session.dir.path(), error)) << error;
  EXPECT_EQ(names.name_of('C'), "North America east");
  EXPECT_EQ(names.name_of('A'), "Europe west");

  // The add form: the name beside the screen letter, again when it changes.
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("1");
  ASSERT_TRUE(pty.wait_text(9, 38, padded("Europe west", 30))) << pty.dump();
  for (int i = 0; i < 6; ++i) pty.key(keys::kTab);
  pty.type("c");
  pty.key(keys::kTab);
  ASSERT_TRUE(pty.wait_text(9, 38, padded("North America east", 30))) << pty.dump();
  pty.key(keys::kEsc);
  session.quit();
}

// A damaged names file: no screen is named, and a rename leaves the file
// as it was, saying so.
TEST(ScreenNames, ADamagedFileNamesNothingAndIsNotWrittenOver) {
  Session session({}, true);
  Pty& pty = *session.pty;
  session.open_clock();
  EXPECT_EQ(session.trimmed(24, 4, 63), "Screen A   ESC=Exit");
  pty.extended(keys::kF3);
  ASSERT_TRUE(pty.wait_row_contains(24, "Master Clock screens and their places")) << pty.dump();
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_row_contains(22, "HLSCREEN.NAM is damaged or unreadable: it is left as it is.")) << pty.dump();
  pty.key(keys::kEnter);
  pty.key(keys::kEsc);
  ASSERT_TRUE(pty.wait_row_contains(24, "Screen A")) << pty.dump();
  session.settled();
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(e2e::read_file(session.dir.file(kScreenNameFileName)), "HLSCREEN broken");
}

}  // namespace
