// Deleting a place on the edit screen (F7), through the real program in a
// pseudo-terminal: the question and its default, the place gone from every
// screen and both indexes, its zone link dropped, horafix not bringing it
// back, and its slot taken by the next place added.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/database.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::cursor_at;
using e2e::menu_shown;
using e2e::padded;
using e2e::Place;
using e2e::Pty;

const std::vector<Place> kWorld = {
    {"Tokyo", "", "9"}, {"Paris", "", "1"}, {"Berlin", "", "1"}, {"Perth", "", "8"},
};
constexpr int kParisPosition = 91;
constexpr int kNameRow = 5, kNameColumn = 16;

class Session {
 public:
  explicit Session(const std::vector<Place>& places) {
    e2e::make_database(dir.path(), places);
    e2e::link_places(dir.path(), {{"Paris", "Europe/Paris"}, {"Perth", "Australia/Perth"}});
    start();
  }
  void start() { pty = std::make_unique<Pty>(e2e::horalis_path(), e2e::Options{{dir.path()}}); }
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  std::string files() {
    return e2e::read_file(dir.file("HL.DAT")) + e2e::read_file(dir.file("HL.IDX")) +
           e2e::read_file(dir.file("HLSZ.IDX")) + e2e::read_file(dir.file(kZoneLinkFileName));
  }

  e2e::TempDir dir;
  std::unique_ptr<Pty> pty;
};

// Opens the edit screen and finds a place by name.
void edit(Pty& pty, const std::string& typed, const std::string& expected) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("3");
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  pty.type(typed);
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(kNameRow, kNameColumn, padded(expected, 40))) << pty.dump();
  ASSERT_TRUE(pty.wait_row_contains(18, "F4=Australia")) << pty.dump();
}

// F7 and the question, the cursor on its answer.
void ask_delete(Pty& pty) {
  pty.extended(keys::kF7);
  ASSERT_TRUE(pty.wait_text(20, 22, "Delete this place from the file?")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, 20, 57)) << pty.dump();
}

TEST(DeletePlace, QuestionInItsBoxDefaultsToNoAndEveryNoKeepsThePlace) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  const std::string before = session.files();
  edit(pty, "paris", "Paris");
  const std::string hint = "F7=Delete  F8=Save/Edit Next  F9=Save/Return";
  ASSERT_TRUE(pty.wait_row_contains(15, hint)) << pty.dump();
  EXPECT_EQ(pty.cell(15, static_cast<int>(pty.row(15).find(hint)) + 1).fg, 14);
  ask_delete(pty);
  EXPECT_EQ(pty.text(20, 57, 1), "N");
  EXPECT_EQ(pty.cell(19, 20).ch, 0xC9);  // double line, white on red
  EXPECT_EQ(pty.cell(21, 59).ch, 0xBC);
  EXPECT_EQ(pty.cell(20, 22).fg, 15);
  EXPECT_EQ(pty.cell(20, 22).bg, 4);
  EXPECT_EQ(pty.cell(20, 57).bg, 0);
  // Enter on the default, Esc, and "n" typed: each keeps the place, and
  // the box gives the screen back.
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains("Delete this place"); })) << pty.dump();
  EXPECT_EQ(pty.text(20, 20, 40), padded("", 40));
  ask_delete(pty);
  pty.key(keys::kEsc);
  ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains("Delete this place"); })) << pty.dump();
  ask_delete(pty);
  pty.type("n");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains("Delete this place"); })) << pty.dump();
  // Still the form of Paris, editing as before.
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(session.files(), before);
}

TEST(DeletePlace, DeletedPlaceLeavesEveryScreenAndItsSlotIsTakenByTheNextAdd) {
  Session session(kWorld);
  Pty& pty = *session.pty;
  edit(pty, "paris", "Paris");
  // A change typed before F7 is not saved: the place as stored is deleted.
  pty.key(keys::kTab);
  pty.type("PAR");
  ask_delete(pty);
  pty.type("y");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_row_contains(23, "Place deleted.  Press Any Key.")) << pty.dump();
  pty.key(keys::kEnter);
  // Another search: by name the next place, by sound not Paris either.
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  pty.type("paris");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(kNameRow, kNameColumn, padded("Perth", 40))) << pty.dump();
  pty.extended(keys::kF10);
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  // PARIS sounds PRS: the first sound key at or after it is Tokyo's.
  pty.type("paris");
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_text(kNameRow, kNameColumn, padded("Tokyo", 40))) << pty.dump();
  pty.key(keys::kEsc);
  // The list and the Master Clock show the others, not Paris.
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("4");
  ASSERT_TRUE(pty.wait_screen_contains("Tokyo")) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("Perth"));
  EXPECT_FALSE(pty.screen_contains("Paris"));
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("6");
  ASSERT_TRUE(pty.wait_screen_contains("Showing screen A")) << pty.dump();
  ASSERT_TRUE(pty.wait_screen_contains("Tokyo")) << pty.dump();
  EXPECT_TRUE(pty.screen_contains("Berlin"));
  EXPECT_FALSE(pty.screen_contains("Paris"));
  // Esc once the clock runs: its line changes with the next second.
  ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
  pty.key(keys::kEsc);
  session.quit();

  // In place, named by its position; the link of Paris gone, Perth's kept.
  std::vector<PlaceRecord> records = e2e::read_records(session.dir.path());
  ASSERT_EQ(records.size(), kWorld.size());
  EXPECT_EQ(e2e::field(records[1].name), padded("\x01" + std::to_string(kParisPosition), 40));
  EXPECT_EQ(e2e::field(records[1].short_name), "Paris     ");
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(session.dir.path(), error)) << error;
  ASSERT_EQ(links.links().size(), 1u);
  EXPECT_EQ(links.links()[0].zone, "Australia/Perth");

  // horafix rebuilds without it.
  const std::string yes = "Y\n";
  const e2e::RunResult fix = e2e::run_plain(e2e::horafix_path(), e2e::Options{{session.dir.path()}}, &yes);
  ASSERT_EQ(fix.status, 0) << fix.out << fix.err;
  EXPECT_EQ(e2e::check_indexes(session.dir.path()), "");

  // The next place added takes the slot; the file does not grow.
  session.start();
  Pty& again = *session.pty;
  ASSERT_TRUE(menu_shown(again)) << again.dump();
  again.type("1");
  ASSERT_TRUE(again.wait_text(9, 36, "A")) << again.dump();
  ASSERT_TRUE(cursor_at(again, kNameRow, kNameColumn)) << again.dump();
  again.type("Paris");
  again.key(keys::kTab);
  again.key(keys::kTab);
  again.key(keys::kTab);
  again.type("n");
  again.extended(keys::kF9);
  session.quit();
  records = e2e::read_records(session.dir.path());
  ASSERT_EQ(records.size(), kWorld.size());
  EXPECT_EQ(e2e::field(records[1].name), padded("Paris", 40));
  ASSERT_TRUE(links.load(session.dir.path(), error)) << error;
  EXPECT_EQ(links.links().size(), 1u) << "the new Paris is not linked";
}

}  // namespace
