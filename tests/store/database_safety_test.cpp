// What keeps a database whole: one writer at a time (the lock file), the
// rebuild when a database was not closed in order or ends in a partial
// record, the commit that puts a save on disk, and the checks that meet a
// damaged index when it is opened or walked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "index/file_access.h"
#include "index/index_check.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "store/database.h"
#include "store/database_lock.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "support/place_db.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

std::string numbered(int n) { return "Place " + std::to_string(1000 + n * 7919 % 9000); }

void add(PlaceDatabase& db, const std::string& name) {
  PlaceRecord record = place_named(name);
  lseek(db.data_fd(), 0, SEEK_END);
  ASSERT_EQ(place_store(db, record, 1), 0) << name;
}

std::vector<uint8_t> record_bytes(const std::string& name) {
  const PlaceRecord record = place_named(name);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  return {bytes, bytes + sizeof record};
}

// Every complete record of HL.DAT is found by its name and by its sound key
// at its position, both trees are sound, and the indexes hold nothing else.
void expect_every_record_found(PlaceDatabase& db) {
  const int64_t records = db.data_length() / kPlaceRecordSize;
  EXPECT_EQ(db.data_length() % kPlaceRecordSize, 0) << "a partial record stays";
  for (int64_t k = 0; k < records; ++k) {
    PlaceRecord record;
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    ASSERT_EQ(pread(db.data_fd(), &record, sizeof record, position), kPlaceRecordSize);
    for (IndexRole role : {IndexRole::names, IndexRole::sounds}) {
      IndexEntry entry = place_key(record, role, position);
      EXPECT_EQ(index_find_exact(entry, db.index(role)), 1)
          << record.name << " at " << position << (role == IndexRole::names ? " by name" : " by sound");
    }
  }
  EXPECT_EQ(static_cast<int64_t>(TreeChecker(db.names()).check().entries.size()), records);
  EXPECT_EQ(static_cast<int64_t>(TreeChecker(db.sounds()).check().entries.size()), records);
}

// Runs body in a child process and gives its exit status (-1 if a signal
// ended it). The child never closes what it opened: it ends as a program
// killed at that moment would.
int in_child(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Safety : public ::testing::Test {
 protected:
  void SetUp() override { report_configure(ReportWording::horalis, nullptr, nullptr); }
  // The lock file's state line: without the NUL bytes after it and the
  // commit counter.
  std::string lock_content() { return e2e::lock_state_line(dir_.path()); }
  ScratchDirectory dir_;
};

// ---- One writer

TEST_F(Safety, TheLockFileSaysWhetherTheDatabaseIsOpen) {
  {
    PlaceDatabase db = create_database(dir_.path());
    ASSERT_TRUE(db.is_open());
    EXPECT_EQ(lock_content(), "open " + std::to_string(getpid()) + " store_tests\n");
  }
  EXPECT_EQ(lock_content(), "closed\n");
  PlaceDatabase db = open_database(dir_.path());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::none);
  EXPECT_EQ(lock_content(), "open " + std::to_string(getpid()) + " store_tests\n");
  db.close();
  EXPECT_EQ(lock_content(), "closed\n") << "the file stays: it is never removed";
}

TEST_F(Safety, ASecondWriterIsRefusedWithTheHolderNamed) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Oslo"); }
  {
    // In this very process: refused before its lock file is opened, which
    // would end the first one's lock when closed.
    PlaceDatabase first = open_database(dir_.path());
    ASSERT_TRUE(first.is_open());
    PlaceDatabase second = open_database(dir_.path());
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.fault(), OpenFault::in_use);
    EXPECT_EQ(open_fault_text(second), "the database in " + dir_.path() + " is in use by process " +
                                           std::to_string(getpid()) + " (store_tests)");
    EXPECT_FALSE(open_database_for_rebuild(dir_.path()).is_open());
    EXPECT_EQ(create_database(dir_.path()).fault(), OpenFault::in_use);
    // The first still holds it against another process.
    EXPECT_EQ(in_child([&] { _exit(open_database(dir_.path()).fault() == OpenFault::in_use ? 0 : 1); }), 0);
  }
  {
    e2e::HeldDatabase holder(dir_.path());
    ASSERT_TRUE(holder.holding());
    for (bool tool : {false, true}) {
      const PlaceDatabase refused = tool ? open_data_file(dir_.path(), true) : open_database(dir_.path());
      EXPECT_EQ(refused.fault(), OpenFault::in_use);
      EXPECT_EQ(refused.holder().pid, holder.pid());
      EXPECT_EQ(refused.holder().program, "store_tests");
    }
  }
  // Once the holder has gone the database opens, closed in order.
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::none);
}

// Opening a directory without a database makes nothing there, not even a
// lock file.
TEST_F(Safety, NothingIsMadeWhereThereIsNoDatabase) {
  EXPECT_TRUE(open_database(dir_.path()).missing());
  EXPECT_TRUE(open_database_for_rebuild(dir_.path()).missing());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// ---- Recovery

// A program that ended without closing the database (here a child that
// ends at once after its adds, as kill -9 would end it) leaves its indexes
// behind HL.DAT; the next open rebuilds both and every place is found.
TEST_F(Safety, AnUncleanShutdownRebuildsBothIndexes) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 40; ++n) add(db, numbered(n)); }
  const std::vector<uint8_t> names_before = read_file(dir_.file("HL.IDX"));
  ASSERT_EQ(in_child([&] {
              // A small buffer writes nodes on the way, as a large one does
              // on a larger database.
              node_buffer_policies().database = kSmallNodes;
              PlaceDatabase db = open_database(dir_.path());
              for (int n = 40; n < 400; ++n) add(db, numbered(n));
              _exit(0);
            }),
            0);
  const std::vector<uint8_t> names_after = read_file(dir_.file("HL.IDX"));
  ASSERT_GT(names_after.size(), names_before.size()) << "nodes written on the way";
  EXPECT_TRUE(std::equal(names_before.begin(), names_before.begin() + kHeaderSize, names_after.begin()))
      << "the header waits for the close";
  EXPECT_EQ(lock_content().substr(0, 5), "open ");

  std::vector<std::pair<int64_t, int64_t>> progress;
  std::vector<RecoveryReason> reasons;
  PlaceDatabase db = open_database(dir_.path(), [&](RecoveryReason reason, int64_t done, int64_t total) {
    reasons.push_back(reason);
    progress.emplace_back(done, total);
  });
  ASSERT_TRUE(db.is_open());
  const RecoveryReport& report = db.recovery();
  EXPECT_EQ(report.reason, RecoveryReason::unclean_shutdown);
  EXPECT_TRUE(report.rebuild.replaced);
  EXPECT_EQ(report.rebuild.records, 400);
  EXPECT_EQ(report.rebuild.tail.position, -1);
  EXPECT_TRUE(report.rebuild.same_names.empty());
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), std::make_pair(int64_t{0}, int64_t{800}));
  EXPECT_EQ(progress.back(), std::make_pair(int64_t{800}, int64_t{800}));
  EXPECT_EQ(std::set<RecoveryReason>(reasons.begin(), reasons.end()),
            std::set<RecoveryReason>{RecoveryReason::unclean_shutdown});
  expect_every_record_found(db);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.IDX.NEW")));
  db.close();
  EXPECT_EQ(open_database(dir_.path()).recovery().reason, RecoveryReason::none);
}

// A database that has no lock file (one from before lock files) or one that
// was closed in order opens as it is, its index files untouched.
TEST_F(Safety, ADatabaseClosedInOrderOpensAsItIs) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 50; ++n) add(db, numbered(n)); }
  const std::vector<uint8_t> names = read_file(dir_.file("HL.IDX"));
  const std::vector<uint8_t> sounds = read_file(dir_.file("HLSZ.IDX"));
  for (bool with_lock_file : {true, false}) {
    if (!with_lock_file) std::filesystem::remove(dir_.file("HL.LCK"));
    PlaceDatabase db = open_database(dir_.path());
    ASSERT_TRUE(db.is_open());
    EXPECT_EQ(db.recovery().reason, RecoveryReason::none);
    db.close();
    EXPECT_EQ(read_file(dir_.file("HL.IDX")), names);
    EXPECT_EQ(read_file(dir_.file("HLSZ.IDX")), sounds);
  }
}

// A partial record at the end of HL.DAT is set aside in a file of its own
// and cut before anything is added, so that new places land on the record
// grid and are found; it is never indexed.
TEST_F(Safety, APartialRecordIsSetAsideBeforeAnythingIsAdded) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Oslo"); add(db, "Lima"); add(db, "Rome"); }
  std::vector<uint8_t> data = read_file(dir_.file("HL.DAT"));
  const std::vector<uint8_t> tail = {'P', 'a', 'r', 't', 0, 1, 2};
  data.insert(data.end(), tail.begin(), tail.end());
  write_file(dir_.file("HL.DAT"), data);
  {
    PlaceDatabase db = open_database(dir_.path());
    ASSERT_TRUE(db.is_open());
    const RecoveryReport& report = db.recovery();
    EXPECT_EQ(report.reason, RecoveryReason::partial_record);
    EXPECT_EQ(report.rebuild.tail.position, 273);
    EXPECT_EQ(report.rebuild.tail.size, 7);
    EXPECT_EQ(report.rebuild.tail.kept_in, dir_.file("HL.DAT.partial-273"));
    EXPECT_EQ(read_file(dir_.file("HL.DAT.partial-273")), tail);
    EXPECT_EQ(db.data_length(), 273);
    add(db, "Quito");
    add(db, "Accra");
    expect_every_record_found(db);
  }
  // The same tail once more: the first file is kept, the second is another.
  data = read_file(dir_.file("HL.DAT"));
  data.resize(273);
  data.insert(data.end(), tail.begin(), tail.end());
  write_file(dir_.file("HL.DAT"), data);
  PlaceDatabase db = open_database(dir_.path());
  EXPECT_EQ(db.recovery().rebuild.tail.kept_in, dir_.file("HL.DAT.partial-273-1"));
  EXPECT_EQ(read_file(dir_.file("HL.DAT.partial-273-1")), tail);
  expect_every_record_found(db);
}

// Two places of one name (written by another program, or left by a crash
// between two saves) would stop a rebuild; the recovery gives the later one
// a name of its own, so that the database always opens whole.
TEST_F(Safety, TheRecoveryRenamesLaterPlacesOfOneName) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Lima"); add(db, "Oslo"); }
  std::vector<uint8_t> data = read_file(dir_.file("HL.DAT"));
  for (const char* name : {"LIMA", "lima"}) {
    const std::vector<uint8_t> more = record_bytes(name);
    data.insert(data.end(), more.begin(), more.end());
  }
  write_file(dir_.file("HL.DAT"), data);
  write_file(dir_.file("HL.LCK"), {'o', 'p', 'e', 'n', ' ', '1', ' ', 'x', '\n'});
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  const std::vector<SameName>& renamed = db.recovery().rebuild.same_names;
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed[0].position, 182);
  EXPECT_EQ(renamed[0].new_name, "LIMA (2)");
  EXPECT_EQ(renamed[1].position, 273);
  EXPECT_EQ(renamed[1].new_name, "lima (3)");
  EXPECT_EQ(renamed[1].first_position, 0);
  EXPECT_EQ(renamed[1].first_name, "Lima");
  expect_every_record_found(db);
}

// Any content of the lock file but "closed" counts as open: a rebuild costs
// little, indexes that lag behind HL.DAT cost places.
TEST_F(Safety, AnUnknownLockFileCountsAsOpen) {
  { PlaceDatabase db = create_database(dir_.path()); add(db, "Lima"); }
  for (const std::string content : {"closed", "closed\nclosed\n", "open", "\n", "Closed\n"}) {
    write_file(dir_.file("HL.LCK"), std::vector<uint8_t>(content.begin(), content.end()));
    PlaceDatabase db = open_database(dir_.path());
    EXPECT_EQ(db.recovery().reason, RecoveryReason::unclean_shutdown) << content;
  }
}

// ---- Commit

// What a commit leaves on disk is a whole database: a copy taken right
// after one (as a power cut would leave it) opens as it is, every place
// found, both trees sound.
TEST_F(Safety, WhatACommitLeavesOnDiskIsWhole) {
  PlaceDatabase db = create_database(dir_.path());
  ScratchDirectory copy;
  for (int n = 0; n < 300; ++n) {
    add(db, numbered(n));
    if (n % 60 != 59) continue;
    db.commit();
    for (const char* name : {"HL.DAT", "HL.IDX", "HLSZ.IDX"})
      write_file(copy.file(name), read_file(dir_.file(name)));
    PlaceDatabase copied = open_database(copy.path());
    ASSERT_TRUE(copied.is_open());
    EXPECT_EQ(copied.recovery().reason, RecoveryReason::none);
    EXPECT_EQ(copied.data_length(), (n + 1) * kPlaceRecordSize);
    expect_every_record_found(copied);
  }
}

// A commit writes what the engine would have written later anyway: the
// files after the same work, committed after every step or never, are the
// same bytes.
TEST_F(Safety, CommitsChangeNoByteOfTheFiles) {
  ScratchDirectory other;
  for (const ScratchDirectory* where : {&dir_, &other}) {
    const bool commit = where == &dir_;
    PlaceDatabase db = create_database(where->path());
    for (int n = 0; n < 160; ++n) {
      add(db, numbered(n));
      if (n % 3 == 0) {
        // A change of name, as the edit screen makes it.
        const int32_t position = (n / 2) * kPlaceRecordSize;
        PlaceRecord old_record;
        ASSERT_EQ(pread(db.data_fd(), &old_record, sizeof old_record, position), kPlaceRecordSize);
        IndexEntry name = place_key(old_record, IndexRole::names, position);
        IndexEntry sound = place_key(old_record, IndexRole::sounds, position);
        ASSERT_EQ(index_delete(name, db.names()), 1);
        ASSERT_EQ(index_delete(sound, db.sounds()), 1);
        PlaceRecord renamed = place_named(numbered(n) + " renamed");
        lseek(db.data_fd(), position, SEEK_SET);
        ASSERT_EQ(place_store(db, renamed, 1), 0);
      }
      if (commit) db.commit();
    }
  }
  for (const char* name : {"HL.DAT", "HL.IDX", "HLSZ.IDX"})
    EXPECT_EQ(read_file(dir_.file(name)), read_file(other.file(name))) << name;
}

// ---- Damage met at opening and on a walk

// An index of the other kind in an index's place is noticed at opening:
// name keys are 40 characters long, sound keys 10.
TEST_F(Safety, AnIndexOfTheOtherKindIsNoticedAtOpening) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 30; ++n) add(db, numbered(n)); }
  const std::vector<uint8_t> names = read_file(dir_.file("HL.IDX"));
  const std::vector<uint8_t> sounds = read_file(dir_.file("HLSZ.IDX"));
  write_file(dir_.file("HL.IDX"), sounds);
  EXPECT_REPORT(open_database(dir_.path()), "^\n  ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 0\n$");
  write_file(dir_.file("HL.IDX"), names);
  write_file(dir_.file("HLSZ.IDX"), names);
  EXPECT_REPORT(open_database(dir_.path()), "^\n  ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 0\n$");
  // The fault came before anything was written.
  EXPECT_EQ(lock_content(), "closed\n");
}

// A name index that gives one record twice (here an entry of another key
// made to point at a listed record, in place of the entry of a third, so
// that the count of entries is right) is damage when a listing meets the
// record the second time.
TEST_F(Safety, AListingThatMeetsARecordTwiceIsAFault) {
  {
    PlaceDatabase db = create_database(dir_.path());
    for (const char* name : {"Lima", "Oslo", "Rome"}) add(db, name);
    IndexEntry again = make_entry(std::string(40, 'Z'), 91);
    ASSERT_EQ(index_insert(again, db.names()), 1);
    IndexEntry rome = make_entry("ROME" + std::string(36, ' '), 182);
    ASSERT_EQ(index_delete(rome, db.names()), 1);
  }
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  auto list = [&db] {
    PlaceRecord record;
    int32_t position;
    place_list_first(db);
    while (place_list_next(db, record, position, "Read error", 213) == 1) {
    }
  };
  EXPECT_REPORT(list(), "^\n  ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 0\n$");
}

// ---- The rollback journal and the count of entries

// A step stopped before its commit (an edit, a rename, an add into a
// deleted place's slot, all in one step here) is taken back at the next
// opening: the records as they were, HL.DAT's length as it was, the
// indexes rebuilt, and the journal gone.
TEST_F(Safety, AStepStoppedBeforeItsCommitIsTakenBack) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 30; ++n) add(db, numbered(n)); }
  const std::vector<uint8_t> data_before = read_file(dir_.file("HL.DAT"));
  ASSERT_EQ(in_child([&] {
              PlaceDatabase db = open_database(dir_.path());
              PlaceRecord edited = place_named(numbered(3));
              set_padded(edited.gmt_adjust, 7, "4");
              lseek(db.data_fd(), 3 * kPlaceRecordSize, SEEK_SET);
              place_store(db, edited, 0);
              PlaceRecord renamed = place_named("Renamed");
              lseek(db.data_fd(), 5 * kPlaceRecordSize, SEEK_SET);
              place_store(db, renamed, 0);
              add(db, "Appended");
              _exit(0);
            }),
            0);
  EXPECT_NE(read_file(dir_.file("HL.DAT")), data_before);
  EXPECT_GT(read_file(dir_.file("HL.JNL")).size(), 0u);
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::rolled_back);
  EXPECT_EQ(read_file(dir_.file("HL.DAT")), data_before);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.JNL")));
  expect_every_record_found(db);
}

// A step that ended leaves its entries in the journal's file (a step ends
// by unmarking the header, not by cutting the file). A later, shorter step
// stopped before its commit puts back its own record alone: the first
// step's renames, committed, stay.
TEST_F(Safety, AnEndedStepsEntriesAreNotPutBackWithALaterOnes) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 30; ++n) add(db, numbered(n)); }
  ASSERT_EQ(in_child([&] {
              PlaceDatabase db = open_database(dir_.path());
              for (int n : {4, 6, 8}) {
                PlaceRecord renamed = place_named("Renamed " + std::to_string(n));
                lseek(db.data_fd(), n * kPlaceRecordSize, SEEK_SET);
                place_store(db, renamed, 0);
              }
              db.commit();
              PlaceRecord edited = place_named(numbered(3));
              set_padded(edited.gmt_adjust, 7, "4");
              lseek(db.data_fd(), 3 * kPlaceRecordSize, SEEK_SET);
              place_store(db, edited, 0);
              _exit(0);
            }),
            0);
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::rolled_back);
  for (int n : {4, 6, 8}) {
    PlaceRecord record;
    place_read_at(db, record, n * kPlaceRecordSize, "Read error", 0);
    EXPECT_EQ(std::string(record.name, 10), "Renamed " + std::to_string(n) + " ") << n;
  }
  PlaceRecord third;
  place_read_at(db, third, 3 * kPlaceRecordSize, "Read error", 0);
  EXPECT_EQ(std::string(third.gmt_adjust, 7), std::string(place_named(numbered(3)).gmt_adjust, 7));
  expect_every_record_found(db);
}

// A program that ends on a report, even one whose way out closes the
// database, leaves it marked open: the next one rebuilds.
TEST_F(Safety, AReportNeverClosesTheDatabaseInOrder) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 5; ++n) add(db, numbered(n)); }
  EXPECT_EQ(in_child([&] {
              PlaceDatabase db = open_database(dir_.path());
              report_configure(ReportWording::horalis, [&db] { db.close(); }, nullptr);
              add(db, "Not Committed");
              report_fatal("Write error", 320, 5);
            }),
            1);
  EXPECT_EQ(lock_content().substr(0, 5), "open ");
  PlaceDatabase db = open_database(dir_.path());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::unclean_shutdown);
  expect_every_record_found(db);
}

// A journal whose header was cut short kept nothing: no change was begun
// under it, so nothing is put back, and it goes.
TEST_F(Safety, AJournalCutShortKeptNothing) {
  { PlaceDatabase db = create_database(dir_.path()); for (int n = 0; n < 5; ++n) add(db, numbered(n)); }
  const std::vector<uint8_t> data_before = read_file(dir_.file("HL.DAT"));
  write_file(dir_.file("HL.JNL"), {'H', 'L', 'J', 'O', 'U'});
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.recovery().reason, RecoveryReason::none);
  EXPECT_EQ(read_file(dir_.file("HL.DAT")), data_before);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("HL.JNL")));
}

// An index that does not hold one entry per place of HL.DAT (an entry
// lost, an entry of no place) is rebuilt at opening, and said so.
TEST_F(Safety, AnIndexWithoutOneEntryPerPlaceIsRebuiltAtOpening) {
  const std::function<void(PlaceDatabase&)> damages[] = {
      [](PlaceDatabase& db) {
        IndexEntry lost = place_key(place_named(numbered(7)), IndexRole::sounds, 7 * kPlaceRecordSize);
        ASSERT_EQ(index_delete(lost, db.sounds()), 1);
      },
      [](PlaceDatabase& db) {
        IndexEntry stray = make_entry(std::string(40, 'Q'), 0);
        ASSERT_EQ(index_insert(stray, db.names()), 1);
      },
  };
  for (const auto& damage : damages) {
    ScratchDirectory dir;
    {
      PlaceDatabase db = create_database(dir.path());
      for (int n = 0; n < 20; ++n) add(db, numbered(n));
      damage(db);
    }
    PlaceDatabase db = open_database(dir.path());
    ASSERT_TRUE(db.is_open());
    EXPECT_EQ(db.recovery().reason, RecoveryReason::entry_count);
    EXPECT_EQ(db.recovery().rebuild.records, 20);
    expect_every_record_found(db);
  }
}

}  // namespace
}  // namespace store_test
