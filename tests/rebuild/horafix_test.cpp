// horafix end to end: the real program in a scratch directory, standard input
// from a file, standard output and exit status compared exactly; the indexes
// it builds are then read back with the index engine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <functional>

#include "store/database.h"
#include "support/padded.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Result of one run: status is the child's exit code, or -1 when the program was not named or the
// child did not exit normally; output is every byte it wrote to standard output.
struct Outcome {
  int status;
  std::string output;
};

// Runs horafix with args in directory cwd, feeding it input.
Outcome run_horafix(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input = "") {
  // Without HORAFIX_BIN the test fails here, and the empty outcome makes every later comparison
  // fail instead of crashing.
  const char* program = std::getenv("HORAFIX_BIN");
  EXPECT_NE(program, nullptr) << "HORAFIX_BIN names the program under test";
  if (program == nullptr) return {-1, ""};
  // The input and output files live in a scratch directory of their own, not in cwd. The files
  // horafix looks for in cwd, and the check that an empty directory stays empty, then see only
  // what horafix made.
  ScratchDirectory io;
  write_file(io.file("in"), std::vector<uint8_t>(input.begin(), input.end()));
  const pid_t child = fork();
  // In the child, the directory changes before the files open. Exit 126 (chdir failed) and 127
  // (execv returned) mark harness failures, not results of horafix.
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open(io.file("in").c_str(), O_RDONLY);
    const int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    // argv[0] is the program path. The const_casts only satisfy execv's signature, and the strings
    // in args outlive the call.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  // The parent waits for the child before reading "out", so the file is complete when it is read.
  int status = 0;
  waitpid(child, &status, 0);
  const std::vector<uint8_t> out = read_file(io.file("out"));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end())};
}

using e2e::padded;

// A 91-byte record with name and stored sound key; the other fields blank.
std::vector<uint8_t> record(const std::string& name, const std::string& sound) {
  // Layout of the 91 bytes: name 0-39, NUL 40, short name (first 10 characters of the name) 41-50,
  // NUL 51, sound key 52-61, NUL 62, GMT adjust "0" 63-69, NUL 70, then 'N' at 71, the two blank
  // 7-byte DST fields at 73 and 81, and 'A' at 89, each followed by a NUL.
  std::string bytes = padded(name, 40) + '\0' + padded(name.substr(0, 10), 10) + '\0' +
                      padded(sound, 10) + '\0' + padded("0", 7) + '\0' + "N" + '\0' +
                      padded("", 7) + '\0' + padded("", 7) + '\0' + "A" + '\0';
  // The size check makes any change in padded's output show up here and not as shifted positions
  // later.
  EXPECT_EQ(bytes.size(), 91u);
  return {bytes.begin(), bytes.end()};
}

// Holds bare pointers, so the strings must outlive the Place; many_places keeps its strings in
// static vectors for this.
struct Place {
  const char* name;
  const char* sound;
};

// Records are laid end to end, so record i starts at byte 91*i. trailing_bytes of 'x' add an
// incomplete record after them.
void write_data(const std::string& path, const std::vector<Place>& places,
                std::size_t trailing_bytes = 0) {
  std::vector<uint8_t> bytes;
  for (const Place& place : places) {
    const std::vector<uint8_t> one = record(place.name, place.sound);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  bytes.insert(bytes.end(), trailing_bytes, 'x');
  write_file(path, bytes);
}

// Upper-cases ASCII letters only and leaves every other byte as it is.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Opens the database the way horalis does and returns the entries of one
// index, checked.
std::vector<WalkedEntry> index_entries(const std::string& dir, IndexRole role) {
  // dir is passed on unchanged, with the trailing slash that ScratchDirectory paths carry (the
  // tests drop the last character to get the form without it).
  PlaceDatabase db = open_database(dir);
  EXPECT_TRUE(db.is_open());
  if (!db.is_open()) return {};
  // The check walks the whole tree and collects its entries. Sorting makes the comparison
  // independent of the tree's order.
  TreeShape shape = TreeChecker(db.index(role)).check();
  std::sort(shape.entries.begin(), shape.entries.end());
  return shape.entries;
}

// Every record once in each index, at its position, keyed as stored.
void expect_indexes_match(const std::string& dir, const std::vector<Place>& places) {
  std::vector<WalkedEntry> names, sounds;
  for (std::size_t i = 0; i < places.size(); ++i) {
    // The expected position is the record's byte offset. The third record, for example, is at 182.
    const int32_t position = static_cast<int32_t>(91 * i);
    // Names are keyed as 40 bytes and sound keys as 10, both upper-cased: "paris" becomes "PARIS"
    // plus 35 spaces.
    names.push_back({upper(padded(places[i].name, 40)), position});
    sounds.push_back({upper(padded(places[i].sound, 10)), position});
  }
  // Both sides are sorted the same way, so duplicate sound keys compare by their positions too.
  std::sort(names.begin(), names.end());
  std::sort(sounds.begin(), sounds.end());
  EXPECT_EQ(index_entries(dir, IndexRole::names), names);
  EXPECT_EQ(index_entries(dir, IndexRole::sounds), sounds);
}

// These texts must match byte for byte. Prompts end without a newline, because the answer comes
// from standard input and is not echoed into the output.
const std::string kNotInCurrentPath =
    "Horalis Data file not in current path.\nEnter path for data file: ";
const std::string kOverwriteQuestion =
    "One or more index files already exist.  Do you wish to \n"
    "overwrite them? (Y to continue, any other to to abort): ";
const std::string kNotFound = "Data file not found in path specified.";
// No newline follows the usage text, so the next output runs straight on, as in kUsage +
// "Done.\n".
const std::string kUsage = "horafix: too many parameters\nusage: horafix [directory]";

class Horafix : public ::testing::Test {
 protected:
  ScratchDirectory dir_;
  // Enough places for trees of several levels, with shared sound keys.
  std::vector<Place> many_places() {
    // Static so that the c_str pointers stay valid after return. Each call clears and refills the
    // vectors, so the Places from an earlier call then point into freed strings.
    static std::vector<std::string> names;
    static std::vector<std::string> sounds;
    names.clear();
    sounds.clear();
    for (int i = 0; i < 1500; ++i) {
      // Names alternate between "port " and "Saint ", mixing cases. i=1 gives "port 7919" and i=2
      // gives "Saint 15838". The 37 sound keys S0..S36 repeat, about 40 records each.
      names.push_back((i % 2 ? "port " : "Saint ") + std::to_string(i * 7919 % 100003));
      sounds.push_back("S" + std::to_string(i % 37));
    }
    std::vector<Place> places;
    for (int i = 0; i < 1500; ++i) places.push_back({names[i].c_str(), sounds[i].c_str()});
    return places;
  }
};

TEST_F(Horafix, RebuildsBothIndexesInTheCurrentDirectory) {
  const std::vector<Place> places = many_places();
  write_data(dir_.file("HL.DAT"), places);
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  expect_indexes_match(dir_.path(), places);
}

// A record whose name and sound key lost their terminators (bytes 40 and
// 62): the rebuild cuts each key one byte further, at the terminator's
// place, and never reaches into the next field.
TEST_F(Horafix, RecordWithoutTerminatorsIsCutOneByteFurther) {
  // Bytes 40 and 62 are the terminators after the name and after the sound key.
  std::vector<uint8_t> damaged = record("Nice", "ns");
  damaged[40] = 'x';
  damaged[62] = 'q';
  // The next field starts with a non-NUL byte ('N' of the short name, '0' of the GMT adjust). A
  // key read up to the next NUL would therefore be longer than the 41 and 11 bytes expected.
  ASSERT_NE(damaged[41], 0);  // the short name follows
  ASSERT_NE(damaged[63], 0);  // the GMT adjust follows
  // "Lima" comes first, so the damaged record sits at offset 91.
  std::vector<uint8_t> bytes = record("Lima", "LM");
  bytes.insert(bytes.end(), damaged.begin(), damaged.end());
  write_file(dir_.file("HL.DAT"), bytes);
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(index_entries(dir_.path(), IndexRole::names),
            (std::vector<WalkedEntry>{{padded("LIMA", 40), 0}, {padded("NICE", 40) + "X", 91}}));
  EXPECT_EQ(index_entries(dir_.path(), IndexRole::sounds),
            (std::vector<WalkedEntry>{{padded("LM", 10), 0}, {padded("NS", 10) + "Q", 91}}));
}

TEST_F(Horafix, EmptyDataFileGivesTwoEmptyIndexes) {
  // A lower-case data file name is found too, while the new index files are named in upper case.
  write_data(dir_.file("hl.dat"), {});
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  // Each index file is 1030 bytes even when there are no records.
  EXPECT_EQ(read_file(dir_.file("HL.IDX")).size(), 1030u);
  EXPECT_EQ(read_file(dir_.file("HLSZ.IDX")).size(), 1030u);
  expect_indexes_match(dir_.path(), {});
}

TEST_F(Horafix, TrailingPartialRecordIsNotIndexed) {
  const std::vector<Place> places = {{"London", "LNTN"}, {"paris", "prs"}};
  // The 50 extra bytes are fewer than the 91 of a record, so only the two whole records are
  // indexed.
  write_data(dir_.file("HL.DAT"), places, 50);
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  expect_indexes_match(dir_.path(), places);
}

TEST_F(Horafix, NamesEqualAfterUpperCasingStopTheFirstPass) {
  // "London" and "LONDON" give the same upper-cased 40-byte key. The duplicate stops the name
  // index, which is reported with its key, and the status is 1.
  write_data(dir_.file("HL.DAT"), {{"London", "LNTN"}, {"Paris", "PRS"}, {"LONDON", "LNTN"}});
  const Outcome outcome = run_horafix(dir_.path(), {});
  const std::string expected_start =
      "Failed to index \"names\": " + padded("LONDON", 40) + "\n, section 200, error number ";
  // The error number may vary, so only the start of the report and its final newline are checked.
  EXPECT_EQ(outcome.output.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(outcome.output.back(), '\n');
  EXPECT_EQ(outcome.status, 1);
}

TEST_F(Horafix, DirectoryArgumentWithOrWithoutSlash) {
  const std::vector<Place> places = {{"Oslo", "OSL"}, {"Lima", "LM"}};
  ScratchDirectory elsewhere;
  write_data(dir_.file("HL.DAT"), places);
  std::string without_slash = dir_.path();
  without_slash.pop_back();
  // Each run starts from an unrelated cwd with the directory named as an argument. The first run
  // finds no old indexes, so its "y" is never read.
  for (const std::string& argument : {without_slash, dir_.path()}) {
    const Outcome outcome = run_horafix(elsewhere.path(), {argument}, "y\n");
    EXPECT_EQ(outcome.status, 0) << argument;
    expect_indexes_match(dir_.path(), places);
  }
  // The second run found the first one's indexes and asked.
  EXPECT_EQ(run_horafix(elsewhere.path(), {dir_.path()}, "Y\n").output, kOverwriteQuestion + "Done.\n");
  // The indexes are written beside the data file in the named directory, never in cwd.
  EXPECT_FALSE(std::filesystem::exists(elsewhere.file("HL.IDX")));
}

TEST_F(Horafix, TwoArgumentsPrintUsageAndGoOnWithoutThem) {
  write_data(dir_.file("HL.DAT"), {{"Oslo", "OSL"}});
  // After the usage text, the run goes on in cwd as if no argument had been given.
  const Outcome outcome = run_horafix(dir_.path(), {"one", "two"});
  EXPECT_EQ(outcome.output, kUsage + "Done.\n");
  EXPECT_EQ(outcome.status, 0);
}

TEST_F(Horafix, DataFileMissing) {
  ScratchDirectory empty;
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string output;
  } cases[] = {
      {{empty.path()}, "", kNotFound},
      {{}, "", kNotInCurrentPath},
      {{}, "\n", kNotInCurrentPath},
      {{}, empty.path() + "\n", kNotInCurrentPath + kNotFound},
      {{"a", "b"}, "", kUsage + kNotInCurrentPath},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_horafix(empty.path(), c.args, c.input);
    EXPECT_EQ(outcome.output, c.output) << c.input;
    EXPECT_EQ(outcome.status, 1);
  }
  // No failure leaves any file behind.
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST_F(Horafix, TypedPathIsUsedWhenTheCurrentDirectoryHasNoData) {
  ScratchDirectory empty;
  const std::vector<Place> places = {{"Oslo", "OSL"}};
  write_data(dir_.file("HL.DAT"), places);
  std::string typed = dir_.path();
  // A path typed without a trailing slash is accepted.
  typed.pop_back();
  const Outcome outcome = run_horafix(empty.path(), {}, typed + "\n");
  EXPECT_EQ(outcome.output, kNotInCurrentPath + "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  expect_indexes_match(dir_.path(), places);
}

// Old index files in lower case: answered "n", nothing is touched; answered
// "yes", both are replaced by the new upper-case files.
TEST_F(Horafix, OverwriteQuestion) {
  const std::vector<Place> places = {{"Oslo", "OSL"}, {"Rome", "RM"}};
  write_data(dir_.file("hl.dat"), places);
  // The old index files hold junk under lower-case names.
  write_file(dir_.file("hl.idx"), {1, 2, 3});
  write_file(dir_.file("hlsz.idx"), {4, 5});
  // Only an answer starting with y or Y proceeds. "no, Yes" is refused, while "yes please" below
  // goes on; end of input refuses as well.
  for (const char* answer : {"n\n", "\n", "", "no, Yes\n"}) {
    const Outcome outcome = run_horafix(dir_.path(), {}, answer);
    EXPECT_EQ(outcome.output, kOverwriteQuestion) << answer;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(read_file(dir_.file("hl.idx")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(read_file(dir_.file("hlsz.idx")), (std::vector<uint8_t>{4, 5}));
  }
  const Outcome outcome = run_horafix(dir_.path(), {}, "yes please\n");
  EXPECT_EQ(outcome.output, kOverwriteQuestion + "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  // The old lower-case files are deleted and the new ones are written under upper-case names.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("hl.idx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("hlsz.idx")));
  expect_indexes_match(dir_.path(), places);
}

// Without a name index nothing is asked; an old sound index is truncated in
// place under its own spelling.
TEST_F(Horafix, OldSoundIndexAloneIsTruncated) {
  const std::vector<Place> places = {{"Oslo", "OSL"}};
  write_data(dir_.file("HL.DAT"), places);
  // Mixed-case name, 5000 bytes. Because no name index exists, no question is asked.
  write_file(dir_.file("HlSz.idx"), std::vector<uint8_t>(5000, 9));
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  // One entry proves that the old 5000 bytes were replaced.
  EXPECT_EQ(index_entries(dir_.path(), IndexRole::sounds).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("HlSz.idx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HLSZ.IDX")));
}

TEST_F(Horafix, FatalReportsCarryTheirSections) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDirectory&)> prepare;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"old name index cannot be deleted",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {});
         // A directory in place of the name index makes the question appear, and then the deletion
         // fails as section 105.
         std::filesystem::create_directory(d.file("HL.IDX"));
       },
       "y\n", kOverwriteQuestion + "Unlink error on hl.idx, section 105, error number 21\n"},
      {"old sound index cannot be deleted",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {});
         // The empty name index deletes without trouble; the failure comes from the sound index as
         // section 107, and is reported under its lower-case name.
         write_file(d.file("HL.IDX"), {});
         std::filesystem::create_directory(d.file("hlsz.idx"));
       },
       "Y\n", kOverwriteQuestion + "Unlink error on hlsz.idx, section 107, error number 21\n"},
      {"data file cannot be read",
       [](const ScratchDirectory& d) { std::filesystem::create_directory(d.file("HL.DAT")); }, "",
       "Read error, section 110, error number 21\n"},
      {"sound index cannot be created",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {{"Oslo", "OSL"}});
         // A dangling symlink in place of the sound index, pointing into a missing directory,
         // makes creating it fail. That failure is reported in a different format, as "Record
         // Number 0".
         std::filesystem::create_symlink(d.file("missing/x"), d.file("HLSZ.IDX"));
       },
       "", "\n  ERROR - CANNOT OPEN/CLOSE FILE - Record Number 0\n"},
  };
  // Each case gets a fresh directory, so no case sees another case's files.
  for (const Case& c : cases) {
    ScratchDirectory dir;
    c.prepare(dir);
    const Outcome outcome = run_horafix(dir.path(), {}, c.input);
    EXPECT_EQ(outcome.output, c.output) << c.what;
    EXPECT_EQ(outcome.status, 1) << c.what;
  }
}

// A data file that cannot be positioned (a pipe) is section 100.
TEST_F(Horafix, DataFileThatCannotBeRewound) {
  ASSERT_EQ(mkfifo(dir_.file("HL.DAT").c_str(), 0644), 0);
  // Opening a FIFO blocks until its other end is open. Holding it open for reading and writing
  // lets horafix's open return, and its seek then fails as section 100.
  const int keep_open = open(dir_.file("HL.DAT").c_str(), O_RDWR);  // so horafix's open returns
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Seek error, section 100, error number 29\n");
  EXPECT_EQ(outcome.status, 1);
  // Closed only after the run, since horafix's open needs the other end held.
  close(keep_open);
}

}  // namespace
}  // namespace store_test
