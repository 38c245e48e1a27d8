// horafix end to end: the real program in a scratch directory, standard input
// from a file, standard output and exit status compared exactly; the indexes
// it builds are then read back with the index engine.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <map>

#include "store/database.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "support/padded.h"
#include "support/place_db.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

struct Outcome {
  int status;
  std::string output;
};

// Runs horafix with args in directory cwd, feeding it input; in_child runs
// in the child process first (a limit, another user).
Outcome run_horafix(const std::string& cwd, const std::vector<std::string>& args,
                    const std::string& input = "", const std::function<void()>& in_child = {}) {
  const char* program = std::getenv("HORAFIX_BIN");
  EXPECT_NE(program, nullptr) << "HORAFIX_BIN names the program under test";
  if (program == nullptr) return {-1, ""};
  ScratchDirectory io;
  write_file(io.file("in"), std::vector<uint8_t>(input.begin(), input.end()));
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open(io.file("in").c_str(), O_RDONLY);
    const int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    if (in_child) in_child();
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::vector<uint8_t> out = read_file(io.file("out"));
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end())};
}

using e2e::padded;

// A 91-byte record with name and stored sound key; the other fields blank.
std::vector<uint8_t> record(const std::string& name, const std::string& sound) {
  std::string bytes = padded(name, 40) + '\0' + padded(name.substr(0, 10), 10) + '\0' +
                      padded(sound, 10) + '\0' + padded("0", 7) + '\0' + "N" + '\0' +
                      padded("", 7) + '\0' + padded("", 7) + '\0' + "A" + '\0';
  EXPECT_EQ(bytes.size(), 91u);
  return {bytes.begin(), bytes.end()};
}

struct Place {
  const char* name;
  const char* sound;
};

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

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Opens the database the way horalis does and returns the entries of one
// index, checked.
std::vector<WalkedEntry> index_entries(const std::string& dir, IndexRole role) {
  PlaceDatabase db = open_database(dir);
  EXPECT_TRUE(db.is_open());
  if (!db.is_open()) return {};
  TreeShape shape = TreeChecker(db.index(role)).check();
  std::sort(shape.entries.begin(), shape.entries.end());
  return shape.entries;
}

// Every record once in each index, at its position, keyed as stored.
void expect_indexes_match(const std::string& dir, const std::vector<Place>& places) {
  std::vector<WalkedEntry> names, sounds;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const int32_t position = static_cast<int32_t>(91 * i);
    names.push_back({upper(padded(places[i].name, 40)), position});
    sounds.push_back({upper(padded(places[i].sound, 10)), position});
  }
  std::sort(names.begin(), names.end());
  std::sort(sounds.begin(), sounds.end());
  EXPECT_EQ(index_entries(dir, IndexRole::names), names);
  EXPECT_EQ(index_entries(dir, IndexRole::sounds), sounds);
}

const std::string kNotInCurrentPath =
    "Horalis Data file not in current path.\nEnter path for data file: ";
const std::string kOverwriteQuestion =
    "One or more index files already exist.  Do you wish to \n"
    "overwrite them? (Y to continue, any other to abort): ";
const std::string kNotFound = "Data file not found in path specified.\n";
const std::string kUsage = "horafix: too many parameters\nusage: horafix [directory]\n";

class Horafix : public ::testing::Test {
 protected:
  ScratchDirectory dir_;
  // Enough places for trees of several levels, with shared sound keys.
  std::vector<Place> many_places() {
    static std::vector<std::string> names;
    static std::vector<std::string> sounds;
    names.clear();
    sounds.clear();
    for (int i = 0; i < 1500; ++i) {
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
  std::vector<uint8_t> damaged = record("Nice", "ns");
  damaged[40] = 'x';
  damaged[62] = 'q';
  ASSERT_NE(damaged[41], 0);  // the short name follows
  ASSERT_NE(damaged[63], 0);  // the GMT adjust follows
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
  write_data(dir_.file("hl.dat"), {});
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file(dir_.file("HL.IDX")).size(), 1030u);
  EXPECT_EQ(read_file(dir_.file("HLSZ.IDX")).size(), 1030u);
  expect_indexes_match(dir_.path(), {});
}

// A trailing part shorter than a record is never indexed: it is moved to a
// file of its own and cut from HL.DAT, so that no place is ever added
// after it, off the record grid.
TEST_F(Horafix, TrailingPartialRecordIsSetAsideAndNotIndexed) {
  const std::vector<Place> places = {{"London", "LNTN"}, {"paris", "prs"}};
  write_data(dir_.file("HL.DAT"), places, 50);
  const std::vector<uint8_t> before = read_file(dir_.file("HL.DAT"));
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output,
            "HL.DAT ended in a partial record: its last 50 bytes, from position 182, are set aside "
            "in ./HL.DAT.partial-182.\nDone.\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(read_file(dir_.file("HL.DAT")), std::vector<uint8_t>(before.begin(), before.begin() + 182));
  EXPECT_EQ(read_file(dir_.file("HL.DAT.partial-182")), std::vector<uint8_t>(before.begin() + 182, before.end()));
  expect_indexes_match(dir_.path(), places);
}

// Two places of one name: the report line of the first pass as it always
// was, then every such pair with positions and names, and the way out. The
// old indexes stay byte for byte, and no file is left behind.
TEST_F(Horafix, NamesEqualAfterUpperCasingLeaveTheOldIndexes) {
  write_data(dir_.file("HL.DAT"), {{"London", "LNTN"}, {"Paris", "PRS"}});
  ASSERT_EQ(run_horafix(dir_.path(), {}).status, 0);
  write_data(dir_.file("HL.DAT"), {{"London", "LNTN"}, {"Paris", "PRS"}, {"LONDON", "LNTN"},
                                   {"Rome", "RM"}, {"PARIS", "PRS"}, {"london", "LNTN"}});
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
    before[item.path().filename()] = read_file(item.path());

  const Outcome outcome = run_horafix(dir_.path(), {}, "y\n");
  const std::string report_start = kOverwriteQuestion + "Failed to index \"names\": " +
                                   padded("LONDON", 40) + "\n, section 200, error number ";
  ASSERT_EQ(outcome.output.substr(0, report_start.size()), report_start);
  const std::string rest = outcome.output.substr(outcome.output.find('\n', report_start.size()) + 1);
  EXPECT_EQ(rest,
            "The place at position 182, \"LONDON\", has the same name as the place at position 0, "
            "\"London\".\n"
            "The place at position 364, \"PARIS\", has the same name as the place at position 91, "
            "\"Paris\".\n"
            "The place at position 455, \"london\", has the same name as the place at position 0, "
            "\"London\".\n"
            "The indexes were left as they were. \"horafix --rename-duplicates ./\" gives each later "
            "place of a name a name of its own, such as \"LONDON (2)\", and rebuilds them.\n");
  EXPECT_EQ(outcome.status, 1);
  std::map<std::string, std::vector<uint8_t>> after;
  for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
    after[item.path().filename()] = read_file(item.path());
  EXPECT_TRUE(after == before) << "files changed";
}

// --rename-duplicates: each later place of a name gets the first numbered
// name no place has, cut to fit the field; only those records change (the
// name and its sound key), a zone link follows its place, and every place
// is then found in both indexes.
TEST_F(Horafix, RenameDuplicatesGivesEachLaterPlaceANameOfItsOwn) {
  const std::string long_name = "Llanfairpwllgwyngyllgogerychwyrndrobwll";  // 39 letters
  write_data(dir_.file("HL.DAT"), {{"London", "LNTN"},
                                   {"Paris", "PRS"},
                                   {"LONDON", "LNTN"},
                                   {"London (2)", "LNTN"},
                                   {"london", "LNTN"},
                                   {long_name.c_str(), "LNFR"},
                                   {upper(long_name).c_str(), "LNFR"}});
  {
    ZoneLinks links;
    std::string error;
    ASSERT_TRUE(links.load(dir_.path(), error));
    ASSERT_TRUE(links.link(182, padded("LONDON", 40), "Europe/London"));
    ASSERT_TRUE(links.save(dir_.path(), error)) << error;
  }
  const std::vector<PlaceRecord> before = e2e::read_records(dir_.path());

  const Outcome outcome = run_horafix(dir_.path(), {"--rename-duplicates"});
  const std::string cut = upper(long_name).substr(0, 36) + " (2)";
  EXPECT_EQ(outcome.output,
            "The place at position 182, \"LONDON\", is now \"LONDON (3)\": its name was that of the "
            "place at position 0, \"London\".\n"
            "The place at position 364, \"london\", is now \"london (4)\": its name was that of the "
            "place at position 0, \"London\".\n"
            "The place at position 546, \"" + upper(long_name) + "\", is now \"" + cut +
                "\": its name was that of the place at position 455, \"" + long_name + "\".\n"
            "Done.\n");
  EXPECT_EQ(outcome.status, 0);

  const std::vector<PlaceRecord> after = e2e::read_records(dir_.path());
  ASSERT_EQ(after.size(), before.size());
  const std::map<std::size_t, std::string> renamed = {{2, "LONDON (3)"}, {4, "london (4)"}, {6, cut}};
  for (std::size_t k = 0; k < after.size(); ++k) {
    PlaceRecord expected = before[k];
    if (renamed.count(k)) {
      set_padded(expected.name, 40, renamed.at(k).c_str());
      make_sound_key(expected.name, expected.sound_key, kSoundKeyLength);
    }
    EXPECT_EQ(std::memcmp(&after[k], &expected, sizeof expected), 0) << "record " << k;
  }
  EXPECT_EQ(e2e::check_indexes(dir_.path()), "");
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir_.path(), error));
  const std::string* zone = links.zone_of(182, std::string_view(after[2].name, 40));
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(*zone, "Europe/London");
  // Nothing is left to rename.
  EXPECT_EQ(run_horafix(dir_.path(), {"--rename-duplicates"}, "y\n").output, kOverwriteQuestion + "Done.\n");
}

TEST_F(Horafix, DirectoryArgumentWithOrWithoutSlash) {
  const std::vector<Place> places = {{"Oslo", "OSL"}, {"Lima", "LM"}};
  ScratchDirectory elsewhere;
  write_data(dir_.file("HL.DAT"), places);
  std::string without_slash = dir_.path();
  without_slash.pop_back();
  for (const std::string& argument : {without_slash, dir_.path()}) {
    const Outcome outcome = run_horafix(elsewhere.path(), {argument}, "y\n");
    EXPECT_EQ(outcome.status, 0) << argument;
    expect_indexes_match(dir_.path(), places);
  }
  // The second run found the first one's indexes and asked.
  EXPECT_EQ(run_horafix(elsewhere.path(), {dir_.path()}, "Y\n").output, kOverwriteQuestion + "Done.\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.file("HL.IDX")));
}

TEST_F(Horafix, TwoArgumentsPrintUsageAndGoOnWithoutThem) {
  write_data(dir_.file("HL.DAT"), {{"Oslo", "OSL"}});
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
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST_F(Horafix, TypedPathIsUsedWhenTheCurrentDirectoryHasNoData) {
  ScratchDirectory empty;
  const std::vector<Place> places = {{"Oslo", "OSL"}};
  write_data(dir_.file("HL.DAT"), places);
  std::string typed = dir_.path();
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
  write_file(dir_.file("hl.idx"), {1, 2, 3});
  write_file(dir_.file("hlsz.idx"), {4, 5});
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
  EXPECT_FALSE(std::filesystem::exists(dir_.file("hl.idx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("hlsz.idx")));
  expect_indexes_match(dir_.path(), places);
}

// Without a name index nothing is asked; an old sound index is truncated in
// place under its own spelling.
TEST_F(Horafix, OldSoundIndexAloneIsTruncated) {
  const std::vector<Place> places = {{"Oslo", "OSL"}};
  write_data(dir_.file("HL.DAT"), places);
  write_file(dir_.file("HlSz.idx"), std::vector<uint8_t>(5000, 9));
  const Outcome outcome = run_horafix(dir_.path(), {});
  EXPECT_EQ(outcome.output, "Done.\n");
  EXPECT_EQ(outcome.status, 0);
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
      {"old name index cannot be replaced",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {});
         std::filesystem::create_directory(d.file("HL.IDX"));
       },
       "y\n", kOverwriteQuestion + "Unlink error on hl.idx, section 105, error number 21\n"},
      {"old sound index cannot be replaced",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {});
         write_file(d.file("HL.IDX"), {});
         std::filesystem::create_directory(d.file("HLSZ.IDX"));
       },
       "Y\n", kOverwriteQuestion + "Unlink error on hlsz.idx, section 107, error number 21\n"},
      {"new sound index cannot be made",
       [](const ScratchDirectory& d) {
         write_data(d.file("HL.DAT"), {{"Oslo", "OSL"}});
         std::filesystem::create_directory(d.file("HLSZ.IDX.NEW"));
       },
       "", "\n  ERROR - CANNOT OPEN/CLOSE FILE - Record Number 0\n  File: ./HLSZ.IDX.NEW\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    c.prepare(dir);
    const Outcome outcome = run_horafix(dir.path(), {}, c.input);
    EXPECT_EQ(outcome.output, c.output) << c.what;
    EXPECT_EQ(outcome.status, 1) << c.what;
  }
}

TEST_F(Horafix, HelpTextForEachWayOfAsking) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}, {"--rename-duplicates", "--help"}}) {
    const Outcome outcome = run_horafix(dir_.path(), args);
    EXPECT_TRUE(outcome.output.starts_with("Usage: horafix [--rename-duplicates] [--compact] [--wait] [DIRECTORY]\n"))
        << outcome.output;
    EXPECT_NE(outcome.output.find("  horafix ~/timedata\n"), std::string::npos) << "Linux paths";
    EXPECT_EQ(outcome.output.find('\\'), std::string::npos) << "no DOS paths";
    EXPECT_EQ(outcome.output.back(), '\n');
    EXPECT_EQ(outcome.status, 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// While another program holds the database, horafix names it and changes
// nothing; once it has let go, horafix rebuilds.
TEST_F(Horafix, HeldDatabaseIsRefusedAndLeftAsItWas) {
  e2e::make_database(dir_.path(), {{"Oslo"}, {"Lima"}});
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
    before[item.path().filename()] = read_file(item.path());
  {
    e2e::HeldDatabase held(dir_.path());
    ASSERT_TRUE(held.holding());
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {dir_.path()}}) {
      const Outcome outcome = run_horafix(dir_.path(), args, "y\n");
      const std::string shown = args.empty() ? "./" : dir_.path();
      EXPECT_EQ(outcome.output, "horafix: the database in " + shown + " is in use by process " +
                                    std::to_string(held.pid()) +
                                    " (tools_tests); run horafix again once that program has ended, or with "
                                    "--wait to wait for it.\n");
      EXPECT_EQ(outcome.status, 1);
    }
  }
  std::map<std::string, std::vector<uint8_t>> after;
  for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
    after[item.path().filename()] = read_file(item.path());
  EXPECT_TRUE(after == before) << "files changed";
  EXPECT_EQ(run_horafix(dir_.path(), {}, "y\n").output, kOverwriteQuestion + "Done.\n");
}

// A rebuild that fails half-way (here no file may grow past 20000 bytes,
// so the new name index cannot be written) leaves the old indexes as they
// were; the next rebuild finds no file of the failed one in its way.
TEST_F(Horafix, FailedRebuildLeavesTheOldIndexes) {
  const std::vector<Place> places = many_places();
  write_data(dir_.file("HL.DAT"), places);
  ASSERT_EQ(run_horafix(dir_.path(), {}).status, 0);
  const std::vector<uint8_t> names = read_file(dir_.file("HL.IDX"));
  const std::vector<uint8_t> sounds = read_file(dir_.file("HLSZ.IDX"));
  const Outcome failed = run_horafix(dir_.path(), {}, "y\n", [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(failed.output.substr(0, kOverwriteQuestion.size() + 27),
            kOverwriteQuestion + "\n  ERROR WHILE WRITING FILE");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(read_file(dir_.file("HL.IDX")), names);
  EXPECT_EQ(read_file(dir_.file("HLSZ.IDX")), sounds);
  EXPECT_EQ(run_horafix(dir_.path(), {}, "y\n").status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX.NEW")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HLSZ.IDX.NEW")));
  expect_indexes_match(dir_.path(), places);
}

// A database that can be read but not written (another user's, here) is
// read-only: horafix says so instead of failing half-way.
TEST_F(Horafix, ReadOnlyDatabaseIsNamed) {
  e2e::make_database(dir_.path(), {{"Oslo"}});
  const auto as_other_user = [] {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(125);
  };
  chmod(dir_.path().c_str(), 0555);
  const Outcome outcome = run_horafix(dir_.path(), {dir_.path()}, "y\n", as_other_user);
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(outcome.output, "horafix: the database in " + dir_.path() + " is read-only: " +
                                dir_.path() + "HL.DAT cannot be written (Permission denied).\n");
  EXPECT_EQ(outcome.status, 1);
}

// A data file that is not a regular file is named and left alone; a pipe
// with no writer does not hold horafix at its open.
TEST_F(Horafix, DataFileThatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(dir_.file("HL.DAT").c_str(), 0644), 0);
  ScratchDirectory other;
  std::filesystem::create_directory(other.file("HL.DAT"));
  struct Case {
    const ScratchDirectory& dir;
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {dir_, {}, "horafix: ./HL.DAT is not a regular file.\n"},
      {dir_, {dir_.path()}, "horafix: " + dir_.path() + "HL.DAT is not a regular file.\n"},
      {other, {}, "horafix: ./HL.DAT is not a regular file.\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run_horafix(c.dir.path(), c.args);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.status, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.LCK")));
}

}  // namespace
}  // namespace store_test
