// What a durable save costs: a place added (or rewritten in place) to a
// database of 10,000 places, as the add and edit screens save it. Before:
// place_store alone, as the program saved until now (nothing synced; nodes
// reach the disk when the buffer needs their slot, headers at the close).
// After: place_store and commit (changed nodes and headers written, then
// HL.DAT and both index files synced with fdatasync). The peer is SQLite
// inserting the same places one transaction each, with its settings named.
// Prints milliseconds per save (mean and median) and the ratios.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "support/place_db.h"

namespace {

constexpr int kPlacesBefore = 10000;
constexpr int kSaves = 200;

PlaceRecord make_record(const std::string& name) {
  return e2e::make_record({name, name, "1", 'N', "", "", 'E'});
}

std::string place_name(int n) { return "Place " + std::to_string(100000 + n * 7919 % 900000); }

struct Times {
  double mean_ms, median_ms;
};

// Runs save once per index and times each run.
Times time_each(int count, const std::function<void(int)>& save) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    save(i);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  double sum = 0;
  for (double m : ms) sum += m;
  std::sort(ms.begin(), ms.end());
  return {sum / count, ms[ms.size() / 2]};
}

// A database of kPlacesBefore places in directory, closed.
void make_database(const std::string& directory) {
  PlaceDatabase db = create_database(directory);
  for (int n = 0; n < kPlacesBefore; ++n) {
    PlaceRecord record = make_record(place_name(n));
    lseek(db.data_fd(), 0, SEEK_END);
    if (place_store(db, record, 1) != 0) std::abort();
  }
}

Times store_adds(const std::string& directory, bool durable) {
  make_database(directory);
  PlaceDatabase db = open_database(directory);
  return time_each(kSaves, [&](int i) {
    PlaceRecord record = make_record(place_name(kPlacesBefore + i));
    lseek(db.data_fd(), 0, SEEK_END);
    if (place_store(db, record, 1) != 0) std::abort();
    if (durable) db.commit();
  });
}

Times store_edits(const std::string& directory, bool durable) {
  make_database(directory);
  PlaceDatabase db = open_database(directory);
  return time_each(kSaves, [&](int i) {
    const int k = i * 37 % kPlacesBefore;
    PlaceRecord record = make_record(place_name(k));
    set_padded(record.gmt_adjust, 7, std::to_string(i % 12).c_str());
    lseek(db.data_fd(), static_cast<off_t>(k) * kPlaceRecordSize, SEEK_SET);
    place_store(db, record, 0);
    if (durable) db.commit();
  });
}

void must(int result, sqlite3* db, const char* what) {
  if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW) return;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

Times sqlite_adds(const std::string& directory, const char* journal_mode) {
  sqlite3* db;
  must(sqlite3_open((directory + "places.sqlite").c_str(), &db), db, "open");
  const std::string setup = std::string("PRAGMA synchronous=FULL; PRAGMA journal_mode=") + journal_mode +
                            ";"
                            "CREATE TABLE places(position INTEGER PRIMARY KEY, name TEXT, sound_key TEXT,"
                            " rest TEXT);"
                            "CREATE UNIQUE INDEX names ON places(upper(name));"
                            "CREATE INDEX sounds ON places(sound_key);";
  must(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), db, "schema");
  sqlite3_stmt* insert;
  must(sqlite3_prepare_v2(db, "INSERT INTO places VALUES(?1,?2,?3,?4)", -1, &insert, nullptr), db, "prepare");
  auto add = [&](int n) {
    const PlaceRecord record = make_record(place_name(n));
    sqlite3_bind_int(insert, 1, 91 * n);
    sqlite3_bind_text(insert, 2, record.name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, record.sound_key, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, record.gmt_adjust, -1, SQLITE_TRANSIENT);
    must(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  };
  must(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (int n = 0; n < kPlacesBefore; ++n) add(n);
  must(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  // Each insert on its own is a transaction of its own, committed.
  const Times times = time_each(kSaves, [&](int i) { add(kPlacesBefore + i); });
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return times;
}

std::string fresh_directory() {
  char pattern[] = "/var/tmp/horalis-bench-XXXXXX";
  return std::string(mkdtemp(pattern)) + "/";
}

}  // namespace

int main() {
  struct Row {
    const char* what;
    Times times;
  };
  std::vector<std::string> directories;
  auto in_fresh = [&](const std::function<Times(const std::string&)>& run) {
    directories.push_back(fresh_directory());
    return run(directories.back());
  };
  const Row rows[] = {
      {"add, before: place_store alone", in_fresh([](auto& d) { return store_adds(d, false); })},
      {"add, after: place_store + commit", in_fresh([](auto& d) { return store_adds(d, true); })},
      {"edit in place, before: place_store alone", in_fresh([](auto& d) { return store_edits(d, false); })},
      {"edit in place, after: place_store + commit", in_fresh([](auto& d) { return store_edits(d, true); })},
      {"SQLite INSERT, a transaction each (FULL, DELETE)", in_fresh([](auto& d) { return sqlite_adds(d, "DELETE"); })},
      {"SQLite INSERT, a transaction each (FULL, WAL)", in_fresh([](auto& d) { return sqlite_adds(d, "WAL"); })},
  };
  for (const std::string& directory : directories) std::filesystem::remove_all(directory);

  std::printf("One save into %d places, %d saves each, in a directory under /var/tmp.\n", kPlacesBefore, kSaves);
  std::printf("SQLite: synchronous=FULL, journal_mode as named, default cache, one transaction per insert.\n");
  std::printf("%-52s %9s %9s\n", "milliseconds per save", "mean", "median");
  for (const Row& row : rows) std::printf("%-52s %9.3f %9.3f\n", row.what, row.times.mean_ms, row.times.median_ms);
  const double sqlite_ms = rows[4].times.median_ms;
  std::printf("ratio, durable add / SQLite (DELETE journal), medians: %.2f\n", rows[1].times.median_ms / sqlite_ms);
  std::printf("ratio, durable add / SQLite (WAL journal), medians:    %.2f\n",
              rows[1].times.median_ms / rows[5].times.median_ms);
  std::printf("ratio, durable add / add before, medians:              %.2f\n",
              rows[1].times.median_ms / rows[0].times.median_ms);
  return 0;
}
