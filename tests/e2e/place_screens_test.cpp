// The add screen and the scan and edit screen, driven through the real
// program in a pseudo-terminal on small databases made by each test. Every
// scenario ends with the check that each record has exactly one entry in
// each index, carrying its position.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "index/index_update.h"
#include "platform/keys.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::padded;
using e2e::cursor_at;

using e2e::Place;
using e2e::Pty;

// The three files of a database, byte for byte.
struct Snapshot {
  std::string data, names, sounds;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const e2e::TempDir& dir) {
  return {e2e::read_file(dir.file("HL.DAT")), e2e::read_file(dir.file("HL.IDX")),
          e2e::read_file(dir.file("HLSZ.IDX"))};
}

// A database in a fresh directory, with the zone links a test gives and
// what prepare changes, and horalis running on it at the menu.
class Session {
 public:
  explicit Session(const std::vector<Place>& places,
                   const std::vector<e2e::ZoneLinkOf>& links = {},
                   const std::function<void(const std::string& directory)>& prepare = {}) {
    e2e::make_database(dir.path(), places);
    if (!links.empty()) e2e::link_places(dir.path(), links);
    if (prepare) prepare(dir.path());
    pty = std::make_unique<Pty>(e2e::horalis_path(), e2e::Options{{dir.path()}});
  }
  // Choice 8, a clean exit, and the index check.
  void quit(bool check = true) {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
    if (check) {
      EXPECT_EQ(e2e::check_indexes(dir.path()), "");
    }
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
// The cursor passes that cell while the fields are drawn, so the last field
// drawn is waited for first.
void open_add(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("1");
  ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(kScreen.row, kScreen.column, "A")) << pty.dump();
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
      {16, 15, "ESC=Abort entry, Return to Main Menu   F5=Find city", 14, 1},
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
  // The form is drawn field by field: the later fields are waited for too.
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("", 40))) << pty.dump();
  EXPECT_TRUE(pty.wait_text(kDst.row, kDst.column, "Y")) << pty.dump();
  EXPECT_TRUE(pty.wait_text(kScreen.row, kScreen.column, "A")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  // A second one with a short name, an offset, a preset and a screen.
  pty.type("Lima");
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_text(kStarts.row, kStarts.column, "MAR2SUN")) << pty.dump();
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
      e2e::make_record({"Lima", "LIM", "-5", 'Y', "MAR2SUN", "NOVFSUN", 'K'});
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
  // The form keeps what was typed, with the defaults filled in.
  ASSERT_TRUE(pty.wait_until([&] {
    return pty.text(kShort.row, kShort.column, 10) == "TOKYO     " &&
           pty.text(23, column, 10) == "          ";
  })) << pty.dump();
  EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "0      ");
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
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

// A save refuses a GMT adjust that is no number of hours or lies outside
// -12 to +14, before the daylight-saving fields, with the cursor in the
// GMT Adjust field. Characters the field does not admit never reach it:
// "+5:30" arrives as "+530" and "5,5" as "55", both out of range.
TEST(AddPlace, GmtAdjustMustBeANumberOfHoursFromMinus12ToPlus14) {
  struct Case {
    const char* typed;
    const char* shown;  // what the field holds
    const char* message;
  };
  const char* kRange = "GMT Adjust must be between -12 and +14 hours.";
  const char* kNumber = "GMT Adjust must be a number of hours, such as -5 or 5.5.";
  const Case cases[] = {
      {"15", "15     ", kRange},         {"-12.5", "-12.5  ", kRange},
      {"+5:30", "+530   ", kRange},      {"5,5", "55     ", kRange},
      {"9999999", "9999999", kRange},    {"+", "+      ", kNumber},
      {"1-2", "1-2    ", kNumber},       {"5..5", "5..5   ", kNumber},
  };
  Session session({});
  Pty& pty = *session.pty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    open_add(pty);
    pty.type("Nowhere");
    tab(pty, 2);
    pty.type(c.typed);
    // A full field moves on by itself; a short one stays where it is.
    ASSERT_TRUE(pty.wait_text(kGmt.row, kGmt.column, c.shown)) << pty.dump();
    pty.extended(keys::kF9);
    const std::string shown = std::string(c.message) + "  Press Any Key.";
    ASSERT_TRUE(pty.wait_row_contains(23, shown)) << pty.dump();
    const int column = static_cast<int>(pty.row(23).find(shown)) + 1;
    EXPECT_EQ(pty.cell(23, column).fg, 4);
    EXPECT_EQ(pty.cell(23, column).bg, 0);
    pty.key(keys::kEnter);
    ASSERT_TRUE(cursor_at(pty, kGmt.row, kGmt.column)) << pty.dump();
    pty.key(keys::kEsc);
  }
  // The ends of the range are taken.
  for (const char* gmt : {"-12", "+14"}) {
    open_add(pty);
    pty.type(std::string("Edge ") + gmt);
    tab(pty, 2);
    pty.type(gmt);
    tab(pty);
    pty.type("n");
    pty.extended(keys::kF9);
  }
  session.quit();
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(e2e::field(records[0].gmt_adjust), "-12    ");
  EXPECT_EQ(e2e::field(records[1].gmt_adjust), "+14    ");
}

TEST(AddPlace, PresetsFillBothRulesAndReturnToTheName) {
  struct Preset {
    int key;
    const char* start;
    const char* end;
  };
  const Preset presets[] = {{keys::kF1, "MAR2SUN", "NOVFSUN"},
                            {keys::kF2, "MARLSUN", "OCTLSUN"},
                            {keys::kF3, "MARLSUN", "OCTLSUN"},
                            {keys::kF4, "OCTFSUN", "APRFSUN"}};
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
  EXPECT_EQ(e2e::field(session.records()[0].dst_start), "OCTFSUN");
  EXPECT_EQ(e2e::field(session.records()[0].dst_end), "APRFSUN");
}

// ---- Scan and edit

// File order differs from name order: BERLIN BOSTON PARIS PERTH SMITH SMYTH
// TOKYO. Smith and Smyth share the sound key "SM0".
const std::vector<Place> kWorld = {
    {"Tokyo", "", "9"},  {"Paris", "", "1"},  {"Berlin", "", "1"}, {"Perth", "", "8"},
    {"Boston", "", "-5"}, {"Smyth", "", "0"}, {"Smith", "", "0"},
};
constexpr int kParisPosition = 91;

// Opens choice 2 (scan) or 3 (edit) and waits for the search field.
void open_scan(Pty& pty, char choice) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type(std::string(1, choice));
  ASSERT_TRUE(pty.wait_screen_contains(choice == '3' ? "Edit Existing Place Entry"
                                                     : "Scan Place Entries"))
      << pty.dump();
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
}

// Types a search text, ends it with Enter or F2, and waits for the place.
void find(Pty& pty, const std::string& text, const std::string& expected, bool by_sound = false) {
  pty.type(text);
  if (by_sound) pty.extended(keys::kF2);
  else pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(6, 4, "Short Name:")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded(expected, 40))) << pty.dump();
}

void next_shows(Pty& pty, int key, const std::string& expected) {
  pty.extended(key);
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded(expected, 40))) << pty.dump();
}

void expect_no_more_records(Pty& pty) {
  const std::string message = "No more records on file.  Press Any Key.";
  ASSERT_TRUE(pty.wait_row_contains(23, message)) << pty.dump();
  const int column = static_cast<int>(pty.row(23).find(message)) + 1;
  EXPECT_EQ(pty.cell(23, column).fg, 4);
  EXPECT_EQ(pty.cell(23, column).bg, 0);
  pty.key(keys::kEnter);
}

// Deletes "Delete" presses at the cursor, clearing the name field.
void clear_name(Pty& pty) {
  for (int i = 0; i < 8; ++i) pty.extended(keys::kDelete);
}

TEST(ScanPlaces, PartialNamesFindTheFirstPlaceAtOrAfterThem) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  find(pty, "pe", "Perth");
  const std::string hint = "F8=View Next  F9=View Previous  F10=View Another  ESC=Exit";
  ASSERT_TRUE(pty.wait_row_contains(15, hint)) << pty.dump();
  EXPECT_EQ(pty.cell(15, static_cast<int>(pty.row(15).find(hint)) + 1).fg, 14);
  EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "8      ");
  next_shows(pty, keys::kF8, "Smith");
  next_shows(pty, keys::kF8, "Smyth");
  next_shows(pty, keys::kF9, "Smith");
  // F10: another search; text no place begins with finds the next name.
  pty.extended(keys::kF10);
  // Rows 6 to 24 are cleared, the search hint is back.
  ASSERT_TRUE(pty.wait_until([&] {
    return pty.text(6, 4, 74) == padded("F2=Sounds-like search", 74) &&
           pty.text(7, 4, 74) == padded("", 74) && pty.text(15, 4, 74) == padded("", 74);
  })) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  find(pty, "Q", "Smith");
  // Enter in scan mode returns to the menu.
  pty.key(keys::kEnter);
  session.quit();
}

TEST(ScanPlaces, TextAfterEveryNameIsNotFound) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  pty.type("zz");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_row_contains(24, "Press any key to continue...")) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("No such entry found"));
  pty.extended(keys::kF5);  // any key, extended ones whole
  ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains("No such entry found"); }));
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  EXPECT_EQ(pty.text(kName.row, kName.column, 40), padded("", 40));
  find(pty, "tok", "Tokyo");
  next_shows(pty, keys::kF9, "Smyth");
  pty.key(keys::kEsc);
  // An empty search text leaves; so does Esc.
  open_scan(pty, '2');
  pty.key(keys::kEnter);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  open_scan(pty, '3');
  pty.type("x");
  pty.key(keys::kEsc);
  session.quit();
}

TEST(ScanPlaces, EmptyDatabaseFindsNothing) {
  Session session({});
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  pty.type("a");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_row_contains(24, "Press any key to continue...")) << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  pty.key(keys::kEsc);
  session.quit();
}

TEST(ScanPlaces, SoundSearchThenBrowsingInNameOrder) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  // By name "Pariss" sorts after PARIS; by sound it is PARIS.
  find(pty, "Pariss", "Perth");
  pty.extended(keys::kF10);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  find(pty, "Pariss", "Paris", true);
  next_shows(pty, keys::kF8, "Perth");
  next_shows(pty, keys::kF9, "Paris");
  next_shows(pty, keys::kF9, "Boston");
  // Two places sound alike: F8 goes on from the one found, in name order.
  pty.extended(keys::kF10);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  pty.type("Smythe");
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, "Sm")) << pty.dump();
  const std::string found = pty.text(kName.row, kName.column, 5);
  ASSERT_TRUE(found == "Smith" || found == "Smyth") << found;
  next_shows(pty, keys::kF8, found == "Smith" ? "Smyth" : "Tokyo");
  pty.key(keys::kEsc);
  session.quit();
}

TEST(ScanPlaces, NoMoreRecordsAtEitherEnd) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  find(pty, "b", "Berlin");
  pty.extended(keys::kF9);
  expect_no_more_records(pty);
  open_scan(pty, '2');
  find(pty, "t", "Tokyo");
  pty.extended(keys::kF8);
  expect_no_more_records(pty);
  // Edit mode: the last place is saved, then the notice.
  open_scan(pty, '3');
  find(pty, "t", "Tokyo");
  tab(pty, 2);
  pty.type("+9");
  pty.extended(keys::kF8);
  expect_no_more_records(pty);
  session.quit();
  EXPECT_EQ(e2e::field(session.records()[0].gmt_adjust), "+9     ");
}

TEST(EditPlaces, SaveWithTheSameNameRewritesOnlyTheRecord) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  const Snapshot before = snapshot(session.dir);
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  EXPECT_TRUE(pty.wait_row_contains(15, "F8=Save/Edit Next  F9=Save/Return"));
  EXPECT_TRUE(pty.wait_row_contains(16, "F10=Save/Edit Another  ESC=Abort/Return"));
  EXPECT_TRUE(pty.wait_row_contains(18, "Insert DST for:  F1=USA  F2=UK  F3=Europe  F4=Australia"));
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  tab(pty, 2);
  pty.type("2");
  next_shows(pty, keys::kF8, "Perth");
  pty.key(keys::kEsc);
  session.quit();
  const Snapshot after = snapshot(session.dir);
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.sounds, before.sounds);
  std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), kWorld.size());
  EXPECT_EQ(e2e::field(records[1].gmt_adjust), "2      ");
  records[1] = e2e::make_record(kWorld[1]);
  EXPECT_EQ(std::memcmp(records.data(), before.data.data(), before.data.size()), 0);
}

TEST(EditPlaces, ChangeOfNameReplacesBothEntries) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  clear_name(pty);
  pty.type("Lyon");
  pty.extended(keys::kF9);
  // The new name is found by name and by sound; the old one is gone.
  open_scan(pty, '2');
  find(pty, "lyon", "Lyon");
  next_shows(pty, keys::kF8, "Perth");
  pty.extended(keys::kF10);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column));
  find(pty, "Lyon", "Lyon", true);
  pty.key(keys::kEsc);
  session.quit();
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), kWorld.size());
  EXPECT_EQ(e2e::field(records[1].name), padded("Lyon", 40));
  EXPECT_EQ(e2e::field(records[1].sound_key), padded("LYN", 10));
  // A short name copied from the old name stays.
  EXPECT_EQ(e2e::field(records[1].short_name), "Paris     ");
}

TEST(EditPlaces, ChangeOfLetterCaseReplacesBothEntriesAndKeepsTheOrder) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  pty.type("PARIS");
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column + 5));
  next_shows(pty, keys::kF8, "Perth");
  next_shows(pty, keys::kF8, "Smith");
  pty.key(keys::kEsc);
  open_scan(pty, '2');
  find(pty, "pa", "PARIS");
  next_shows(pty, keys::kF9, "Boston");
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(e2e::field(session.records()[1].name), padded("PARIS", 40));
}

TEST(EditPlaces, RefusalsAndEscChangeNothing) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  const Snapshot before = snapshot(session.dir);
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  // The name of another place, in other letters' case.
  pty.type("perth");
  pty.extended(keys::kF9);
  ASSERT_TRUE(pty.wait_row_contains(23, "Record for this Place already on File.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  // A refused daylight-saving check, then Esc.
  tab(pty, 3);
  pty.type("y");
  pty.extended(keys::kF8);
  ASSERT_TRUE(pty.wait_row_contains(23, "Must be format MMMmDDD or MMMDD.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kStarts.row, kStarts.column)) << pty.dump();
  pty.key(keys::kEsc);
  // An emptied name leaves without saving.
  open_scan(pty, '3');
  find(pty, "tokyo", "Tokyo");
  tab(pty, 2);
  pty.type("7");
  pty.key(keys::kTab);  // on to the DST field, then back to the name
  pty.key(keys::kTab);
  pty.key(keys::kTab);
  pty.key(keys::kTab);
  pty.key(keys::kTab);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  clear_name(pty);
  pty.extended(keys::kF9);
  session.quit();
  EXPECT_EQ(snapshot(session.dir), before);
}

// The edit screen refuses what the add screen refuses, and changes nothing.
TEST(EditPlaces, GmtAdjustOutOfRangeIsRefusedAndNothingIsSaved) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  const Snapshot before = snapshot(session.dir);
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  tab(pty, 2);
  clear_name(pty);  // the GMT adjust
  pty.type("-13");
  pty.extended(keys::kF8);
  ASSERT_TRUE(pty.wait_row_contains(23, "GMT Adjust must be between -12 and +14 hours.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kGmt.row, kGmt.column)) << pty.dump();
  EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "-13    ");
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(snapshot(session.dir), before);
}

// Unlike the add screen, a save checks the daylight-saving fields before it
// fills in any default: a refusal leaves an emptied GMT adjust empty.
TEST(EditPlaces, SaveChecksDaylightSavingBeforeTheDefaults) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  tab(pty);
  clear_name(pty);  // the short name
  tab(pty);
  clear_name(pty);  // the GMT adjust
  tab(pty);
  pty.type("y");  // and on to the blank Starts
  ASSERT_TRUE(cursor_at(pty, kStarts.row, kStarts.column)) << pty.dump();
  pty.extended(keys::kF9);
  ASSERT_TRUE(pty.wait_row_contains(23, "Must be format MMMmDDD or MMMDD.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  // The form is shown again from the record once the message is gone.
  ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains("Must be format"); }));
  ASSERT_TRUE(cursor_at(pty, kStarts.row, kStarts.column)) << pty.dump();
  EXPECT_EQ(pty.text(kGmt.row, kGmt.column, 7), "       ");
  EXPECT_EQ(pty.text(kShort.row, kShort.column, 10), "          ");
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_text(kStarts.row, kStarts.column, "MAR2SUN")) << pty.dump();
  pty.extended(keys::kF9);
  session.quit();
  const PlaceRecord& paris = session.records()[1];
  EXPECT_EQ(e2e::field(paris.gmt_adjust), "0      ");
  EXPECT_EQ(e2e::field(paris.short_name), "Paris     ");
  EXPECT_EQ(e2e::field(paris.dst_end), "NOVFSUN");
}

TEST(EditPlaces, SaveAfterARefusalRemovesTheEntriesOfTheStoredName) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  open_scan(pty, '3');
  find(pty, "paris", "Paris");
  clear_name(pty);
  pty.type("Lyon");
  pty.extended(keys::kF1);  // rules filled in while DST is "N"
  ASSERT_TRUE(pty.wait_text(kStarts.row, kStarts.column, "MAR2SUN")) << pty.dump();
  pty.extended(keys::kF9);
  ASSERT_TRUE(pty.wait_row_contains(
      23, "Do not fill in DST fields if DST not observed.  Press Any Key."))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(cursor_at(pty, kStarts.row, kStarts.column)) << pty.dump();
  pty.extended(keys::kShiftTab);
  pty.type("y");  // and on to Starts
  tab(pty, 3);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  clear_name(pty);
  pty.type("Nice");
  pty.extended(keys::kF10);
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  pty.key(keys::kEsc);
  session.quit();
  const PlaceRecord& nice = session.records()[1];
  EXPECT_EQ(e2e::field(nice.name), padded("Nice", 40));
  EXPECT_EQ(e2e::field(nice.dst_applies), "Y");
  EXPECT_EQ(e2e::field(nice.dst_start), "MAR2SUN");
  EXPECT_EQ(e2e::field(nice.sound_key), padded("NS", 10));
}

// A database made elsewhere whose place lost one of its index entries (a
// rename refused half-way by another program) gets the entry back when it
// is opened, with a notice, and the place can then be renamed as any other.
TEST(EditPlaces, AMissingEntryComesBackAtOpeningAndTheRenameSucceeds) {
  struct Case {
    IndexRole role;
    const char* key;
  };
  const Case cases[] = {
      {IndexRole::names, "PARIS                                   "},
      {IndexRole::sounds, "PRS       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Session session(kWorld, {}, [&c](const std::string& dir) {
      PlaceDatabase db = open_database(directory_text(dir));
      IndexFile& file = db.index(c.role);
      IndexEntry entry{};
      std::strcpy(entry.key, c.key);
      entry.data_position = kParisPosition;
      ASSERT_EQ(index_delete(entry, file), 1);
    });
    Pty& pty = *session.pty;
    ASSERT_TRUE(pty.wait_screen_contains("Press any key to continue.")) << pty.dump();
    EXPECT_TRUE(pty.screen_contains("The indexes did not hold one entry for each place: they were"))
        << pty.dump();
    pty.key(keys::kEnter);
    open_scan(pty, '3');
    find(pty, "paris", "Paris", true);
    clear_name(pty);
    pty.type("Lyon");
    pty.extended(keys::kF9);
    session.quit();
    const PlaceRecord renamed = session.records()[kParisPosition / kPlaceRecordSize];
    EXPECT_EQ(std::string(renamed.name, 4), "Lyon");
  }
}

// ---- Zone links

// Bern and Zurich follow Europe/Zurich; Vaduz a zone the system lacks.
// Zurich knows its country too.
const std::vector<Place> kAlps = {
    {"Zurich", "", "1", 'Y', "MARLSUN", "OCTLSUN"}, {"Bern", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
    {"Geneva", "", "1", 'Y', "MARLSUN", "OCTLSUN"}, {"Vaduz", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
};
const std::vector<e2e::ZoneLinkOf> kAlpsLinks = {
    {"Zurich", "Europe/Zurich", "CH"}, {"Bern", "Europe/Zurich"}, {"Vaduz", "Europe/Vaduz_Gone"}};

std::string trimmed_row(const Pty& pty, int row, int column) {
  std::string text = pty.text(row, column, 78 - column);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The zone of each place, as the link file holds it after the run, and its
// country after a space.
std::map<std::string, std::string> zones_on_file(const e2e::TempDir& dir) {
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(dir.path(), error)) << error;
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  std::map<std::string, std::string> zones;
  for (const ZoneLink& link : links.links()) {
    const PlaceRecord& record = records.at(static_cast<std::size_t>(link.record_position / kPlaceRecordSize));
    std::string name(record.name, 40);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(link.name_key, zone_link_name_key(std::string_view(record.name, 40))) << name;
    zones[name] = link.zone + (link.country.empty() ? "" : " " + link.country);
  }
  return zones;
}

// Browsing shows each place's zone under the form, or nothing for a place
// of its own rules; the edit screen adds what unlinks it.
TEST(ZoneLinksOnTheForm, EachPlaceShowsItsZone) {
  struct Row {
    const char* place;
    const char* zone;  // row 11 from column 4, "" for none
  };
  const Row rows[] = {
      {"Bern", "Time Zone.: Europe/Zurich"},
      {"Geneva", ""},
      {"Vaduz", "Time Zone.: Europe/Vaduz_Gone (not found: its stored rules apply)"},
      {"Zurich", "Time Zone.: Europe/Zurich"},
  };
  Session session(kAlps, kAlpsLinks);
  Pty& pty = *session.pty;
  for (char choice : {'2', '3'}) {
    SCOPED_TRACE(choice);
    open_scan(pty, choice);
    find(pty, "b", "Bern");
    for (const Row& row : rows) {
      if (std::string(row.place) != "Bern") next_shows(pty, keys::kF8, row.place);
      const bool hint = choice == '3' && *row.zone != '\0' &&
                        std::string(row.zone).find("not found") == std::string::npos;
      const std::string hint_text = hint ? "A change of GMT Adjust or daylight saving unlinks it." : "";
      // The name comes before both rows: they are waited for together.
      ASSERT_TRUE(pty.wait_until([&] {
        return trimmed_row(pty, 11, 4) == row.zone && trimmed_row(pty, 12, 16) == hint_text &&
               pty.text(kName.row, kName.column, 40) == padded(row.place, 40);
      })) << row.place << pty.dump();
    }
    pty.key(keys::kEsc);
  }
  session.quit();
}

// A save that changes the GMT adjust or the daylight-saving fields drops
// the link and says so (the place keeps its country); a save of the name
// alone takes the link and the country along; a save that changes nothing
// keeps both.
TEST(ZoneLinksOnTheForm, ASaveOfOtherTimesDropsTheLinkAndARenameTakesItAlong) {
  struct Case {
    const char* what;
    std::function<void(Pty&)> edit;  // from the name field of Zurich
    const char* notice;              // "" for none
    const char* name_after;
    const char* zurich_zone_after;   // of the place saved, "" for none
  };
  const char* kDropped = "Zone link to Europe/Zurich dropped: the rules typed now apply.";
  const Case cases[] = {
      {"nothing changed", [](Pty&) {}, "", "Zurich", "Europe/Zurich"},
      {"short name", [](Pty& pty) { tab(pty); pty.type("ZRH"); }, "", "Zurich", "Europe/Zurich"},
      {"GMT adjust", [](Pty& pty) { tab(pty, 2); clear_name(pty); pty.type("2"); }, kDropped,
       "Zurich", ""},
      {"preset", [](Pty& pty) { pty.extended(keys::kF1); }, kDropped, "Zurich", ""},
      {"daylight saving off",
       [](Pty& pty) {
         tab(pty, 3);
         pty.type("n");
         for (int i = 0; i < 8; ++i) pty.extended(keys::kDelete);
         tab(pty);
         for (int i = 0; i < 8; ++i) pty.extended(keys::kDelete);
       },
       kDropped, "Zurich", ""},
      {"renamed", [](Pty& pty) { clear_name(pty); pty.type("Zuerich"); }, "", "Zuerich",
       "Europe/Zurich"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session(kAlps, kAlpsLinks);
    Pty& pty = *session.pty;
    open_scan(pty, '3');
    find(pty, "zurich", "Zurich");
    ASSERT_TRUE(pty.wait_row_contains(11, "Europe/Zurich")) << pty.dump();
    c.edit(pty);
    pty.extended(keys::kF9);
    if (*c.notice != '\0') {
      // Wider than the frame: wrapped onto row 22.
      const std::string shown = std::string(c.notice) + " Press Any Key.";
      ASSERT_TRUE(pty.wait_until([&] { return pty.words(22, 23) == shown; })) << pty.dump();
      pty.key(keys::kEnter);
    }
    session.quit();
    std::map<std::string, std::string> expected = {{"Bern", "Europe/Zurich"},
                                                   {"Vaduz", "Europe/Vaduz_Gone"}};
    expected[c.name_after] = std::string(c.zurich_zone_after) + " CH";
    EXPECT_EQ(zones_on_file(session.dir), expected);
    EXPECT_EQ(e2e::field(session.records()[0].name), padded(c.name_after, 40));
  }
}

// A link file that cannot be read: every place says so, and saves go on
// without ever writing it.
TEST(ZoneLinksOnTheForm, ADamagedLinkFileIsNamedAndLeftAlone) {
  Session session(kAlps, kAlpsLinks);
  const std::string path = session.dir.file(kZoneLinkFileName);
  const std::string damaged = e2e::read_file(path).substr(0, 20);
  e2e::write_file(path, damaged);
  Pty& pty = *session.pty;
  open_scan(pty, '3');
  find(pty, "zurich", "Zurich");
  ASSERT_TRUE(pty.wait_until([&] {
    return trimmed_row(pty, 11, 4) == "Time Zone.: unknown: HLZONES.LNK is damaged or unreadable";
  })) << pty.dump();
  tab(pty, 2);
  clear_name(pty);
  pty.type("2");
  pty.extended(keys::kF9);
  session.quit();
  EXPECT_EQ(e2e::field(session.records()[0].gmt_adjust), "2      ");
  EXPECT_EQ(e2e::read_file(path), damaged);
}

TEST(PlaceScreens, AddsAndEditsKeepEveryRecordIndexedOnce) {
  Session session({{"Tokyo", "", "9"}});
  Pty& pty = *session.pty;
  const char* names[] = {"Quito", "Accra", "Hanoi", "Dakar", "Minsk"};
  open_add(pty);
  for (const char* name : names) {
    pty.type(name);
    tab(pty, 3);
    pty.type("n");
    pty.extended(keys::kF10);
    ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("", 40))) << pty.dump();
  }
  pty.key(keys::kEsc);
  // Rename two, change the case of one, then add a place under a freed name.
  open_scan(pty, '3');
  find(pty, "hanoi", "Hanoi");
  clear_name(pty);
  pty.type("Zagreb");
  pty.extended(keys::kF9);
  open_scan(pty, '3');
  find(pty, "minsk", "Minsk");
  pty.type("MINSK");
  next_shows(pty, keys::kF8, "Quito");
  clear_name(pty);
  pty.type("Accra");  // taken: refused
  pty.extended(keys::kF9);
  ASSERT_TRUE(pty.wait_row_contains(23, "Record for this Place already on File.")) << pty.dump();
  pty.key(keys::kEnter);
  clear_name(pty);
  pty.type("Hanoi");  // freed by the first rename
  pty.extended(keys::kF9);
  open_add(pty);
  pty.type("Quito");
  tab(pty, 3);
  pty.type("n");
  pty.extended(keys::kF9);
  session.quit();
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(e2e::field(records[3].name), padded("Zagreb", 40));
  EXPECT_EQ(e2e::field(records[5].name), padded("MINSK", 40));
  EXPECT_EQ(e2e::field(records[1].name), padded("Hanoi", 40));
  EXPECT_EQ(e2e::field(records[6].name), padded("Quito", 40));
}

// ---- Names in code page 437

// Bells the program has sent so far.
long bells(const Pty& pty) { return std::count(pty.output().begin(), pty.output().end(), '\a'); }

// Names typed in UTF-8 are stored as code page 437 bytes, shown as typed,
// and found by name as typed and by sound as spelt without accents.
TEST(PlaceNames, Utf8NamesAreStoredInCodePage437AndFoundBothWays) {
  const struct {
    const char* typed;   // UTF-8
    const char* stored;  // code page 437
    const char* plain;   // the same name without accents
  } names[] = {
      {"Z\u00fcrich", "Z\x81rich", "Zurich"},
      {"Montr\u00e9al", "Montr\x82" "al", "Montreal"},
      {"Reykjav\u00edk", "Reykjav\xa1k", "Reykjavik"},
      {"Espa\u00f1a", "Espa\xa4" "a", "Espana"},
      {"Stra\u00dfe", "Stra\xe1" "e", "Strasse"},
      {"\u00c5lesund", "\x8flesund", "Alesund"},
  };
  Session session(kWorld);
  Pty& pty = *session.pty;
  const long bells_before = bells(pty);
  open_add(pty);
  for (const auto& name : names) {
    SCOPED_TRACE(name.plain);
    pty.type(name.typed);
    ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded(name.stored, 40))) << pty.dump();
    tab(pty, 3);
    pty.type("n");
    pty.extended(keys::kF10);
    ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("", 40))) << pty.dump();
    ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  }
  pty.key(keys::kEsc);
  for (const auto& name : names) {
    SCOPED_TRACE(name.plain);
    open_scan(pty, '2');
    find(pty, name.typed, name.stored);
    pty.extended(keys::kF10);
    ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
    find(pty, name.plain, name.stored, true);
    pty.key(keys::kEsc);
  }
  session.quit();
  EXPECT_EQ(bells(pty), bells_before);
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), kWorld.size() + std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const PlaceRecord& record = records[kWorld.size() + i];
    EXPECT_EQ(e2e::field(record.name), padded(names[i].stored, 40));
    const PlaceRecord plain = e2e::make_record({names[i].plain});
    EXPECT_EQ(e2e::field(record.sound_key), e2e::field(plain.sound_key)) << names[i].plain;
  }
}

// A character code page 437 lacks and has no stand-in for is refused with
// a beep: nothing of it is stored and the cursor stays, in a name and in
// any other field.
TEST(PlaceNames, CharacterOutsideTheCodePageIsRefusedWithABeep) {
  Session session({});
  Pty& pty = *session.pty;
  // Alone in the name: the name stays blank, and a save stores nothing.
  open_add(pty);
  long bells_before = bells(pty);
  pty.type("\u4e2d");
  ASSERT_TRUE(pty.wait_until([&] { return bells(pty) == bells_before + 1; })) << pty.dump();
  pty.extended(keys::kF9);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_TRUE(session.records().empty());
  // Within a name: the user types another letter in its place.
  open_add(pty);
  bells_before = bells(pty);
  pty.type("S\u0416");
  ASSERT_TRUE(pty.wait_until([&] { return bells(pty) == bells_before + 1; })) << pty.dump();
  EXPECT_TRUE(cursor_at(pty, kName.row, kName.column + 1)) << pty.dump();
  pty.type("ao Paulo");
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("Sao Paulo", 40))) << pty.dump();
  // The euro sign in the GMT field, then the offset.
  tab(pty, 2);
  pty.type("\u20ac");
  ASSERT_TRUE(pty.wait_until([&] { return bells(pty) == bells_before + 2; })) << pty.dump();
  pty.type("-3");
  tab(pty);
  pty.type("n");
  pty.extended(keys::kF9);
  session.quit();
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), 1u);
  const PlaceRecord expected = e2e::make_record({"Sao Paulo", "", "-3"});
  EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0);
}

// A character code page 437 lacks is typed as its stand-in, in the name
// and the short name: "São Paulo" is stored as "Sao Paulo".
TEST(PlaceNames, CharactersTheCodePageLacksAreTypedAsTheirStandIns) {
  Session session({});
  Pty& pty = *session.pty;
  open_add(pty);
  const long bells_before = bells(pty);
  pty.type("S\u00e3o Paulo");
  ASSERT_TRUE(pty.wait_text(kName.row, kName.column, padded("Sao Paulo", 40))) << pty.dump();
  tab(pty);
  pty.type("\u0141\u00f3d\u017a\u2019s");
  ASSERT_TRUE(pty.wait_text(kShort.row, kShort.column, padded("L\xa2" "dz's", 10))) << pty.dump();
  tab(pty);
  pty.type("-3");
  tab(pty);
  pty.type("n");
  pty.extended(keys::kF9);
  session.quit();
  EXPECT_EQ(bells(pty), bells_before);
  const std::vector<PlaceRecord> records = session.records();
  ASSERT_EQ(records.size(), 1u);
  const PlaceRecord expected = e2e::make_record({"Sao Paulo", "L\xa2" "dz's", "-3"});
  EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0);
}

// A search typed in accented letters alone searches, by name and by sound.
TEST(PlaceNames, SearchTypedInAccentedLettersSearches) {
  Session session({{"Tokyo", "", "9"}, {"\x90vora", "", "0"}, {"Lima", "", "-5"}});
  Pty& pty = *session.pty;
  open_scan(pty, '2');
  find(pty, "\u00c9", "\x90vora");
  pty.extended(keys::kF10);
  ASSERT_TRUE(cursor_at(pty, kName.row, kName.column)) << pty.dump();
  find(pty, "\u00e9", "\x90vora", true);
  pty.key(keys::kEsc);
  session.quit();
}

// A place stored with the sound key of its name before accented letters
// counted keeps it until it is saved again; then its sound entry follows.
TEST(EditPlaces, SavingAnOlderPlaceGivesItTheNewSoundKey) {
  Session session({{"Espa\xa4" "a", "", "1"}, {"Tokyo", "", "9"}}, {}, [](const std::string& dir) {
    {
      // As stored before: the n with a tilde passed over, ESPAA sounds ESP.
      PlaceDatabase db = open_database(directory_text(dir));
      PlaceRecord record{};
      ASSERT_EQ(pread(db.data_fd(), &record, sizeof record, 0), static_cast<ssize_t>(sizeof record));
      IndexEntry entry = place_key(record, IndexRole::sounds, 0);
      ASSERT_EQ(index_delete(entry, db.sounds()), 1);
      std::memcpy(record.sound_key, "ESP       ", kSoundKeyLength);
      ASSERT_EQ(pwrite(db.data_fd(), &record, sizeof record, 0), static_cast<ssize_t>(sizeof record));
      entry = place_key(record, IndexRole::sounds, 0);
      ASSERT_EQ(index_insert(entry, db.sounds()), 1);
    }
    // Checked before horalis starts: the check holds the database's lock.
    ASSERT_EQ(e2e::check_indexes(dir), "");
  });
  Pty& pty = *session.pty;
  // "Espana" sounds ESPN, which sorts after the stored ESP.
  open_scan(pty, '2');
  find(pty, "Espana", "Tokyo", true);
  pty.key(keys::kEsc);
  // Saved again under the same name.
  open_scan(pty, '3');
  find(pty, "espa", "Espa\xa4" "a");
  pty.extended(keys::kF9);
  open_scan(pty, '2');
  find(pty, "Espana", "Espa\xa4" "a", true);
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(e2e::field(session.records()[0].sound_key), "ESPN      ");
}

}  // namespace
