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

using e2e::menu_shown;

using e2e::Options;
using e2e::Pty;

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

// ---- The dialog.

// The label is written from column 7 and the field from column 24, so the
// field covers the label's colon.
bool dialog_shown(Pty& pty) {
  return pty.wait_text(9, 7, "Horalis Directory") &&
         pty.wait_until([&] { return pty.cursor_row() == 9 && pty.cursor_column() == 24; });
}

// The dialog shown again with the text typed before, the cursor after it.
bool dialog_shown_with(Pty& pty, const std::string& text) {
  const int column = 24 + static_cast<int>(text.size());
  return pty.wait_text(9, 7, "Horalis Directory") && pty.wait_text(9, 24, e2e::padded(text, 50)) &&
         pty.wait_until([&] { return pty.cursor_row() == 9 && pty.cursor_column() == column; });
}

// The directory field's 50 cells.
std::string field_text(Pty& pty) { return pty.text(9, 24, 50); }
// The directory field as shown: 50 wide.
std::string padded(const std::string& text) { return e2e::padded(text, 50); }

void enter_directory(Pty& pty, const std::string& directory) {
  pty.type(directory);
  pty.key(keys::kEnter);
}

bool create_question_shown(Pty& pty) {
  return pty.wait_text(7, 22, "Data file does not exist.  Create?") &&
         pty.wait_until([&] { return pty.cursor_row() == 7 && pty.cursor_column() == 57; });
}

// A dialog run in an empty current directory with no argument.
Options in_empty_directory(const e2e::TempDir& dir) {
  Options options;
  options.cwd = dir.path();
  return options;
}

TEST(Dialog, ComesOverTheMenuWithoutADataFile) {
  e2e::TempDir cwd;
  Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(pty)) << pty.dump();
  // The menu stands behind the box.
  EXPECT_EQ(pty.text(5, 27, 22), "1. Add New Place Entry");
  EXPECT_EQ(pty.text(24, 25, 19), "Current GMT time..:");
  EXPECT_EQ(pty.cell(8, 5).ch, 0xC9);   // double line
  EXPECT_EQ(pty.cell(10, 75).ch, 0xBC);
  EXPECT_EQ(pty.cell(9, 5).ch, 0xBA);
  for (auto [row, column] : {std::pair{8, 5}, std::pair{9, 7}, std::pair{9, 20}}) {
    EXPECT_EQ(pty.cell(row, column).fg, 15);
    EXPECT_EQ(pty.cell(row, column).bg, 3);
  }
  EXPECT_EQ(pty.cell(11, 40).fg, 8);    // shadow
  EXPECT_EQ(pty.cell(11, 40).bg, 0);
  EXPECT_EQ(field_text(pty), padded(""));
  EXPECT_EQ(pty.cell(9, 24).fg, 7);
  EXPECT_EQ(pty.cell(9, 24).bg, 0);
  EXPECT_EQ(pty.cell(9, 73).bg, 0);
  EXPECT_EQ(pty.cell(9, 74).bg, 3);
}

TEST(Dialog, ArgumentWithoutDataFileIsOfferedInTheField) {
  e2e::TempDir dir;
  Pty pty(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(pty.wait_text(9, 7, "Horalis Directory")) << pty.dump();
  ASSERT_TRUE(e2e::cursor_at(pty, 9, 24 + static_cast<int>(dir.path().size()))) << pty.dump();
  EXPECT_EQ(field_text(pty), padded(dir.path()));
  pty.key(keys::kEnter);
  ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(e2e::file_size(dir.file("HL.DAT")), 0);
}

// The field takes a path as typed: spaces inside it, a leading "~" for the
// home directory, and more characters than the field is wide, which
// scroll within it. Each opens the database there.
TEST(Dialog, PathsAsTyped) {
  e2e::TempDir cwd, home;
  const std::string spaced = home.path() + "/my clocks";
  // 70 characters: the temporary folder's path and a long name.
  const std::string long_path =
      home.path() + "/" + std::string(69 - home.path().size(), 'd');
  ASSERT_EQ(long_path.size(), 70u);
  for (const std::string& dir : {spaced, long_path}) {
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    e2e::make_database(dir, {{"Paris", "", "1"}});
  }
  struct Case {
    std::string typed;
    std::string shown;  // the field after typing, 50 cells
    int cursor_column;
  };
  const Case cases[] = {
      {spaced, padded(spaced), 24 + static_cast<int>(spaced.size())},
      {"~/my clocks", padded("~/my clocks"), 35},
      // The last 49 characters and the cursor's cell after them.
      {long_path, padded(long_path.substr(70 - 49)), 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Options options = in_empty_directory(cwd);
    options.env = {{"HOME", home.path()}};
    Pty pty(e2e::horalis_path(), options);
    ASSERT_TRUE(dialog_shown(pty)) << pty.dump();
    pty.type(c.typed);
    ASSERT_TRUE(pty.wait_text(9, 24, c.shown)) << pty.dump();
    ASSERT_TRUE(e2e::cursor_at(pty, 9, c.cursor_column)) << pty.dump();
    // The box's frame and label around the field are left as they were.
    EXPECT_EQ(pty.text(9, 7, 17), "Horalis Directory");
    EXPECT_EQ(pty.cell(9, 75).ch, 0xBA);
    pty.extended(keys::kHome);
    ASSERT_TRUE(pty.wait_text(9, 24, padded(c.typed.substr(0, 50)))) << pty.dump();
    ASSERT_TRUE(e2e::cursor_at(pty, 9, 24)) << pty.dump();
    pty.key(keys::kEnter);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    EXPECT_FALSE(pty.screen_contains("Create?"));
    pty.type("8");
    EXPECT_EQ(pty.wait_exit(), 0);
  }
  EXPECT_EQ(e2e::file_size(cwd.file("HL.DAT")), -1);
}

TEST(Dialog, HoralisDirIsTheDirectoryWithoutAnArgument) {
  e2e::TempDir cwd, dir, empty;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}});
  Options options = in_empty_directory(cwd);
  options.env = {{"HORALIS_DIR", dir.path()}};
  Pty pty(e2e::horalis_path(), options);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  EXPECT_FALSE(pty.screen_contains("Horalis Directory:"));
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
  // Without a database there, it is offered in the dialog; an argument
  // comes before it.
  options.env = {{"HORALIS_DIR", empty.path()}};
  Pty offered(e2e::horalis_path(), options);
  ASSERT_TRUE(offered.wait_text(9, 24, padded(empty.path()))) << offered.dump();
  offered.key(keys::kEsc);
  EXPECT_EQ(offered.wait_exit(), 0);
  options.args = {dir.path()};
  Pty argument(e2e::horalis_path(), options);
  ASSERT_TRUE(menu_shown(argument)) << argument.dump();
  argument.type("8");
  EXPECT_EQ(argument.wait_exit(), 0);
}

TEST(Dialog, TheClocksAreRightAndRunBehindIt) {
  e2e::TempDir cwd;
  Options options = in_empty_directory(cwd);
  options.faketime = "@2026-07-01 13:45:00";
  options.env = {{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  Pty pty(e2e::horalis_path(), options);
  ASSERT_TRUE(dialog_shown(pty)) << pty.dump();
  // Right in the first frame: the menu goes out whole under the box, the
  // clocks with their labels, never "00:00:00".
  const std::string& output = pty.output();
  const std::size_t local = output.find("Current local time: ");
  const std::size_t gmt = output.find("Current GMT time..: ");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(gmt, std::string::npos);
  EXPECT_EQ(output.substr(local + 20, 6), "03:45:");
  EXPECT_EQ(output.substr(gmt + 20, 6), "01:45:");
  ASSERT_TRUE(pty.wait_text(23, 45, "03:45:")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(24, 45, "01:45:")) << pty.dump();
  const std::string second = pty.text(24, 45, 8);
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(24, 45, 8) != second; })) << pty.dump();
  EXPECT_TRUE(e2e::cursor_at(pty, 9, 24));
  pty.key(keys::kEsc);
  EXPECT_EQ(pty.wait_exit(), 0);
}

TEST(Dialog, EscOrAnEmptyFieldEndsWithZeroAndCreatesNothing) {
  e2e::TempDir cwd;
  for (int how = 0; how < 3; ++how) {
    Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
    ASSERT_TRUE(dialog_shown(pty)) << pty.dump();
    if (how == 0) pty.key(keys::kEsc);
    if (how == 1) pty.key(keys::kEnter);
    if (how == 2) enter_directory(pty, " " + cwd.path());  // starts with a space
    EXPECT_EQ(pty.wait_exit(), 0) << how;
    EXPECT_TRUE(pty.cursor_visible());
    EXPECT_NE(pty.output().rfind("\x1b[?1049l"), std::string::npos);
  }
  // The create question's Esc ends too.
  Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(pty));
  enter_directory(pty, cwd.path());
  ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
  pty.key(keys::kEsc);
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(e2e::file_size(cwd.file("HL.DAT")), -1);
  EXPECT_EQ(e2e::file_size(cwd.file("HL.IDX")), -1);
}

// Each refusal: the message on row 21, a key, the message gone and the
// typed text in the field again.
TEST(Dialog, RefusalsShowTheirMessageAndGiveTheTypedTextBack) {
  e2e::TempDir cwd;
  e2e::write_file(cwd.file("plain"), "x");
  struct Case {
    std::string typed;
    const char* message;
    int column;  // where the centred message starts
  };
  const Case cases[] = {
      {cwd.path() + "/missing", "Please specify an existing directory.", 14},
      {cwd.path() + "/plain", "Please specify an existing directory.", 14},
      {cwd.path() + "/plain/", "Please specify an existing directory.", 14},
      // Files cannot be made under /proc, not even by root.
      {"/proc", "Files cannot be created in that directory.", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
    ASSERT_TRUE(dialog_shown(pty)) << pty.dump();
    enter_directory(pty, c.typed);
    if (c.typed == "/proc") {
      ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
      pty.key(keys::kEnter);  // the answer "Y" stands
    }
    const std::string message = std::string(c.message) + "  Press Any Key.";
    ASSERT_TRUE(pty.wait_text(21, c.column, message)) << pty.dump();
    const int last = c.column + static_cast<int>(message.size()) - 1;
    ASSERT_TRUE(pty.wait_until([&] { return pty.cursor_row() == 21 && pty.cursor_column() == last; }))
        << pty.dump();
    EXPECT_EQ(pty.cell(21, c.column).fg, 4);
    EXPECT_EQ(pty.cell(21, c.column).bg, 0);
    pty.extended(keys::kF3);  // any key, consumed whole
    ASSERT_TRUE(dialog_shown_with(pty, c.typed)) << pty.dump();
    ASSERT_TRUE(pty.wait_text(21, c.column, std::string(message.size(), ' '))) << pty.dump();
    EXPECT_EQ(pty.cell(21, c.column).bg, 1);
    EXPECT_EQ(pty.cell(21, last).bg, 1);
    EXPECT_EQ(field_text(pty), padded(c.typed));
    pty.key(keys::kEsc);
    EXPECT_EQ(pty.wait_exit(), 0);
  }
  EXPECT_EQ(e2e::file_size(cwd.file("plain")), 1);
  EXPECT_EQ(e2e::file_size(cwd.file("HL.DAT")), -1);
}

TEST(Dialog, NoToTheCreateQuestionBringsTheBoxBackWithTheText) {
  e2e::TempDir cwd, target;
  Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(pty));
  enter_directory(pty, target.path());
  ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
  EXPECT_EQ(pty.text(7, 57, 1), "Y");
  EXPECT_EQ(pty.cell(6, 20).ch, 0xC9);
  EXPECT_EQ(pty.cell(7, 22).fg, 15);
  EXPECT_EQ(pty.cell(7, 22).bg, 4);
  EXPECT_EQ(pty.cell(7, 57).bg, 0);
  pty.type("q");  // refused by the Y/N rule
  pty.type("n");
  ASSERT_TRUE(pty.wait_text(7, 57, "N")) << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(dialog_shown_with(pty, target.path())) << pty.dump();
  // The create box is gone, the menu whole behind the directory box.
  ASSERT_TRUE(pty.wait_text(7, 27, "3. Edit Existing Place Entry")) << pty.dump();
  EXPECT_EQ(field_text(pty), padded(target.path()));
  pty.key(keys::kEsc);
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(e2e::file_size(target.file("HL.DAT")), -1);
}

TEST(Dialog, YesCreatesANewDatabaseAndItOpensNextTime) {
  e2e::TempDir cwd, target;
  // Old index files are replaced by new, empty ones, whatever the case of
  // their names.
  e2e::write_file(target.file("hl.idx"), std::string(5000, 'x'));
  e2e::write_file(target.file("HLSZ.IDX"), std::string(3000, 'x'));
  {
    Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
    ASSERT_TRUE(dialog_shown(pty));
    // Typed with a trailing "/" and two blanks after it, which are not
    // part of the path.
    enter_directory(pty, target.path() + "/  ");
    ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
    pty.key(keys::kEnter);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    EXPECT_EQ(pty.text(9, 27, 22), "5. Print Place Entries");
    EXPECT_EQ(pty.cell(9, 7).bg, 1);
    EXPECT_EQ(pty.cell(11, 40).bg, 1);  // no shadow left
    EXPECT_EQ(e2e::file_size(target.file("HL.DAT")), 0);
    EXPECT_EQ(e2e::file_size(target.file("hl.idx")), 1030);
    EXPECT_EQ(e2e::file_size(target.file("HL.IDX")), -1);
    EXPECT_EQ(e2e::file_size(target.file("HLSZ.IDX")), 1030);
    pty.type("8");
    EXPECT_EQ(pty.wait_exit(), 0);
  }
  // Nothing but the three files was made (no probe file left behind).
  EXPECT_EQ(e2e::file_size(cwd.file("HL.DAT")), -1);
  EXPECT_EQ(e2e::check_indexes(target.path()), "");
  // Coming back: the new database opens without the dialog, from the
  // argument and through the dialog.
  Pty again(e2e::horalis_path(), Options{{target.path()}});
  ASSERT_TRUE(menu_shown(again)) << again.dump();
  EXPECT_FALSE(again.screen_contains("Horalis Directory:"));
  again.type("8");
  EXPECT_EQ(again.wait_exit(), 0);

  Pty dialog(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(dialog));
  enter_directory(dialog, target.path());
  ASSERT_TRUE(menu_shown(dialog)) << dialog.dump();
  EXPECT_FALSE(dialog.screen_contains("Create?"));
  dialog.type("8");
  EXPECT_EQ(dialog.wait_exit(), 0);
  EXPECT_EQ(e2e::file_size(target.file("hl.idx")), 1030);
}

// As `make run` starts it: no argument in an empty folder, "." and Y.
TEST(Dialog, DotCreatesTheDatabaseInTheCurrentDirectory) {
  e2e::TempDir cwd;
  Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(pty));
  enter_directory(pty, ".");
  ASSERT_TRUE(create_question_shown(pty)) << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(e2e::file_size(cwd.file("HL.DAT")), 0);
  EXPECT_EQ(e2e::file_size(cwd.file("HLSZ.IDX")), 1030);
  Pty again(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(menu_shown(again)) << again.dump();
}

TEST(Dialog, FindsALowerCaseDataFileAndRefusesOneWithoutIndexFiles) {
  e2e::TempDir cwd, lower, bare;
  e2e::make_database(lower.path(), {{"Quito", "", "-5"}});
  ASSERT_EQ(rename(lower.file("HL.DAT").c_str(), lower.file("hl.dat").c_str()), 0);
  {
    Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
    ASSERT_TRUE(dialog_shown(pty));
    enter_directory(pty, lower.path());
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    pty.type("8");
    EXPECT_EQ(pty.wait_exit(), 0);
    EXPECT_EQ(e2e::file_size(lower.file("HL.DAT")), -1);
  }
  e2e::write_file(bare.file("HL.DAT"), std::string(91, ' '));
  Pty pty(e2e::horalis_path(), in_empty_directory(cwd));
  ASSERT_TRUE(dialog_shown(pty));
  enter_directory(pty, bare.path());
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_TRUE(pty.wait_screen_contains("ERROR - CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0"))
      << pty.dump();
  EXPECT_EQ(e2e::file_size(bare.file("HL.DAT")), 91);
  EXPECT_EQ(e2e::file_size(bare.file("HL.IDX")), -1);
  EXPECT_EQ(e2e::file_size(bare.file("HLSZ.IDX")), -1);
}

}  // namespace
