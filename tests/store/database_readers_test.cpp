// Readers beside the one writer: the lock file's state and counter, a
// reader that sees each save of a writer in another process whole or not
// at all (and never half), one that follows the files horafix and
// --compact replace, one that puts right what a writer that ended mid-save
// left, and a second writer that is refused or waits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "index/file_access.h"
#include "index/index_search.h"
#include "store/database.h"
#include "store/database_lock.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "support/writer_process.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// The names of the places of a database in name order, as one batch of
// reads; each record read must carry the key that led to it, and the
// names must come in order, each once.
std::vector<std::string> listed_names(PlaceDatabase& db) {
  ReadBatch batch(db);
  std::vector<std::string> names;
  PlaceRecord record;
  int32_t position = 0;
  place_list_first(db);
  while (place_list_next(db, record, position, "Read error", 213) == 1) {
    std::string name(record.name, 40);
    names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
  }
  return names;
}

std::string lock_file_of(const std::string& state, uint64_t commits) {
  std::string content(kLockFileSize, '\0');
  state.copy(content.data(), state.size());
  for (int i = 0; i < 8; ++i) content[kLockCommits + i] = static_cast<char>(commits >> (8 * i));
  return content;
}

class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    report_configure(ReportWording::horalis, nullptr, nullptr);
    e2e::make_database(dir_.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  }
  ScratchDirectory dir_;
};

// ---- The lock file

TEST(LockFile, StateAndCounterAsTheyAreRead) {
  struct Case {
    std::string content;
    bool open;
    long pid;
    const char* program;
    uint64_t commits;
  };
  const Case cases[] = {
      {"", false, 0, "", 0},
      {"closed\n", false, 0, "", 0},
      // As programs before the counter left it: the whole file is the state.
      {"open 12 horalis\n", true, 12, "horalis", 0},
      {"closed\nclosed\n", true, 0, "", 0},
      {"Closed\n", true, 0, "", 0},
      {lock_file_of("closed\n", 6), false, 0, "", 6},
      {lock_file_of("open 4321 horaload\n", (uint64_t{1} << 40) + 3), true, 4321, "horaload",
       (uint64_t{1} << 40) + 3},
      {lock_file_of("", 2), false, 0, "", 2},
  };
  for (const Case& c : cases) {
    const LockState state = lock_state_of(c.content);
    EXPECT_EQ(state.open, c.open) << c.content;
    EXPECT_EQ(state.pid, c.pid) << c.content;
    EXPECT_EQ(state.program, c.program) << c.content;
    EXPECT_EQ(state.commits, c.commits) << c.content;
  }
}

// Each change moves the counter to odd at its first write and to even at
// its commit; a writer that only reads moves nothing.
TEST_F(Readers, TheCounterIsOddOnlyWhileAChangeIsWritten) {
  auto counter = [&] { return lock_state_of(e2e::read_file(dir_.file("HL.LCK"))).commits; };
  PlaceDatabase db = open_database(dir_.path());
  const uint64_t opened = counter();
  EXPECT_EQ(opened % 2, 0u);
  listed_names(db);
  EXPECT_EQ(counter(), opened);
  PlaceRecord record = place_named("Quito");
  place_add_position(db);
  ASSERT_EQ(place_store(db, record, 1), 0);
  EXPECT_EQ(counter() % 2, 1u) << "a change under way";
  db.commit();
  EXPECT_EQ(counter(), opened + 2);
  db.commit();
  EXPECT_EQ(counter(), opened + 2) << "a commit of nothing";
  db.close();
  EXPECT_EQ(counter(), opened + 2);
  EXPECT_EQ(e2e::lock_state_line(dir_.path()), "closed\n");
}

// ---- A reader beside a writer

TEST_F(Readers, AReaderSeesEachSaveOfTheWriterWhole) {
  e2e::WriterProcess writer(dir_.path());
  ASSERT_TRUE(writer.holding());
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open()) << open_fault_text(reader);
  EXPECT_FALSE(reader.writable());
  EXPECT_EQ(reader.holder().pid, writer.pid());
  EXPECT_EQ(read_only_text(reader), "Read-only: the database is open for changes in store_tests, process " +
                                        std::to_string(writer.pid()) + ".");
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));

  const uint64_t view = reader.view();
  ASSERT_TRUE(writer.add({"Quito", "", "-5"}));
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo", "Quito"}));
  EXPECT_NE(reader.view(), view) << "the nodes kept were dropped";

  // A save under way keeps the reader out; its commit lets it in.
  ASSERT_TRUE(writer.begin_add({"Accra"}));
  {
    ReadBatch batch(reader, false);
    EXPECT_FALSE(batch.held());
  }
  std::vector<std::string> seen;
  std::thread reading([&] { seen = listed_names(reader); });
  ASSERT_TRUE(writer.commit());
  reading.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"Accra", "Lima", "Oslo", "Quito"}));

  ASSERT_TRUE(writer.edit_gmt("Lima", "-4"));
  ASSERT_TRUE(writer.remove("Oslo"));
  {
    ReadBatch batch(reader);
    PlaceRecord record = place_named("lima");
    int32_t position = 0;
    ASSERT_EQ(place_find(reader, record, position, 1), 1);
    EXPECT_EQ(std::string(record.gmt_adjust, 2), "-4");
  }
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Accra", "Lima", "Quito"}));
  writer.close();
  reader.close();
  EXPECT_EQ(e2e::check_indexes(dir_.path()), "");
}

// A reader never writes, not even the lock file's state: the writer that
// comes after it finds the database as the last writer left it.
TEST_F(Readers, AReaderChangesNoFile) {
  auto files = [&] {
    std::string all;
    for (const char* name : {"HL.DAT", "HL.IDX", "HLSZ.IDX", "HL.LCK"}) all += e2e::read_file(dir_.file(name));
    return all;
  };
  const std::string before = files();
  {
    PlaceDatabase reader = open_database_for_reading(dir_.path());
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));
    EXPECT_GE(reader.change_fd(), 0);
    EXPECT_FALSE(reader.take_changes());
  }
  EXPECT_EQ(files(), before);
}

// Many saves, one after another, while a reader lists again and again with
// a node buffer smaller than the indexes (so that the writer writes nodes
// back between commits and the reader reads them again): every listing
// is in order, each name once, each record the one its key names, and
// the places only ever grow, each save whole.
TEST_F(Readers, ListingsDuringManySavesAreAlwaysWhole) {
  const NodeBufferPolicies saved = node_buffer_policies();
  node_buffer_policies().database = {4, true};
  std::vector<e2e::Place> places;
  for (int n = 0; n < 120; ++n) places.push_back({"Place " + std::to_string(1000 + n * 37 % 120), "", "1"});
  e2e::WriterProcess writer(dir_.path());
  ASSERT_TRUE(writer.holding());
  std::atomic<bool> saving = true;
  std::thread writing([&] {
    for (std::size_t i = 0; i < places.size(); i += 3)
      EXPECT_TRUE(writer.add_all({places[i], places[i + 1], places[i + 2]}));
    saving = false;
  });
  std::size_t last = 0;
  int listings = 0;
  while (saving || listings == 0) {
    PlaceDatabase reader = open_database_for_reading(dir_.path(), [](const LockHolder&) { return true; });
    ASSERT_TRUE(reader.is_open()) << open_fault_text(reader);
    for (int again = 0; again < 5; ++again) {
      const std::vector<std::string> names = listed_names(reader);
      ++listings;
      EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << listings;
      EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << listings;
      EXPECT_EQ((names.size() - 2) % 3, 0u) << "half a save: " << names.size();
      EXPECT_GE(names.size(), last);
      last = names.size();
    }
  }
  writing.join();
  writer.close();
  node_buffer_policies() = saved;
  EXPECT_GT(listings, 1);
  EXPECT_EQ(e2e::check_indexes(dir_.path()), "");
}

// horafix builds new indexes beside the old ones and renames them over
// them: a reader goes on with the new ones.
TEST_F(Readers, AReaderFollowsIndexesThatHorafixReplaced) {
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));
  const std::string yes = "y\n";
  const e2e::RunResult fixed = e2e::run_plain(e2e::horafix_path(), e2e::Options{{dir_.path()}}, &yes);
  ASSERT_EQ(fixed.status, 0) << fixed.out;
  const uint64_t view = reader.view();
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));
  EXPECT_NE(reader.view(), view);
  ReadBatch batch(reader);
  PlaceRecord record = place_named("OSLO");
  int32_t position = -1;
  EXPECT_EQ(place_find(reader, record, position, 1), 1);
  EXPECT_EQ(position, 0);
}

// horafix --compact writes HL.DAT anew and moves the places up: the
// reader opens the new data file, and reads each place where it is now.
TEST_F(Readers, AReaderFollowsADataFileThatACompactionReplaced) {
  {
    e2e::WriterProcess writer(dir_.path());
    ASSERT_TRUE(writer.holding());
    ASSERT_TRUE(writer.remove("Oslo"));
  }
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open());
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima"}));
  const std::string yes = "y\n";
  const e2e::RunResult compacted =
      e2e::run_plain(e2e::horafix_path(), e2e::Options{{"--compact", dir_.path()}}, &yes);
  ASSERT_EQ(compacted.status, 0) << compacted.out;
  ReadBatch batch(reader);
  PlaceRecord record = place_named("LIMA");
  int32_t position = -1;
  ASSERT_EQ(place_find(reader, record, position, 1), 1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(std::string(record.name, 4), "Lima");
  EXPECT_EQ(reader.data_length(), kPlaceRecordSize);
}

// A writer that ended in the middle of a save (kill -9) leaves the counter
// odd: the reader's next batch puts the database right as the writer for
// a moment, and reads it whole; the database is closed in order after.
TEST_F(Readers, AWriterThatDiesMidSaveIsPutRightByAReader) {
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open());
  {
    e2e::WriterProcess writer(dir_.path());
    ASSERT_TRUE(writer.holding());
    ASSERT_TRUE(writer.begin_add({"Accra"}));
    writer.crash();
  }
  EXPECT_EQ(lock_state_of(e2e::read_file(dir_.file("HL.LCK"))).commits % 2, 1u);
  const std::vector<std::string> names = listed_names(reader);
  // The record of an added place was written whole: it is in, or not at all.
  EXPECT_TRUE(names == (std::vector<std::string>{"Accra", "Lima", "Oslo"}) ||
              names == (std::vector<std::string>{"Lima", "Oslo"}));
  EXPECT_EQ(reader.recovery().reason, RecoveryReason::unclean_shutdown);
  EXPECT_EQ(e2e::lock_state_line(dir_.path()), "closed\n");
  reader.close();
  EXPECT_EQ(e2e::check_indexes(dir_.path()), "");
}

// A reader that opens a database left open finds no writer to put it
// right and does so itself first; beside a writer that has not yet put it
// right, it waits for as long as it is told, else is refused.
TEST_F(Readers, ADatabaseLeftOpenIsPutRightBeforeItIsRead) {
  e2e::write_file(dir_.file("HL.LCK"), "open 1 horalis\n");
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open()) << open_fault_text(reader);
  EXPECT_EQ(reader.recovery().reason, RecoveryReason::unclean_shutdown);
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));
  EXPECT_EQ(e2e::lock_state_line(dir_.path()), "closed\n");
  reader.close();

  // A writer that holds the lock but has not marked the database open
  // (horafix at its question, after a crash) is waited for.
  e2e::write_file(dir_.file("HL.LCK"), lock_file_of("open 1 horalis\n", 0));
  int taken[2];
  ASSERT_EQ(pipe(taken), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    DatabaseLock lock;
    const char held = lock.take(dir_.path()) == LockOutcome::held ? 'y' : 'n';
    if (write(taken[1], &held, 1) != 1 || held != 'y') _exit(1);
    pause();
    _exit(0);
  }
  char held = 'n';
  ASSERT_EQ(read(taken[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  int waits = 0;
  const PlaceDatabase refused = open_database_for_reading(dir_.path(), [&](const LockHolder& writer) {
    EXPECT_EQ(writer.pid, holder);
    return ++waits < 3;
  });
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(refused.fault(), OpenFault::unrecovered);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(open_fault_text(refused), "the database in " + dir_.path() + " was left half-changed, and process " +
                                           std::to_string(holder) +
                                           " (store_tests), which may change it now, has not yet put it right");
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

// A reader already open meets a database that its writer left open (it
// ended after its last commit) while another writer puts it right: the
// reader is kept out until the indexes are rebuilt, not let in at the
// moment the new writer has only taken the lock. When that writer ends
// before it is done, the reader does the rebuild itself.
TEST_F(Readers, AReaderOpenAlreadyWaitsForTheRebuildOfADatabaseLeftOpen) {
  PlaceDatabase reader = open_database_for_reading(dir_.path());
  ASSERT_TRUE(reader.is_open());
  const uint64_t seen = lock_state_of(e2e::read_file(dir_.file("HL.LCK"))).commits;
  e2e::write_file(dir_.file("HL.LCK"), lock_file_of("open 1 horalis\n", seen + 2));
  int opened[2];
  ASSERT_EQ(pipe(opened), 0);
  const pid_t rebuilder = fork();
  if (rebuilder == 0) {
    // horafix's opening: the lock and HL.DAT, the rebuild still to come.
    PlaceDatabase db = open_database_for_rebuild(dir_.path());
    const char held = db.is_open() ? 'y' : 'n';
    if (write(opened[1], &held, 1) != 1 || held != 'y') _exit(1);
    pause();
    _exit(0);
  }
  char held = 'n';
  ASSERT_EQ(read(opened[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  {
    ReadBatch batch(reader, false);
    EXPECT_FALSE(batch.held());
  }
  kill(rebuilder, SIGKILL);
  waitpid(rebuilder, nullptr, 0);
  EXPECT_EQ(listed_names(reader), (std::vector<std::string>{"Lima", "Oslo"}));
  EXPECT_EQ(reader.recovery().reason, RecoveryReason::unclean_shutdown);
  EXPECT_EQ(e2e::lock_state_line(dir_.path()), "closed\n");
}

// ---- Writers stay one

TEST_F(Readers, ASecondWriterWaitsWhenAskedTo) {
  auto writer = std::make_unique<e2e::WriterProcess>(dir_.path());
  ASSERT_TRUE(writer->holding());
  const pid_t first = writer->pid();
  EXPECT_EQ(open_database(dir_.path()).fault(), OpenFault::in_use);
  int waits = 0;
  std::thread ending([&] {
    while (waits < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writer->close();
  });
  PlaceDatabase second = open_database(dir_.path(), {}, [&](const LockHolder& holder) {
    EXPECT_EQ(holder.pid, first);
    ++waits;
    return true;
  });
  ending.join();
  ASSERT_TRUE(second.is_open());
  EXPECT_TRUE(second.writable());
  EXPECT_GE(waits, 2);
  EXPECT_EQ(second.recovery().reason, RecoveryReason::none);
}

// A reader becomes the writer once no other program is: opened anew for
// writing; while another is, it stays a reader and nothing is closed.
TEST_F(Readers, AReaderBecomesTheWriterOnceThereIsNone) {
  auto writer = std::make_unique<e2e::WriterProcess>(dir_.path());
  PlaceDatabase db = open_database_for_reading(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_TRUE(db.writer_present());
  EXPECT_FALSE(db.take_writer());
  EXPECT_FALSE(db.writable());
  EXPECT_EQ(listed_names(db), (std::vector<std::string>{"Lima", "Oslo"}));
  writer->close();
  EXPECT_FALSE(db.writer_present());
  const uint64_t view = db.view();
  ASSERT_TRUE(db.take_writer());
  EXPECT_TRUE(db.writable());
  EXPECT_NE(db.view(), view);
  PlaceRecord record = place_named("Quito");
  place_add_position(db);
  ASSERT_EQ(place_store(db, record, 1), 0);
  db.commit();
  EXPECT_EQ(listed_names(db), (std::vector<std::string>{"Lima", "Oslo", "Quito"}));
  EXPECT_EQ(open_database(dir_.path()).fault(), OpenFault::in_use);
}

}  // namespace
}  // namespace store_test
