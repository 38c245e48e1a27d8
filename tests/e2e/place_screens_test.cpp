// The add screen and the scan and edit screen, driven through the real
// program in a pseudo-terminal on small databases made by each test. Every
// scenario ends with the check that each record has exactly one entry in
// each index, carrying its position.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/index_update.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::Place;
using e2e::Pty;

bool menu_shown(Pty& pty) {
  return pty.wait_text(24, 25, "Current GMT time..:") &&
         pty.wait_until([&] { return pty.cursor_row() == 14 && pty.cursor_column() == 46; });
}

bool cursor_at(Pty& pty, int row, int column) {
  return pty.wait_until([&] { return pty.cursor_row() == row && pty.cursor_column() == column; });
}

// The three files of a database, byte for byte.
struct Snapshot {
  std::string data, names, sounds;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const e2e::TempDir& dir) {
  return {e2e::read_file(dir.file("HL.DAT")), e2e::read_file(dir.file("HL.IDX")),
          e2e::read_file(dir.file("HLSZ.IDX"))};
}

std::string padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// A database in a fresh directory and horalis running on it at the menu.
class Session {
 public:
  explicit Session(const std::vector<Place>& places) {
    e2e::make_database(dir.path(), places);
    pty = std::make_unique<Pty>(e2e::horalis_path(), e2e::Options{{dir.path()}});
  }
  // Choice 8, a clean exit, and the index check.
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  std::vector<PlaceRecord> records() { return e2e::read_records(dir.path()); }

  e2e::TempDir dir;
  std::unique_ptr<Pty> pty;
};

// Field positions of the place form.
struct At {
  int row, column;
};
constexpr At kName{5, 16}, kShort{6, 16}, kGmt{7, 16}, kDst{8, 36}, kStarts{8, 47}, kEnds{8, 66},
    kScreen{9, 36};

// Opens the add screen and waits for the cursor in the empty name field.
void open_add(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("1");
  ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
}

void tab(Pty& pty, int count = 1) {
  for (int i = 0; i < count; ++i) pty.key(keys::kTab);
}

// ---- Add

TEST(AddPlace, ScreenShowsLabelsHintsAndAClearedForm) {
  Session session({});
  Pty& pty = *session.pty;
  open_add(pty);
  struct Expected {
    int row, column;
    const char* text;
    int fg, bg;
  };
  const Expected table[] = {
      {5, 4, "Place.....:", 15, 1},
      {6, 4, "Short Name:", 15, 1},
      {7, 4, "GMT Adjust:", 15, 1},
      {8, 4, "Daylight Saving Applies? (Y/N):", 15, 1},
      {8, 39, "Starts:", 15, 1},
      {8, 60, "Ends:", 15, 1},
      {9, 4, "Master Clock Screen (A-Z, 0-9):", 15, 1},
      {15, 10, "F9=Save and Return to Main Menu   F10=Save and enter another", 14, 1},
      {16, 22, "ESC=Abort entry, Return to Main Menu", 14, 1},
      {18, 13, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia", 14, 1},
      {5, 16, "                                        ", 7, 0},
      {8, 36, "Y", 7, 0},
      {8, 47, "       ", 7, 0},
      {9, 36, "A", 7, 0},
  };
  for (const Expected& e : table) {
    EXPECT_EQ(pty.text(e.row, e.column, static_cast<int>(std::strlen(e.text))), e.text)
        << "row " << e.row << pty.dump();
    EXPECT_EQ(pty.cell(e.row, e.column).fg, e.fg) << "row " << e.row;
    EXPECT_EQ(pty.cell(e.row, e.column).bg, e.bg) << "row " << e.row;
  }
  pty.key(keys::kEsc);
  session.quit();
}

TEST(AddPlace, SavedPlacesGetTheirDefaultsAndBothIndexEntries) {
  Session session({{"Tokyo", "", "9"}});
  Pty& pty = *session.pty;
  open_add(pty);
  // A place with a blank GMT adjust and short name, daylight saving off.
  pty.type("Reykjavik Harbour");
  tab(pty, 3);
  pty.type("n");
  pty.extended(keys::kF10);
  // F10 offers a cleared form with "Y" and "A" filled in.
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("", 40))) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  EXPECT_EQ(pty.text(kDst.row, kDst.column, 1), "Y");
  EXPECT_EQ(pty.text(kScreen.row, kScreen.column, 1), "A");
  // A second one with a short name, an offset, a preset and a screen.
  pty.type("Lima");
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_text(kStarts.row, kStarts.column, "APR1SUN")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  tab(pty);
  pty.type("LIM");
  tab(pty);
  pty.type("-5");
  tab(pty, 4);
  pty.type("k");
  pty.extended(keys::kF9);
  session.quit();

  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), 3u);
  const PlaceRecord first = e2e::make_record({"Reykjavik Harbour"});
  EXPECT_EQ(std::memcmp(&records[1], &first, sizeof first), 0);
  EXPECT_EQ(e2e::field(records[1].gmt_adjust), "0      ");
  EXPECT_EQ(e2e::field(records[1].short_name), "Reykjavik ");
  const PlaceRecord second =
      e2e::make_record({"Lima", "LIM", "-5", 'Y', "APR1SUN", "OCTLSUN", 'K'});
  EXPECT_EQ(std::memcmp(&records[2], &second, sizeof second), 0);
}

TEST(AddPlace, EmptyNameOrEscLeavesWithoutStoring) {
  Session session({{"Tokyo", "", "9"}});
  Pty& pty = *session.pty;
  const Snapshot before = snapshot(session.dir);
  for (int key : {keys::kF9, keys::kF10}) {
    open_add(pty);
    tab(pty, 2);
    pty.type("5");  // something typed, but no name
    pty.extended(key);
  }
  open_add(pty);
  pty.type("Oslo");
  tab(pty, 3);
  pty.type("n");
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(snapshot(session.dir), before);
}

TEST(AddPlace, NameThatDiffersOnlyInCaseIsRefused) {
  Session session({{"Tokyo", "", "9"}});
  Pty& pty = *session.pty;
  const Snapshot before = snapshot(session.dir);
  open_add(pty);
  pty.type("TOKYO");
  tab(pty, 3);
  pty.type("n");
  pty.extended(keys::kF9);
  const std::string message = "Record for this Place already on File.  Press Any Key.";
  ASSERT_TRUE(pty.wait_row_contains(23, message)) << pty.dump();
  const int column = static_cast<int>(pty.row(23).find(message)) + 1;
  EXPECT_EQ(pty.cell(23, column).fg, 4);
  EXPECT_EQ(pty.cell(23, column).bg, 0);
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  // The form keeps what was typed, with the defaults filled in.
  EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "0      ");
  EXPECT_EQ(pty.text(kShort.row, kShort.column, 10), "TOKYO     ");
  EXPECT_EQ(pty.text(23, column, 10), "          ");
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(snapshot(session.dir), before);
}

TEST(AddPlace, DaylightSavingFieldsAreCheckedWithTheCursorSentToTheField) {
  struct Case {
    const char* what;
    const char* dst;       // typed into the Y/N field
    const char* start;     // typed into Starts ("" leaves it)
    const char* end;       // typed into Ends
    int preset;            // 0 or the scan code of F1-F4, pressed first
    const char* message;
    At resume;
  };
  const char* kFormat = "Must be format MMMmDDD or MMMDD.";
  const char* kNotObserved = "Do not fill in DST fields if DST not observed.";
  const Case cases[] = {
      {"blank start rule", "", "", "", 0, kFormat, kStarts},
      {"bad end rule", "", "APR1SUN", "OCT9SUN", 0, kFormat, kEnds},
      {"preset while N", "n", "", "", keys::kF2, kNotObserved, kStarts},
      {"end only while N", "n", "", "OCTLSUN", 0, kNotObserved, kEnds},
  };
  Session session({});
  Pty& pty = *session.pty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_add(pty);
    if (c.preset) pty.extended(c.preset);
    pty.type("Nowhere");
    tab(pty, 3);
    // A character in a field's last position moves on to the next field.
    if (*c.dst) pty.type(c.dst);
    else tab(pty);
    if (*c.start) pty.type(c.start);
    else tab(pty);
    if (*c.end) pty.type(c.end);
    pty.extended(keys::kF9);
    const std::string shown = std::string(c.message) + "  Press Any Key.";
    ASSERT_TRUE(pty.wait_row_contains(23, shown)) << pty.dump();
    pty.key(keys::kEnter);
    ASSERT_TRUE(cursor_at(pty, c.resume.row, c.resume.column)) << pty.dump();
    // The GMT default is applied before the check, the short name after.
    EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "0      ");
    EXPECT_EQ(pty.text(kShort.row, kShort.column, 10), "          ");
    pty.key(keys::kEsc);
  }
  session.quit();
  EXPECT_TRUE(session.records().empty());
}

TEST(AddPlace, PresetsFillBothRulesAndReturnToTheName) {
  struct Preset {
    int key;
    const char* start;
    const char* end;
  };
  const Preset presets[] = {{keys::kF1, "APR1SUN", "OCTLSUN"},
                            {keys::kF2, "MARLSUN", "OCTLSUN"},
                            {keys::kF3, "MARLSUN", "SEPLSUN"},
                            {keys::kF4, "OCTLMON", "MAR3SUN"}};
  Session session({});
  Pty& pty = *session.pty;
  open_add(pty);
  pty.type("Sydney");
  tab(pty, 3);
  pty.type("n");  // a preset leaves the Y/N field alone
  for (const Preset& p : presets) {
    pty.extended(p.key);
    ASSERT_TRUE(pty.wait_until([&] {
      return pty.text(kStarts.row, kStarts.column, 7) == p.start &&
             pty.text(kEnds.row, kEnds.column, 7) == p.end;
    })) << pty.dump();
    EXPECT_EQ(pty.text(kDst.row, kDst.column, 1), "N");
    ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  }
  tab(pty, 3);
  pty.type("y");
  pty.extended(keys::kF9);
  session.quit();
  ASSERT_EQ(session.records().size(), 1u);
  EXPECT_EQ(e2e::field(session.records()[0].dst_start), "OCTLMON");
  EXPECT_EQ(e2e::field(session.records()[0].dst_end), "MAR3SUN");
}

}  // namespace
