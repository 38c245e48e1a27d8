// Two windows at once, as a user meets them: a horalis opened beside
// another that changes the database is read-only and says why, follows
// each save of the other on its Master Clock (screen names too), scan and
// list within a second, prints, and refuses every change; horadump dumps
// beside a writer, each dump whole; and writers stay one, or wait with
// --wait. (A writer killed in the middle of a save with a reader open:
// faults/killed_writer_test.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keys.h"
#include "store/screen_names.h"
#include "support/padded.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::cursor_at;
using e2e::menu_shown;
using e2e::Options;
using e2e::padded;
using e2e::Pty;

// A save in the writer shows in the reader within this time.
constexpr int kFollowMs = 1000;
constexpr int kNameRow = 5, kNameColumn = 16, kGmtRow = 7;

std::string read_only_notice(pid_t writer) {
  return "Read-only: the database is open for changes in horalis, process " + std::to_string(writer) + ".";
}

std::string files_of(const e2e::TempDir& dir) {
  return e2e::read_file(dir.file("HL.DAT")) + e2e::read_file(dir.file("HL.IDX")) +
         e2e::read_file(dir.file("HLSZ.IDX"));
}

std::string horadump_path() { return HORADUMP_BIN_PATH; }
std::string horaload_path() { return HORALOAD_BIN_PATH; }

// Typed into a form field: a place's field is overwritten from its start.
void add_place(Pty& pty, const std::string& name, const std::string& gmt) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("1");
  ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  pty.type(name);
  pty.key(keys::kTab);
  pty.key(keys::kTab);
  pty.type(gmt);
  pty.key(keys::kTab);
  pty.type("n");
  pty.extended(keys::kF9);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
}

// Opens the edit screen on the place typed.
void edit(Pty& pty, const std::string& name) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("3");
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kNameRow, kNameColumn)) << pty.dump();
  pty.type(name);
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(kNameRow, kNameColumn, padded(name, 40))) << pty.dump();
  ASSERT_TRUE(pty.wait_row_contains(18, "F4=Australia")) << pty.dump();
}

// The field tabs fields after the name typed over, saved with F9.
void edit_field(Pty& pty, const std::string& name, int tabs, const std::string& text) {
  edit(pty, name);
  for (int i = 0; i < tabs; ++i) pty.key(keys::kTab);
  pty.type(text);
  pty.extended(keys::kF9);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
}

void delete_place(Pty& pty, const std::string& name) {
  edit(pty, name);
  pty.extended(keys::kF7);
  ASSERT_TRUE(pty.wait_text(20, 22, "Delete this place from the file?")) << pty.dump();
  pty.type("y");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_row_contains(23, "Place deleted.  Press Any Key.")) << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
  pty.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
}

void quit(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  ASSERT_EQ(pty.wait_exit(), 0) << pty.dump();
}

// The Master Clock's screen character c, shown and waiting for keys.
void open_master_clock(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("6");
  ASSERT_TRUE(pty.wait_row_contains(24, "Showing screen A.")) << pty.dump();
  ASSERT_TRUE(e2e::clock_line_moves(pty)) << pty.dump();
}

class TwoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
    writer = std::make_unique<Pty>(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(menu_shown(*writer)) << writer->dump();
    reader = std::make_unique<Pty>(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
  }
  void TearDown() override {
    for (Pty* pty : {reader.get(), writer.get()})
      if (pty != nullptr && pty->running()) quit(*pty);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  e2e::TempDir dir;
  std::unique_ptr<Pty> writer, reader;
};

// The reader says on its menu why it is read-only; its Master Clock shows
// a place added, edited and deleted in the writer within a second of each
// save, and so does a scan of a place that the writer edits and deletes.
TEST_F(TwoWindows, TheReaderFollowsEachSaveOfTheWriter) {
  ASSERT_TRUE(reader->wait_row_contains(20, read_only_notice(writer->pid()))) << reader->dump();
  EXPECT_FALSE(writer->row(20).find("Read-only") != std::string::npos);
  EXPECT_EQ(reader->cell(20, static_cast<int>(reader->row(20).find("Read-only")) + 1).fg, 14);

  open_master_clock(*reader);
  ASSERT_TRUE(reader->screen_contains("Lima")) << reader->dump();
  add_place(*writer, "Quito", "-5");
  EXPECT_TRUE(reader->wait_screen_contains("Quito", kFollowMs)) << reader->dump();
  edit_field(*writer, "Quito", 1, "Kitou");
  EXPECT_TRUE(reader->wait_screen_contains("Kitou", kFollowMs)) << reader->dump();
  delete_place(*writer, "Quito");
  EXPECT_TRUE(reader->wait_until([&] { return !reader->screen_contains("Kitou"); }, kFollowMs)) << reader->dump();
  EXPECT_TRUE(reader->screen_contains("Oslo"));
  // A screen named (the names file beside the database replaced whole).
  ScreenNames names;
  ASSERT_TRUE(names.set_name('A', "Andes and Nordics"));
  std::string error;
  ASSERT_TRUE(names.save(dir.path(), error)) << error;
  EXPECT_TRUE(reader->wait_row_contains(24, "Screen A: Andes and Nordics", kFollowMs)) << reader->dump();
  reader->key(keys::kEsc);

  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
  reader->type("2");
  ASSERT_TRUE(cursor_at(*reader, kNameRow, kNameColumn)) << reader->dump();
  reader->type("lima");
  reader->key(keys::kEnter);
  ASSERT_TRUE(reader->wait_text(kGmtRow, kNameColumn, "-5     ")) << reader->dump();
  ASSERT_TRUE(reader->wait_row_contains(15, "F8=View Next")) << reader->dump();
  EXPECT_TRUE(reader->wait_row_contains(9, "Andes and Nordics")) << reader->dump();
  ASSERT_TRUE(names.set_name('A', "Americas"));
  ASSERT_TRUE(names.save(dir.path(), error)) << error;
  EXPECT_TRUE(reader->wait_row_contains(9, "Americas", kFollowMs)) << reader->dump();
  edit_field(*writer, "Lima", 2, "-4");
  EXPECT_TRUE(reader->wait_text(kGmtRow, kNameColumn, "-4     ", kFollowMs)) << reader->dump();
  EXPECT_EQ(reader->text(kNameRow, kNameColumn, 40), padded("Lima", 40));
  delete_place(*writer, "Lima");
  EXPECT_TRUE(reader->wait_text(kNameRow, kNameColumn, padded("Oslo", 40), kFollowMs)) << reader->dump();
  EXPECT_TRUE(reader->wait_row_contains(22, "The place shown was deleted in another window.")) << reader->dump();
  // Browsing goes on from there: Oslo is the last place.
  reader->extended(keys::kF8);
  EXPECT_TRUE(reader->wait_row_contains(23, "No more records on file.")) << reader->dump();
  reader->key(keys::kEnter);
  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
}

// The list shows its page again when the writer saves.
TEST_F(TwoWindows, TheReadersListFollows) {
  reader->type("4");
  ASSERT_TRUE(reader->wait_row_contains(24, "End of file reached.  Press Any Key.")) << reader->dump();
  EXPECT_EQ(reader->text(5, 4, 4), "Lima");
  add_place(*writer, "Accra", "0");
  EXPECT_TRUE(reader->wait_text(5, 4, "Accra", kFollowMs)) << reader->dump();
  EXPECT_EQ(reader->text(6, 4, 4), "Lima");
  EXPECT_EQ(reader->text(7, 4, 4), "Oslo");
  EXPECT_TRUE(reader->wait_row_contains(24, "End of file reached.  Press Any Key.")) << reader->dump();
  reader->key(keys::kEnter);
  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
}

// Add, edit and delete in the reader are refused with the sentence of its
// menu, and nothing on disk changes; what was typed stays in the form.
TEST_F(TwoWindows, TheReaderRefusesEveryChange) {
  const std::string before = files_of(dir);
  const std::string refusal = read_only_notice(writer->pid());
  reader->type("1");
  ASSERT_TRUE(cursor_at(*reader, kNameRow, kNameColumn)) << reader->dump();
  reader->type("Quito");
  reader->extended(keys::kF9);
  ASSERT_TRUE(reader->wait_until([&] { return reader->words(22, 23).find(refusal) != std::string::npos; }))
      << reader->dump();
  reader->key(keys::kEnter);
  ASSERT_TRUE(cursor_at(*reader, kNameRow, kNameColumn)) << reader->dump();
  EXPECT_EQ(reader->text(kNameRow, kNameColumn, 40), padded("Quito", 40));
  reader->key(keys::kEsc);

  edit(*reader, "Lima");
  reader->key(keys::kTab);
  reader->key(keys::kTab);
  reader->type("-3");
  reader->extended(keys::kF9);
  ASSERT_TRUE(reader->wait_until([&] { return reader->words(22, 23).find(refusal) != std::string::npos; }))
      << reader->dump();
  reader->key(keys::kEnter);
  reader->extended(keys::kF7);
  ASSERT_TRUE(reader->wait_until([&] { return reader->words(22, 23).find(refusal) != std::string::npos; }))
      << reader->dump();
  EXPECT_FALSE(reader->screen_contains("Delete this place"));
  reader->key(keys::kEnter);
  reader->key(keys::kEsc);
  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
  EXPECT_EQ(files_of(dir), before);
}

// The reader's Master Clock renames no screen (F3, F2) and its planner sets
// no working hours (F8): each says why, and no file beside the database is
// written.
TEST_F(TwoWindows, TheReadersMasterClockSetsNothing) {
  const std::string refused = "Read-only: the database is open for changes in horalis, process";
  open_master_clock(*reader);
  reader->extended(keys::kF3);
  ASSERT_TRUE(reader->wait_row_contains(24, "Master Clock screens and their places")) << reader->dump();
  reader->extended(keys::kF2);
  ASSERT_TRUE(reader->wait_until([&] { return reader->words(20, 23).find(refused) != std::string::npos; }))
      << reader->dump();
  reader->key(keys::kEnter);
  reader->key(keys::kEsc);
  ASSERT_TRUE(reader->wait_row_contains(24, "Showing screen A.")) << reader->dump();
  // The screen is built again, throwing away keys typed meanwhile: F6 once
  // the clock line has moved on.
  ASSERT_TRUE(e2e::clock_line_moves(*reader)) << reader->dump();
  reader->extended(keys::kF6);
  ASSERT_TRUE(reader->wait_screen_contains("F8=Working hours start")) << reader->dump();
  reader->extended(keys::kF8);
  ASSERT_TRUE(reader->wait_until([&] { return reader->words(1, 25).find(refused) != std::string::npos; }))
      << reader->dump();
  EXPECT_FALSE(reader->screen_contains("Working hours start at"));
  reader->key(keys::kEsc);
  ASSERT_TRUE(reader->wait_row_contains(24, "Showing screen A.")) << reader->dump();
  reader->key(keys::kEsc);
  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
  EXPECT_FALSE(std::filesystem::exists(dir.file("HLSCREEN.NAM")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("HLHOURS.CFG")));
}

// Once the writer has ended, the reader's next add makes it the writer,
// and a horalis started then only reads beside it.
TEST_F(TwoWindows, TheReaderBecomesTheWriterAtItsNextChange) {
  quit(*writer);
  add_place(*reader, "Quito", "-5");
  ASSERT_TRUE(menu_shown(*reader)) << reader->dump();
  EXPECT_EQ(reader->row(20).find("Read-only"), std::string::npos) << reader->dump();
  Pty third(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(third.wait_row_contains(20, read_only_notice(reader->pid()))) << third.dump();
  quit(third);
  quit(*reader);
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(e2e::field(records[2].name), padded("Quito", 40));
}

// ---- Writers stay one

// horafix and horaload are refused beside a writer, as a second horalis's
// changes are; with --wait they say once whom they wait for, and go on
// when it ends.
TEST_F(TwoWindows, OtherWritersAreRefusedOrWait) {
  const std::string in_use = "the database in " + dir.path() + "/ is in use by process " +
                             std::to_string(writer->pid()) + " (horalis)";
  const std::string yes = "y\n";
  const e2e::RunResult fix = e2e::run_plain(e2e::horafix_path(), Options{{dir.path()}}, &yes);
  EXPECT_EQ(fix.status, 1);
  EXPECT_EQ(fix.out, "horafix: " + in_use + "; run horafix again once that program has ended, or with --wait to wait for it.\n");
  const e2e::RunResult load = e2e::run_plain(horaload_path(), Options{{"--zones", dir.path()}});
  EXPECT_EQ(load.status, 1);
  EXPECT_NE(load.err.find(in_use), std::string::npos) << load.err;

  Pty waiting(e2e::horafix_path(), Options{{"--wait", dir.path()}});
  ASSERT_TRUE(waiting.wait_until([&] {
    return waiting.output().find("horafix: " + in_use + "; waiting for it to end.") != std::string::npos;
  })) << waiting.output();
  e2e::write_file(dir.file("load.csv"),
                  "Name,Short Name,GMT Adjust,DST Applies,DST Start,DST End,Master Clock Screen,Time Zone Link\r\n"
                  "Accra,,0,N,,,A,\r\n");
  Pty loading(horaload_path(), Options{{"--wait", dir.path(), dir.file("load.csv")}});
  ASSERT_TRUE(loading.wait_until([&] {
    return loading.output().find("horaload: " + in_use + "; waiting for it to end.") != std::string::npos;
  })) << loading.output();
  // Whichever takes the lock first, the other waits on for it.
  quit(*writer);
  ASSERT_TRUE(waiting.wait_screen_contains("overwrite them?")) << waiting.dump();
  waiting.type("y\r");
  EXPECT_EQ(waiting.wait_exit(), 0) << waiting.dump();
  EXPECT_NE(waiting.output().find("Done."), std::string::npos);
  EXPECT_EQ(loading.wait_exit(), 0) << loading.dump();
  // Said once, however long each waited.
  for (const Pty* tool : {&waiting, &loading}) {
    const std::string& out = tool->output();
    EXPECT_EQ(out.find("waiting for it to end"), out.rfind("waiting for it to end")) << out;
  }
  // The reader read the indexes horafix made, and the place horaload added.
  reader->type("4");
  ASSERT_TRUE(reader->wait_row_contains(24, "End of file reached.")) << reader->dump();
  EXPECT_EQ(reader->text(5, 4, 5), "Accra");
  EXPECT_EQ(reader->text(6, 4, 4), "Lima");
  reader->key(keys::kEnter);
}

// A read-only horalis prints the places, and changes nothing.
TEST_F(TwoWindows, TheReaderPrints) {
  const std::string before = files_of(dir);
  Options options{{dir.path()}};
  options.env = {{"HORALIS_PRINTER", dir.file("out.prn")}};
  Pty printing(e2e::horalis_path(), options);
  ASSERT_TRUE(printing.wait_row_contains(20, read_only_notice(writer->pid()))) << printing.dump();
  printing.type("5");
  ASSERT_TRUE(printing.wait_row_contains(13, "Press ESC to abort printing")) << printing.dump();
  printing.extended(keys::kF1);
  ASSERT_TRUE(printing.wait_row_contains(12, "Press F1 for normal print, F2 to print CR/LF")) << printing.dump();
  printing.extended(keys::kF1);
  ASSERT_TRUE(printing.wait_row_contains(15, "2 entries printed.  Press Any Key.")) << printing.dump();
  printing.key(keys::kEnter);
  quit(printing);
  const std::string printed = e2e::read_file(dir.file("out.prn"));
  EXPECT_LT(printed.find(padded("Lima", 40)), printed.find(padded("Oslo", 40))) << printed;
  EXPECT_NE(printed.find("2 entries printed.\n\f"), std::string::npos) << printed;
  EXPECT_EQ(files_of(dir), before);
}

// ---- horadump beside a writer

// The places as horadump writes them: the names of its rows.
std::vector<std::string> dumped_names(const std::string& csv) {
  std::vector<std::string> names;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(',')));
  return names;
}

TEST(Horadump, DumpsBesideAWriterEachDumpWhole) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  {
    Pty horalis(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(menu_shown(horalis)) << horalis.dump();
    const e2e::RunResult dump = e2e::run_plain(horadump_path(), Options{{dir.path()}});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dumped_names(dump.out), (std::vector<std::string>{"Lima", "Oslo"}));
    quit(horalis);
  }
  // 1,000 places in one load, while horadump dumps again and again: each
  // dump holds the places before it or all of them after it.
  std::string csv = "Name,Short Name,GMT Adjust,DST Applies,DST Start,DST End,Master Clock Screen,Time Zone Link\r\n";
  for (int n = 0; n < 1000; ++n) csv += "Town " + std::to_string(10000 + n * 7919 % 90000) + ",,1,N,,,B,\r\n";
  e2e::write_file(dir.file("load.csv"), csv);
  std::atomic<bool> loading = true;
  std::map<std::size_t, int> sizes;
  std::thread dumping([&] {
    while (loading) {
      const e2e::RunResult dump = e2e::run_plain(horadump_path(), Options{{dir.path()}});
      EXPECT_EQ(dump.status, 0) << dump.err;
      const std::vector<std::string> names = dumped_names(dump.out);
      ++sizes[names.size()];
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    }
  });
  // The dumps are under way before the load begins.
  while (sizes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const e2e::RunResult load = e2e::run_plain(horaload_path(), Options{{dir.path(), dir.file("load.csv")}});
  loading = false;
  dumping.join();
  EXPECT_EQ(load.status, 0) << load.err;
  for (const auto& [size, count] : sizes) EXPECT_TRUE(size == 2 || size == 1002) << size << " places in " << count << " dumps";
  const e2e::RunResult last = e2e::run_plain(horadump_path(), Options{{dir.path()}});
  EXPECT_EQ(dumped_names(last.out).size(), 1002u);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

}  // namespace
