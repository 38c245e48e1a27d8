// The one way into a database: opening, creating, the rebuild's way in,
// closing by hand or by the destructor, moving, and the reports of each.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "index/file_access.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "store/database.h"
#include "store/place_record.h"
#include "store/text_util.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// The sound key is the name itself, so that tests choose their sound keys.
PlaceRecord place(const std::string& name) {
  PlaceRecord record = place_named(name);
  set_padded(record.sound_key, 10, name.c_str());
  return record;
}

void add(PlaceDatabase& db, const std::string& name) {
  PlaceRecord record = place(name);
  lseek(db.data_fd(), 0, SEEK_END);
  ASSERT_EQ(place_store(db, record, 1), 0) << name;
}

std::vector<std::string> names_in(PlaceDatabase& db) {
  std::vector<std::string> names;
  IndexEntry entry;
  index_first(db.names());
  while (index_next(entry, db.names()) == 1) names.emplace_back(entry.key, 5);
  return names;
}

class Database : public ::testing::Test {
 protected:
  void SetUp() override { report_configure(ReportWording::horalis, nullptr, nullptr); }
  ScratchDirectory dir_;
};

TEST_F(Database, CreatedThenOpenedAgain) {
  EXPECT_FALSE(database_exists(dir_.path()));
  {
    PlaceDatabase db = create_database(dir_.path());
    ASSERT_TRUE(db.is_open());
    EXPECT_EQ(db.fault(), OpenFault::none);
    EXPECT_EQ(db.directory(), dir_.path());
    add(db, "Paris");
    add(db, "Lima ");
  }  // the destructor closes: both headers reach the disk
  EXPECT_TRUE(database_exists(dir_.path()));
  EXPECT_EQ(read_file(dir_.file("HL.DAT")).size(), 2u * kPlaceRecordSize);
  EXPECT_EQ(read_file(dir_.file("HL.IDX")).size(), size_t{kHeaderSize});
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(names_in(db), (std::vector<std::string>{"LIMA ", "PARIS"}));
  EXPECT_EQ(db.names().allow_duplicates, 0);
  EXPECT_EQ(db.sounds().allow_duplicates, 1);
  EXPECT_EQ(&db.index(IndexRole::names), &db.names());
  EXPECT_EQ(&db.index(IndexRole::sounds), &db.sounds());
}

TEST_F(Database, NoDataFileGivesBackADatabaseThatIsNotOpen) {
  PlaceDatabase db = open_database(dir_.path());
  EXPECT_FALSE(db.is_open());
  EXPECT_EQ(db.fault(), OpenFault::data_file);
  EXPECT_EQ(db.error_number(), ENOENT);
  EXPECT_EQ(db.data_fd(), -1);
  db.close();  // nothing to close
  EXPECT_FALSE(open_database_for_rebuild(dir_.path()).is_open());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Names are matched without regard to case; a new database gets the
// canonical names and empties old index files of any spelling.
TEST_F(Database, FileNamesOfAnySpelling) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Oslo "); }
  std::filesystem::rename(dir_.file("HL.DAT"), dir_.file("hl.dat"));
  std::filesystem::rename(dir_.file("HL.IDX"), dir_.file("Hl.Idx"));
  std::filesystem::rename(dir_.file("HLSZ.IDX"), dir_.file("hlsz.idx"));
  EXPECT_TRUE(database_exists(dir_.path()));
  {
    PlaceDatabase db = open_database(dir_.path());
    ASSERT_TRUE(db.is_open());
    EXPECT_EQ(names_in(db), std::vector<std::string>{"OSLO "});
  }
  std::filesystem::remove(dir_.file("hl.dat"));
  EXPECT_FALSE(database_exists(dir_.path()));
  { PlaceDatabase db = create_database(dir_.path()); }
  EXPECT_EQ(read_file(dir_.file("HL.DAT")).size(), 0u);
  EXPECT_EQ(read_file(dir_.file("Hl.Idx")).size(), size_t{kHeaderSize});
  EXPECT_EQ(read_file(dir_.file("hlsz.idx")).size(), size_t{kHeaderSize});
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HLSZ.IDX")));
}

TEST_F(Database, ReportsOfOpeningAndCreating) {
  const std::string missing = dir_.path() + "missing/";
  EXPECT_REPORT(create_database(missing), "^Unable to open data file, section 500, error number 2\n$");
  write_file(dir_.file("HL.DAT"), {});
  EXPECT_REPORT(open_database(dir_.path()),
                "^\n  ERROR - CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0\n  File: " + dir_.path() +
                    "HL.IDX\n$");
  write_file(dir_.file("HL.IDX"), std::vector<uint8_t>(100, 0));
  EXPECT_REPORT(open_database(dir_.path()),
                "^\n  ERROR WHILE READING FILE, errno [0-9]+ - Record Number 0\n$");
}

// A tool's way in: HL.DAT first, made only where none is, then the indexes;
// a flush brings both index headers to the disk.
TEST_F(Database, DataFileFirstThenIndexes) {
  PlaceDatabase absent = open_data_file(dir_.path(), false);
  EXPECT_FALSE(absent.is_open());
  EXPECT_EQ(absent.error_number(), ENOENT);
  PlaceDatabase db = open_data_file(dir_.path(), true);
  ASSERT_TRUE(db.is_open());
  EXPECT_TRUE(db.is_new());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX"))) << "no index before open_indexes";
  db.open_indexes();
  add(db, "Tunis");
  EXPECT_EQ(node_used(read_file(dir_.file("HL.IDX")).data()), 0);
  db.flush();
  EXPECT_GT(node_used(read_file(dir_.file("HL.IDX")).data()), 0);
  EXPECT_GT(node_used(read_file(dir_.file("HLSZ.IDX")).data()), 0);
  add(db, "Accra");
  EXPECT_EQ(names_in(db), (std::vector<std::string>{"ACCRA", "TUNIS"}));
  db.close();
  PlaceDatabase again = open_data_file(dir_.path(), true);
  ASSERT_TRUE(again.is_open());
  EXPECT_FALSE(again.is_new());
  again.open_indexes();
  EXPECT_EQ(names_in(again), (std::vector<std::string>{"ACCRA", "TUNIS"}));
}

// A file fault ends the program without closing the database: the index
// headers on disk stay as they were, for a rebuild to replace.
TEST_F(Database, FileFaultLeavesTheIndexesUnclosed) {
  PlaceDatabase db = create_database(dir_.path());
  add(db, "Paris");
  EXPECT_REPORT(report_file_fault(kFaultRead, 2054),
                "^\n  ERROR WHILE READING FILE, errno [0-9]+ - Record Number 2054\n$");
  EXPECT_EQ(node_used(read_file(dir_.file("HL.IDX")).data()), 0) << "header written by the fault";
  db.close();
  EXPECT_GT(node_used(read_file(dir_.file("HL.IDX")).data()), 0);
}

// horafix's way in: HL.DAT and the lock, no index open; the rebuild makes
// both indexes anew, whatever the old ones held.
TEST_F(Database, RebuildMakesBothIndexesAnew) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Quito"); add(db, "Accra"); }
  write_file(dir_.file("HLSZ.IDX"), std::vector<uint8_t>(3000, 7));
  PlaceDatabase db = open_database_for_rebuild(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.names().fd, -1) << "no index open";
  const RebuildOutcome outcome = db.rebuild_indexes(false);
  EXPECT_TRUE(outcome.replaced);
  EXPECT_EQ(outcome.records, 2);
  EXPECT_TRUE(outcome.same_names.empty());
  EXPECT_EQ(outcome.tail.position, -1);
  db.close();
  EXPECT_FALSE(db.is_open());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX.NEW")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HLSZ.IDX.NEW")));
  PlaceDatabase again = open_database(dir_.path());
  EXPECT_EQ(names_in(again), (std::vector<std::string>{"ACCRA", "QUITO"}));
  EXPECT_EQ(TreeChecker(again.sounds()).check().entries.size(), 2u);
}

// Each open database has a node buffer of its own, shared by its two
// indexes, and a moved database goes on working where it was.
TEST_F(Database, TwoOpenDatabasesAndAMove) {
  ScratchDirectory other;
  PlaceDatabase a = create_database(dir_.path());
  PlaceDatabase b = create_database(other.path());
  EXPECT_EQ(a.names().nodes, a.sounds().nodes);
  EXPECT_NE(a.names().nodes, b.names().nodes);
  // More nodes than a buffer holds, added to both in turn.
  for (int n = 0; n < 300; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "P%04d", n);
    add(a, name);
    add(b, std::string(name) + "b");
  }
  PlaceDatabase moved = std::move(a);
  EXPECT_FALSE(a.is_open());
  ASSERT_TRUE(moved.is_open());
  add(moved, "Zurich");
  moved.close();
  b.close();
  PlaceDatabase first = open_database(dir_.path());
  PlaceDatabase second = open_database(other.path());
  const std::vector<std::string> first_names = names_in(first);
  const std::vector<std::string> second_names = names_in(second);
  ASSERT_EQ(first_names.size(), 301u);
  ASSERT_EQ(second_names.size(), 300u);
  EXPECT_EQ(first_names.back(), "ZURIC");
  EXPECT_EQ(TreeChecker(first.names()).check().entries.size(), 301u);
  EXPECT_EQ(TreeChecker(second.sounds()).check().entries.size(), 300u);
}

}  // namespace
}  // namespace store_test
