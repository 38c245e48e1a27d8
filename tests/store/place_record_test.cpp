// Place records: storing with both index entries, finding by name and sound,
// reading at a position, listing in name order, and the data file's faults.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include "index/file_access.h"
#include "index/index_search.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_record.h"
#include "store/text_util.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Builds a well-formed place whose short name repeats the name and which has no daylight saving
// rule. The search cases reuse it, so the typed text becomes both the name and the sound key.
PlaceRecord make_place(const std::string& name, const std::string& sound) {
  PlaceRecord record;
  set_padded(record.name, 40, name.c_str());
  set_padded(record.short_name, 10, name.c_str());
  set_padded(record.sound_key, 10, sound.c_str());
  set_padded(record.gmt_adjust, 7, "0");
  set_padded(record.dst_applies, 1, "N");
  set_padded(record.dst_start, 7, "");
  set_padded(record.dst_end, 7, "");
  set_padded(record.master_screen, 1, "A");
  return record;
}

// Drops trailing spaces. For an all-space field, find_last_not_of gives npos, and npos + 1 wraps
// to 0, so the result is empty.
std::string trimmed(const char* field) {
  std::string text = field;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Each test starts from a freshly created database in its own scratch directory, with horalis
// wording, so read faults report with an errno.
class PlaceStore : public ::testing::Test {
 protected:
  void SetUp() override {
    report_configure(ReportWording::horalis, nullptr, nullptr);
    db_ = create_database(dir_.path());
    ASSERT_TRUE(db_.is_open());
  }
  // place_store writes wherever the data descriptor stands, so this seeks to the end first. Its
  // result is passed through: 0 for stored, 1 for a refused name.
  int append(const std::string& name, const std::string& sound) {
    lseek(db_.data_fd(), 0, SEEK_END);
    PlaceRecord record = make_place(name, sound);
    return place_store(db_, record, 1);
  }
  // Entries come back in tree order, each as key and data position.
  std::vector<WalkedEntry> entries(IndexFile& file) { return TreeChecker(file).check().entries; }

  ScratchDirectory dir_;
  std::string data_path_ = dir_.file("HL.DAT");
  PlaceDatabase db_;
};

TEST_F(PlaceStore, StoresRecordAndBothEntriesAtItsPosition) {
  EXPECT_EQ(append("London", "LNTN"), 0);
  EXPECT_EQ(append("Paris", "PRS"), 0);
  const std::vector<uint8_t> bytes = read_file(data_path_);
  // Two records of 91 bytes each; Paris is the second, at 91.
  ASSERT_EQ(bytes.size(), 182u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[91]), 41),
            std::string("Paris") + std::string(35, ' ') + '\0');
  // Byte 40 of the record is the name's terminator, and byte 90 is the record's last byte.
  EXPECT_EQ(bytes[91 + 40], 0);
  EXPECT_EQ(bytes[91 + 90], 0);
  // Name keys are upper-cased and keep their padding to 40; sound keys stay as stored, padded to
  // 10.
  EXPECT_EQ(entries(db_.names()),
            (std::vector<WalkedEntry>{{"LONDON" + std::string(34, ' '), 0},
                                      {"PARIS" + std::string(35, ' '), 91}}));
  EXPECT_EQ(entries(db_.sounds()), (std::vector<WalkedEntry>{{"LNTN      ", 0}, {"PRS       ", 91}}));
}

// "LONDON" matches London's key once upper-cased, so it is refused before the data file grows past
// one record.
TEST_F(PlaceStore, NameEqualAfterUpperCasingIsRefusedAndNothingWritten) {
  ASSERT_EQ(append("London", "LNTN"), 0);
  EXPECT_EQ(append("LONDON", "LNTN"), 1);
  EXPECT_EQ(read_file(data_path_).size(), 91u);
  EXPECT_EQ(entries(db_.names()).size(), 1u);
  EXPECT_EQ(entries(db_.sounds()).size(), 1u);
  // Equal sound keys are fine.
  EXPECT_EQ(append("Lyndon", "LNTN"), 0);
  EXPECT_EQ(entries(db_.sounds()).size(), 2u);
}

// The four places sit at 0, 91, 182 and 273 in that order. A by-name search that misses exactly
// lands on the next key: "M" finds OSLO. A key past every entry, such as "Zurich", or "Q" among
// the sounds, returns 0 and leaves the record and position as typed.
TEST_F(PlaceStore, FindsByPartNameAndBySound) {
  for (const char* name : {"Paris", "London", "Lima", "Oslo"}) append(name, name);
  struct Case {
    const char* typed;
    int by_name;
    int result;
    const char* found;
    int32_t position;
  } cases[] = {
      {"lon", 1, 1, "London", 91},
      {"LIMA", 1, 1, "Lima", 182},
      {"Lo", 1, 1, "London", 91},
      {"M", 1, 1, "Oslo", 273},
      {"Zurich", 1, 0, "Zurich", -1},
      {"Oslo", 0, 1, "Oslo", 273},
      {"P", 0, 1, "Paris", 0},
      {"Q", 0, 0, "Q", -1},
  };
  for (const Case& c : cases) {
    PlaceRecord record = make_place(c.typed, c.typed);
    int32_t position = -1;
    EXPECT_EQ(place_find(db_, record, position, c.by_name), c.result) << c.typed;
    EXPECT_EQ(trimmed(record.name), c.found) << c.typed;
    EXPECT_EQ(position, c.position) << c.typed;
  }
}

// With the third argument 0, the record is overwritten at the current position, here 0, and no
// index entry is added or changed.
TEST_F(PlaceStore, RewriteInPlaceLeavesIndexesAlone) {
  append("London", "LNTN");
  append("Paris", "PRS");
  const auto names = entries(db_.names());
  PlaceRecord record = make_place("London", "LNTN");
  set_padded(record.gmt_adjust, 7, "1");
  lseek(db_.data_fd(), 0, SEEK_SET);
  EXPECT_EQ(place_store(db_, record, 0), 0);
  EXPECT_EQ(read_file(data_path_).size(), 182u);
  EXPECT_EQ(entries(db_.names()), names);
  PlaceRecord back;
  place_read_at(db_, back, 0, "Read error", 211);
  EXPECT_EQ(trimmed(back.gmt_adjust), "1");
}

// Order follows the upper-cased keys, so "london" falls between Lima and Oslo, while the listed
// names keep their stored case.
TEST_F(PlaceStore, ListsInNameOrder) {
  for (const char* name : {"Paris", "london", "Lima", "Oslo"}) append(name, "X");
  place_list_first(db_);
  PlaceRecord record;
  int32_t position;
  std::vector<std::string> names;
  while (place_list_next(db_, record, position, "Read error", 213) == 1)
    names.push_back(trimmed(record.name));
  EXPECT_EQ(names, (std::vector<std::string>{"Lima", "london", "Oslo", "Paris"}));
}

TEST_F(PlaceStore, ReadFaultsCarryTheCallersSections) {
  append("London", "LNTN");
  append("Paris", "PRS");
  PlaceRecord record;
  // HL.DAT cut short behind the program's back: the read comes up short.
  ASSERT_EQ(ftruncate(db_.data_fd(), 91 + 50), 0);
  EXPECT_REPORT(place_read_at(db_, record, 91, "Read error", 256),
                "^Read error, section 256, error number [0-9]+\n$");
}

// A position that no complete record of HL.DAT has can only come from a
// damaged index: a read fault with the position, whichever caller asked.
TEST_F(PlaceStore, PositionOffTheRecordsIsAReadFault) {
  append("London", "LNTN");
  append("Paris", "PRS");
  PlaceRecord record;
  // These positions are negative, off a 91-byte boundary (50, 92), at or past the end (182, 273)
  // or huge. Each is reported with errno 22 before any read.
  for (int32_t position : {-91, -1, 50, 92, 182, 273, 2147483646}) {
    const std::string report =
        "^\n  ERROR WHILE READING FILE, errno 22 - Record Number " + std::to_string(position) + "\n$";
    EXPECT_REPORT(place_read_at(db_, record, position, "Read error", 251), report)
        << position;
  }
  // A valid position still reads normally after all those reports.
  place_read_at(db_, record, 91, "Read error", 251);
  EXPECT_EQ(trimmed(record.name), "Paris");
}

// Seeking on a pipe fails with ESPIPE, which is 29 on Linux, so the position lookup in place_store
// reports section 300.
TEST_F(PlaceStore, TellFailureIsSection300) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // In the dying child only, HL.DAT's descriptor is made a pipe.
  auto store_on_pipe = [this, &pipe_fds] {
    dup2(pipe_fds[1], db_.data_fd());
    PlaceRecord record = make_place("London", "LNTN");
    place_store(db_, record, 1);
  };
  EXPECT_REPORT(store_on_pipe(), "^Tell error, section 300, error number 29\n$");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The file size limit lets only part of the record reach the disk; the file
// is cut back to its old length before the report, and no index entry is
// made for a record that is not there.
TEST_F(PlaceStore, ShortWriteLeavesNoPartialRecord) {
  append("London", "LNTN");
  auto store_over_limit = [this] {
    signal(SIGXFSZ, SIG_IGN);
    // 131 bytes is the old 91 plus 40, so only 40 bytes of Paris fit. Ignoring SIGXFSZ makes the
    // write come back short instead of ending the process.
    rlimit limit{91 + 40, 91 + 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    append("Paris", "PRS");
  };
  EXPECT_REPORT(store_over_limit(), "^Write error, section 320, error number [0-9]+\n$");
  // The cut back to 91 bytes is on disk, so it shows after the report.
  EXPECT_EQ(read_file(data_path_).size(), 91u);
  EXPECT_EQ(entries(db_.names()).size(), 1u);
  EXPECT_EQ(entries(db_.sounds()).size(), 1u);
}

// An existing file whose name differs only in case is chosen over the default upper-case name, but
// an exact-case file wins once it exists. A missing directory still yields the default name.
TEST(DatabasePath, FileNamesMatchWithoutRegardToCase) {
  ScratchDirectory dir;
  EXPECT_EQ(database_path(dir.path(), kDataFileName), dir.path() + "HL.DAT");
  write_file(dir.file("hl.dat"), {});
  write_file(dir.file("Hlsz.Idx"), {});
  EXPECT_EQ(database_path(dir.path(), kDataFileName), dir.path() + "hl.dat");
  EXPECT_EQ(database_path(dir.path(), kSoundIndexFileName), dir.path() + "Hlsz.Idx");
  EXPECT_EQ(database_path(dir.path(), kNameIndexFileName), dir.path() + "HL.IDX");
  write_file(dir.file("HL.DAT"), {});
  EXPECT_EQ(database_path(dir.path(), kDataFileName), dir.path() + "HL.DAT");
  EXPECT_EQ(database_path(dir.path() + "missing/", kDataFileName), dir.path() + "missing/HL.DAT");
  // A trailing slash is added only when absent.
  EXPECT_EQ(directory_text("data"), "data/");
  EXPECT_EQ(directory_text("data/"), "data/");
}

}  // namespace
}  // namespace store_test
