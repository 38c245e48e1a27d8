// What reading beside the writer costs. A database of 100,000 places; the
// same 100,000 look-ups by name (place_find and its record), in batches of
// 57, as many as one Master Clock screen holds: first in the writer, which
// reads its own files without a lock, then in a reader beside a writer in
// another process, each batch under one read lock (ReadBatch). Then what
// the readers' locks add to a commit: a save (place_store and commit)
// against the lock's part of it alone (the pending and read bytes locked,
// the counter written twice, both let go), each on its own, and saves with
// a reader reading batch after batch beside them. Prints milliseconds and
// the ratios; goals: reader <= 1.3 x writer, locks <= 5 % of a commit.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "index/file_access.h"
#include "store/database.h"
#include "store/database_lock.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/writer_process.h"

namespace {

constexpr int kPlaces = 100000;
constexpr int kLookups = 100000;
constexpr int kBatch = 57;
constexpr int kRounds = 5;
constexpr int kSaves = 200;

std::string place_name(int n) { return "Place " + std::to_string(100000 + n * 7919 % 900000); }

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void make_database(const std::string& directory) {
  PlaceDatabase db = create_database(directory);
  db.keep_nodes_for_load();
  for (int n = 0; n < kPlaces; ++n) {
    PlaceRecord record = e2e::make_record({place_name(n), "", "1"});
    lseek(db.data_fd(), 0, SEEK_END);
    if (place_store(db, record, 1) != 0) std::abort();
  }
}

// The names looked up, in an order of their own.
std::vector<PlaceRecord> lookups() {
  std::vector<PlaceRecord> records;
  std::mt19937 random(25);
  for (int i = 0; i < kLookups; ++i) records.push_back(e2e::make_record({place_name(static_cast<int>(random() % kPlaces))}));
  return records;
}

// Milliseconds for every look-up, batch by batch; the best of the rounds
// (the first fills the node buffer).
double time_lookups(PlaceDatabase& db, const std::vector<PlaceRecord>& names) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t first = 0; first < names.size(); first += kBatch) {
      ReadBatch batch(db);
      for (std::size_t i = first; i < std::min(names.size(), first + kBatch); ++i) {
        PlaceRecord record = names[i];
        int32_t position;
        if (place_find(db, record, position, 1) != 1) std::abort();
      }
    }
    rounds.push_back(ms_since(start));
  }
  return *std::min_element(rounds.begin(), rounds.end());
}

// A save's milliseconds, each: a place of the database rewritten in place
// and committed.
std::vector<double> time_saves(PlaceDatabase& db) {
  std::vector<double> ms;
  for (int i = 0; i < kSaves; ++i) {
    const int k = i * 37 % kPlaces;
    PlaceRecord record = e2e::make_record({place_name(k), "", std::to_string(i % 12)});
    const auto start = std::chrono::steady_clock::now();
    lseek(db.data_fd(), static_cast<off_t>(k) * kPlaceRecordSize, SEEK_SET);
    place_store(db, record, 0);
    db.commit();
    ms.push_back(ms_since(start));
  }
  return ms;
}

std::string fresh_directory() {
  char pattern[] = "/var/tmp/horalis-bench-XXXXXX";
  return std::string(mkdtemp(pattern)) + "/";
}

}  // namespace

int main() {
  report_configure(ReportWording::horalis, nullptr, nullptr);
  const std::string directory = fresh_directory();
  make_database(directory);
  const std::vector<PlaceRecord> names = lookups();

  double writer_ms = 0;
  {
    PlaceDatabase db = open_database(directory);
    writer_ms = time_lookups(db, names);
  }
  double reader_ms = 0;
  {
    e2e::WriterProcess writer(directory);
    if (!writer.holding()) return 1;
    PlaceDatabase db = open_database_for_reading(directory);
    if (!db.is_open() || db.writable()) return 1;
    reader_ms = time_lookups(db, names);
  }

  // A commit, and the lock's part of one alone (a lock file of its own).
  std::vector<double> saves, saves_beside_a_reader, locks;
  {
    PlaceDatabase db = open_database(directory);
    saves = time_saves(db);
    // A reader in another process, reading a batch as often as it can.
    const pid_t reader = fork();
    if (reader == 0) {
      PlaceDatabase beside = open_database_for_reading(directory);
      for (std::size_t i = 0;; i = (i + kBatch) % names.size()) {
        ReadBatch batch(beside);
        for (std::size_t k = i; k < i + kBatch && k < names.size(); ++k) {
          PlaceRecord record = names[k];
          int32_t position;
          place_find(beside, record, position, 1);
        }
      }
    }
    saves_beside_a_reader = time_saves(db);
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }
  {
    const std::string other = fresh_directory();
    DatabaseLock lock;
    if (lock.take(other) != LockOutcome::held) return 1;
    for (int i = 0; i < kSaves; ++i) {
      const auto start = std::chrono::steady_clock::now();
      lock.begin_write();
      lock.end_write();
      locks.push_back(ms_since(start));
    }
    lock.release();
    std::filesystem::remove_all(other);
  }
  std::filesystem::remove_all(directory);

  std::printf("%d look-ups by name in batches of %d, in a database of %d places, best of %d rounds:\n", kLookups,
              kBatch, kPlaces, kRounds);
  std::printf("  writer (no lock)                          %9.1f ms\n", writer_ms);
  std::printf("  reader beside a writer (a read lock each) %9.1f ms\n", reader_ms);
  std::printf("  ratio, reader / writer:                   %9.2f  (goal <= 1.3)\n", reader_ms / writer_ms);
  std::printf("A save (rewritten in place, committed), %d each, median milliseconds, under /var/tmp:\n", kSaves);
  std::printf("  commit                                    %9.3f ms\n", median(saves));
  std::printf("  commit beside a reader reading batches    %9.3f ms\n", median(saves_beside_a_reader));
  std::printf("  the readers' locks of a commit alone      %9.4f ms\n", median(locks));
  std::printf("  ratio, locks / commit:                    %9.2f %%  (goal <= 5 %%)\n",
              100.0 * median(locks) / median(saves));
  return 0;
}
