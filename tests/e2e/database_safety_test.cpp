// One writer per database and the recovery after a crash, as a user meets
// them: two programs on one database (the second only reads), a database
// that cannot be written or opened, and the rebuild that horalis shows
// before its menu after a kill, a file fault or a partial record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/place_record.h"
#include "support/padded.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::padded;
using e2e::Pty;

// Every file of a directory, byte for byte.
std::map<std::string, std::string> files_of(const e2e::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    files[item.path().filename()] = e2e::read_file(item.path());
  return files;
}

std::vector<std::string> names_in(const e2e::TempDir& dir) {
  std::vector<std::string> names;
  for (const PlaceRecord& record : e2e::read_records(dir.path())) {
    std::string name(record.name, 40);
    names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
  }
  return names;
}

// horalis ended with status 1 and said text after giving the terminal
// back, without ever showing its menu.
void expect_refused(Pty& pty, const std::string& text) {
  ASSERT_EQ(pty.wait_exit(), 1) << pty.dump();
  const std::string& out = pty.output();
  const auto restored = out.rfind("\x1b[?1049l");
  const auto said = out.find(text);
  ASSERT_NE(said, std::string::npos) << out;
  ASSERT_NE(restored, std::string::npos);
  EXPECT_LT(restored, said) << "the terminal is given back first";
  EXPECT_EQ(out.find("Enter your choice"), std::string::npos) << "the menu was shown";
  EXPECT_EQ(out.find("Horalis Directory"), std::string::npos) << "the dialog was shown";
}

// Adds one place through the add screen and returns to the menu (F9).
void add_place(Pty& pty, const std::string& name) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("1");
  ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(9, 36, "A")) << pty.dump();
  pty.type(name);
  for (int i = 0; i < 3; ++i) pty.key(keys::kTab);
  pty.type("n");  // no daylight saving
  pty.extended(keys::kF9);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
}

void quit(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  ASSERT_EQ(pty.wait_exit(), 0);
}

// The notice of a rebuild at opening, left with a key.
void pass_recovery_notice(Pty& pty, const std::vector<std::string>& lines) {
  ASSERT_TRUE(pty.wait_screen_contains("Press any key to continue.")) << pty.dump();
  EXPECT_NE(pty.row(3).find("Rebuilding the indexes"), std::string::npos);
  for (const std::string& line : lines) EXPECT_TRUE(pty.screen_contains(line)) << line << "\n" << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
}

// Runs the child as a user who may read the test's files but not write
// them (root may write anything).
void as_another_user() {
  if (geteuid() == 0 && setuid(65534) != 0) _exit(125);
}

// ---- One writer

// A second horalis only reads beside the first, and says so on its menu.
TEST(OneWriter, ASecondHoralisOnlyReadsAndTheFirstLosesNothing) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
  Pty first(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(menu_shown(first)) << first.dump();
  Pty second(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(second.wait_row_contains(20, "Read-only: the database is open for changes in horalis, process " +
                                              std::to_string(first.pid()) + "."))
      << second.dump();
  add_place(first, "Lima");
  quit(second);
  quit(first);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Oslo", "Lima"}));
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

TEST(OneWriter, HorafixAgainstAHeldDatabaseChangesNothing) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  Pty horalis(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(menu_shown(horalis)) << horalis.dump();
  const auto before = files_of(dir);
  const std::string yes = "y\n";
  const e2e::RunResult refused = e2e::run_plain(e2e::horafix_path(), Options{{dir.path()}}, &yes);
  EXPECT_EQ(refused.out, "horafix: the database in " + dir.path() + "/ is in use by process " +
                             std::to_string(horalis.pid()) +
                             " (horalis); run horafix again once that program has ended, or with --wait to wait for "
                             "it.\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(files_of(dir) == before) << "files changed";
  add_place(horalis, "Quito");
  quit(horalis);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  EXPECT_EQ(names_in(dir).size(), 3u);
}

// horafix holds the lock while it asks its question, so horalis only reads
// until it is done, and reads the indexes it made after.
TEST(OneWriter, HoralisOnlyReadsWhileHorafixRuns) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
  Pty horafix(e2e::horafix_path(), Options{{dir.path()}});
  ASSERT_TRUE(horafix.wait_screen_contains("overwrite them?")) << horafix.dump();
  Pty reading(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(reading.wait_row_contains(20, "Read-only: the database is open for changes in horafix, process " +
                                               std::to_string(horafix.pid()) + "."))
      << reading.dump();
  horafix.type("y\r");
  ASSERT_TRUE(horafix.wait_screen_contains("Done.")) << horafix.dump();
  EXPECT_EQ(horafix.wait_exit(), 0);
  reading.type("4");
  ASSERT_TRUE(reading.wait_row_contains(24, "End of file reached.")) << reading.dump();
  EXPECT_EQ(reading.text(5, 4, 4), "Oslo");
  reading.key(keys::kEnter);
  quit(reading);
  Pty horalis(e2e::horalis_path(), Options{{dir.path()}});
  quit(horalis);
}

// ---- Databases that cannot be opened for changes

// A database that can be read but not written is not opened, and the
// dialog does not come: the message says what cannot be written.
TEST(OpenRefusals, ReadOnlyDatabaseEndsWithAClearMessage) {
  struct Case {
    const char* what;
    mode_t directory_mode, file_mode;
    std::string cannot;  // what cannot be written, after the directory
  };
  const Case cases[] = {
      {"files that cannot be written", 0755, 0444, "HL.DAT"},
      {"a directory that cannot be written", 0555, 0666, ""},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
    std::filesystem::remove(dir.file("HL.LCK"));  // a database from elsewhere
    for (const char* name : {"HL.DAT", "HL.IDX", "HLSZ.IDX"}) chmod(dir.file(name).c_str(), c.file_mode);
    chmod(dir.path().c_str(), c.directory_mode);
    const auto before = files_of(dir);
    Options options{{dir.path()}};
    options.in_child = as_another_user;
    Pty pty(e2e::horalis_path(), options);
    expect_refused(pty, "horalis: the database in " + dir.path() + "/ is read-only: " + dir.path() + "/" +
                            c.cannot + " cannot be written (Permission denied).");
    EXPECT_NE(pty.output().find("horalis changes the database it opens: it needs write permission there."),
              std::string::npos)
        << c.what;
    chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(files_of(dir) == before) << c.what;
  }
}

// Any other failure names the file and says why in words.
TEST(OpenRefusals, OtherFailuresNameTheFileAndTheReason) {
  struct Case {
    const char* what;
    std::function<void(const e2e::TempDir&)> prepare;
    std::string message;  // DIR stands for the directory
    bool other_user;
  };
  const Case cases[] = {
      {"data file that is a directory",
       [](const e2e::TempDir& d) { std::filesystem::create_directory(d.file("HL.DAT")); },
       "horalis: DIR/HL.DAT is not a regular file.", false},
      {"data file that may not be read",
       [](const e2e::TempDir& d) {
         e2e::make_database(d.path(), {{"Oslo"}});
         chmod(d.path().c_str(), 0755);
         chmod(d.file("HL.DAT").c_str(), 0);
       },
       "horalis: DIR/HL.DAT cannot be opened: Permission denied.", true},
      {"lock file that is a directory",
       [](const e2e::TempDir& d) {
         e2e::make_database(d.path(), {{"Oslo"}});
         std::filesystem::remove(d.file("HL.LCK"));
         std::filesystem::create_directory(d.file("HL.LCK"));
       },
       "horalis: DIR/HL.LCK is not a regular file.", false},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    c.prepare(dir);
    Options options{{dir.path()}};
    if (c.other_user) options.in_child = as_another_user;
    Pty pty(e2e::horalis_path(), options);
    std::string message = c.message;
    message.replace(message.find("DIR"), 3, dir.path());
    expect_refused(pty, message);
  }
}

// ---- Recovery

// kill -9 after a save: the save was on disk, and the next start rebuilds
// both indexes before the menu, says so, and finds the place.
TEST(Recovery, KilledAfterASaveTheNextStartRebuildsAndFindsIt) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
  {
    Pty pty(e2e::horalis_path(), Options{{dir.path()}});
    add_place(pty, "Quito");
    pty.send_signal(SIGKILL);
    EXPECT_EQ(pty.wait_exit(), 128 + SIGKILL);
  }
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  pass_recovery_notice(pty, {"The database was not closed in order: its indexes were rebuilt.",
                             "2 places are in both indexes."});
  EXPECT_NE(pty.output().find("Rebuilding the indexes after an unclean shutdown..."), std::string::npos);
  quit(pty);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Oslo", "Quito"}));
  // Closed in order this time: the next start goes straight to the menu.
  Pty again(e2e::horalis_path(), Options{{dir.path()}});
  quit(again);
  EXPECT_EQ(again.output().find("Rebuilding"), std::string::npos);
}

// SIGTERM and SIGHUP close the database in order (no rebuild next time); a
// file fault leaves the index files unclosed, and the next start rebuilds.
TEST(Recovery, OnlyAnOrderlyEndSparesTheRebuild) {
  std::vector<e2e::Place> places;
  for (int n = 0; n < 300; ++n) places.push_back({"Place " + std::to_string(1000 + n * 37 % 300)});
  for (int signal_number : {SIGTERM, SIGHUP}) {
    e2e::TempDir dir;
    e2e::make_database(dir.path(), places);
    Pty pty(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    pty.send_signal(signal_number);
    EXPECT_EQ(pty.wait_exit(), 128 + signal_number);
    EXPECT_EQ(e2e::lock_state_line(dir.path()), "closed\n") << signal_number;
  }
  e2e::TempDir dir;
  e2e::make_database(dir.path(), places);
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  // The name index loses its nodes behind the program's back: the Master
  // Clock's walk of every place meets the damage and ends on a file fault.
  ASSERT_EQ(truncate(dir.file("HL.IDX").c_str(), 1030), 0);
  pty.type("6");
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_NE(pty.output().find("ERROR WHILE READING FILE"), std::string::npos);
  {
    // A hang-up while the notice of the rebuild waits ends in order too.
    Pty again(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(again.wait_screen_contains("300 places are in both indexes.")) << again.dump();
    again.send_signal(SIGHUP);
    EXPECT_EQ(again.wait_exit(), 128 + SIGHUP);
  }
  EXPECT_EQ(e2e::lock_state_line(dir.path()), "closed\n");
  Pty again(e2e::horalis_path(), Options{{dir.path()}});
  quit(again);
  EXPECT_EQ(again.output().find("Rebuilding"), std::string::npos);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

// A data file with a partial record at its end: set aside and never
// indexed, new places land on the record grid, and horafix afterwards finds
// every place.
TEST(Recovery, PartialRecordThenAddsThenHorafixFindsEveryPlace) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  const std::string tail(45, 'x');
  e2e::write_file(dir.file("HL.DAT"), e2e::read_file(dir.file("HL.DAT")) + tail);
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  pass_recovery_notice(pty, {"HL.DAT did not end on a whole record: the indexes were rebuilt.",
                             "2 places are in both indexes.", "HL.DAT ended in a partial record: its last 45 bytes,"});
  add_place(pty, "Quito");
  add_place(pty, "Accra");
  quit(pty);
  EXPECT_EQ(e2e::read_file(dir.file("HL.DAT.partial-182")), tail);
  const std::string yes = "y\n";
  const e2e::RunResult fixed = e2e::run_plain(e2e::horafix_path(), Options{{dir.path()}}, &yes);
  EXPECT_EQ(fixed.status, 0) << fixed.out;
  EXPECT_NE(fixed.out.find("Done.\n"), std::string::npos);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Oslo", "Lima", "Quito", "Accra"}));
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

// Places of one name after a crash: the recovery renames the later ones and
// says so, so that the database opens whole.
TEST(Recovery, LaterPlacesOfOneNameAreRenamedOnTheScreen) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  const PlaceRecord again = e2e::make_record({"OSLO", "", "2"});
  e2e::write_file(dir.file("HL.DAT"), e2e::read_file(dir.file("HL.DAT")) +
                                          std::string(reinterpret_cast<const char*>(&again), sizeof again));
  e2e::write_file(dir.file("HL.LCK"), "open 1 horalis\n");
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  pass_recovery_notice(pty, {"The place at position 182, \"OSLO\", is now \"OSLO (2)\": its name was that of",
                             "the place at position 0, \"Oslo\"."});
  quit(pty);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Oslo", "Lima", "OSLO (2)"}));
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
}

}  // namespace
