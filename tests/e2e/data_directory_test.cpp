// Choosing and opening the data directory: an existing database given on
// the command line or found in the current directory, and the dialog over
// the main menu that asks for a directory and may create a new database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::Options;
using e2e::Pty;

bool menu_shown(Pty& pty) {
  return pty.wait_text(24, 25, "Current GMT time..:") &&
         pty.wait_until([&] { return pty.cursor_row() == 14 && pty.cursor_column() == 46; });
}

// The three files of a database, byte for byte.
struct Snapshot {
  std::string data, names, sounds;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const std::string& dir, const char* data = "HL.DAT",
                  const char* names = "HL.IDX", const char* sounds = "HLSZ.IDX") {
  return {e2e::read_file(dir + "/" + data), e2e::read_file(dir + "/" + names),
          e2e::read_file(dir + "/" + sounds)};
}

// ---- An existing database opens without a dialog.

TEST(ExistingDatabase, OpensFromTheArgumentWithOrWithoutSlashAndFromTheCurrentDirectory) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Paris", "", "1"}, {"Tokyo", "", "9"}});
  const Snapshot before = snapshot(dir.path());
  Options with_slash{{dir.path() + "/"}};
  Options without_slash{{dir.path()}};
  Options in_cwd;
  in_cwd.cwd = dir.path();
  for (const Options& options : {with_slash, without_slash, in_cwd}) {
    Pty pty(e2e::horalis_path(), options);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    EXPECT_FALSE(pty.screen_contains("Horalis Directory:"));
    pty.type("8");
    EXPECT_EQ(pty.wait_exit(), 0);
    // Opened and closed again: the headers are written back unchanged.
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

TEST(ExistingDatabase, FileNamesAreMatchedWithoutRegardToCase) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Lima", "", "-5"}});
  ASSERT_EQ(rename(dir.file("HL.DAT").c_str(), dir.file("hl.dat").c_str()), 0);
  ASSERT_EQ(rename(dir.file("HL.IDX").c_str(), dir.file("Hl.idx").c_str()), 0);
  ASSERT_EQ(rename(dir.file("HLSZ.IDX").c_str(), dir.file("hlsz.IDX").c_str()), 0);
  const Snapshot before = snapshot(dir.path(), "hl.dat", "Hl.idx", "hlsz.IDX");
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(snapshot(dir.path(), "hl.dat", "Hl.idx", "hlsz.IDX"), before);
  // Nothing was created beside them under the canonical names.
  EXPECT_EQ(e2e::file_size(dir.file("HL.DAT")), -1);
  EXPECT_EQ(e2e::file_size(dir.file("HL.IDX")), -1);
}

// A data file whose index files are missing or cut short ends the program
// with the file fault on a restored terminal, and nothing on disk changes.
TEST(ExistingDatabase, MissingOrShortIndexFilesEndWithTheFileFault) {
  struct Case {
    const char* what;
    const char* report;
    void (*damage)(const e2e::TempDir&);
  };
  const Case cases[] = {
      {"both missing", "ERROR - CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0", [](const e2e::TempDir& d) {
         std::remove(d.file("HL.IDX").c_str());
         std::remove(d.file("HLSZ.IDX").c_str());
       }},
      {"sound index missing", "ERROR - CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0",
       [](const e2e::TempDir& d) { std::remove(d.file("HLSZ.IDX").c_str()); }},
      {"name index short", "ERROR WHILE READING FILE", [](const e2e::TempDir& d) {
         e2e::write_file(d.file("HL.IDX"), e2e::read_file(d.file("HL.IDX")).substr(0, 1000));
       }},
      {"sound index empty", "ERROR WHILE READING FILE", [](const e2e::TempDir& d) { e2e::write_file(d.file("HLSZ.IDX"), ""); }},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
    c.damage(dir);
    const long data_size = e2e::file_size(dir.file("HL.DAT"));
    const long names_size = e2e::file_size(dir.file("HL.IDX"));
    const long sounds_size = e2e::file_size(dir.file("HLSZ.IDX"));
    const std::string names = names_size < 0 ? "" : e2e::read_file(dir.file("HL.IDX"));
    Pty pty(e2e::horalis_path(), Options{{dir.path()}});
    EXPECT_EQ(pty.wait_exit(), 1) << c.what;
    const std::string& out = pty.output();
    const auto restored = out.rfind("\x1b[?1049l");
    const auto report = out.find("ERROR");
    ASSERT_NE(restored, std::string::npos) << c.what;
    ASSERT_NE(report, std::string::npos) << c.what;
    EXPECT_LT(restored, report) << c.what;
    EXPECT_TRUE(pty.wait_screen_contains(c.report)) << c.what << pty.dump();
    EXPECT_EQ(e2e::file_size(dir.file("HL.DAT")), data_size) << c.what;
    EXPECT_EQ(e2e::file_size(dir.file("HL.IDX")), names_size) << c.what;
    EXPECT_EQ(e2e::file_size(dir.file("HLSZ.IDX")), sounds_size) << c.what;
    if (names_size >= 0) {
      EXPECT_EQ(e2e::read_file(dir.file("HL.IDX")), names) << c.what;
    }
  }
}

}  // namespace
