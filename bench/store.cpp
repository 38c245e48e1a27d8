// The place store against SQLite on the same work: 100,000 places appended
// with both index entries, both indexes rebuilt (horafix / CREATE INDEX), and
// 100,000 look-ups by name. Prints each time and its ratio to SQLite's.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/database_path.h"
#include "store/index_search.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"

namespace {

constexpr int kPlaces = 100000;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Distinct place-like names: syllables, with now and then a prefix or suffix
// word, up to 40 characters.
std::vector<std::string> make_names(std::mt19937& random) {
  static constexpr const char* kStarts[] = {"B", "Br", "C", "Ch", "D", "F", "G", "Gr", "H", "K",
                                            "L", "M", "N", "P", "R", "S", "St", "T", "V", "W", "Z"};
  static constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou", "y"};
  static constexpr const char* kEnds[] = {"", "n", "r", "l", "s", "nd", "rt", "m", "ck", "th"};
  static constexpr const char* kPrefixes[] = {"San ", "Port ", "New ", "Saint ", "Fort ", "Lake "};
  static constexpr const char* kSuffixes[] = {"ville", "burg", "ton", "stad", "field", " City",
                                              " Springs", "-on-Sea", "ford", "haven"};
  auto pick = [&random](const auto& table) {
    return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(random)];
  };
  std::set<std::string> upper_seen;
  std::vector<std::string> names;
  while (static_cast<int>(names.size()) < kPlaces) {
    std::string name;
    if (random() % 5 == 0) name += pick(kPrefixes);
    const int syllables = 1 + static_cast<int>(random() % 3);
    std::string word;
    for (int i = 0; i < syllables; ++i) word += std::string(pick(kStarts)) + pick(kVowels) + pick(kEnds);
    for (char& c : word) c = static_cast<char>(std::tolower(c));
    word[0] = static_cast<char>(std::toupper(word[0]));
    name += word;
    if (random() % 3 == 0) name += pick(kSuffixes);
    if (name.size() > 40) continue;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    if (upper_seen.insert(upper).second) names.push_back(name);
  }
  return names;
}

PlaceRecord make_record(const std::string& name) {
  PlaceRecord record;
  set_padded(record.name, 40, name.c_str());
  set_padded(record.short_name, 10, name.c_str());
  make_sound_key(record.name, record.sound_key, kSoundKeyLength);
  record.sound_key[kSoundKeyLength] = '\0';
  set_padded(record.gmt_adjust, 7, "1");
  set_padded(record.dst_applies, 1, "Y");
  set_padded(record.dst_start, 7, "MAR LSUN");
  set_padded(record.dst_end, 7, "OCTLSUN");
  set_padded(record.master_screen, 1, "E");
  return record;
}

std::string horafix_program() {
  if (const char* given = std::getenv("HORAFIX_BIN")) return given;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "horafix";
}

void must(int sqlite_result, sqlite3* db, const char* what) {
  if (sqlite_result == SQLITE_OK || sqlite_result == SQLITE_DONE || sqlite_result == SQLITE_ROW)
    return;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

struct Figures {
  double append, rebuild, lookups;
};

Figures run_store(const std::string& dir, const std::vector<PlaceRecord>& records,
                  const std::vector<int>& lookup_order) {
  Figures figures{};
  auto start = std::chrono::steady_clock::now();
  PlaceDatabase db = create_database(dir);
  for (const PlaceRecord& original : records) {
    PlaceRecord record = original;
    lseek(db.data_fd(), 0, SEEK_END);
    if (place_store(db, record, 1) != 0) std::abort();
  }
  db.close();
  figures.append = seconds_since(start);

  start = std::chrono::steady_clock::now();
  const std::string program = horafix_program();
  const std::string command = "echo y | '" + program + "' '" + dir + "' > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "horafix failed: %s\n", command.c_str());
    std::exit(1);
  }
  figures.rebuild = seconds_since(start);

  db = open_database(dir);
  start = std::chrono::steady_clock::now();
  for (int i : lookup_order) {
    PlaceRecord record = records[i];
    int32_t position;
    if (place_find(db, record, position, 1) != 1 || position != 91 * i) std::abort();
  }
  figures.lookups = seconds_since(start);
  return figures;
}

Figures run_sqlite(const std::string& dir, const std::vector<PlaceRecord>& records,
                   const std::vector<int>& lookup_order) {
  Figures figures{};
  sqlite3* db;
  must(sqlite3_open((dir + "places.sqlite").c_str(), &db), db, "open");
  must(sqlite3_exec(db,
                    "PRAGMA synchronous=OFF;"
                    "CREATE TABLE places(position INTEGER PRIMARY KEY, name TEXT, short_name TEXT,"
                    " sound_key TEXT, gmt_adjust TEXT, dst_applies TEXT, dst_start TEXT,"
                    " dst_end TEXT, master_screen TEXT);",
                    nullptr, nullptr, nullptr),
       db, "schema");
  const char* kIndexes =
      "CREATE UNIQUE INDEX names ON places(upper(name));"
      "CREATE INDEX sounds ON places(sound_key);";

  auto start = std::chrono::steady_clock::now();
  must(sqlite3_exec(db, kIndexes, nullptr, nullptr, nullptr), db, "indexes");
  sqlite3_stmt* insert;
  must(sqlite3_prepare_v2(db, "INSERT INTO places VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)", -1, &insert,
                          nullptr),
       db, "prepare insert");
  must(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const PlaceRecord& r = records[i];
    sqlite3_bind_int(insert, 1, static_cast<int>(91 * i));
    const char* fields[] = {r.name,      r.short_name, r.sound_key, r.gmt_adjust,
                            r.dst_applies, r.dst_start, r.dst_end,   r.master_screen};
    for (int f = 0; f < 8; ++f) sqlite3_bind_text(insert, f + 2, fields[f], -1, SQLITE_STATIC);
    must(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  must(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_finalize(insert);
  figures.append = seconds_since(start);

  must(sqlite3_exec(db, "DROP INDEX names; DROP INDEX sounds;", nullptr, nullptr, nullptr), db, "drop");
  start = std::chrono::steady_clock::now();
  must(sqlite3_exec(db, kIndexes, nullptr, nullptr, nullptr), db, "rebuild");
  figures.rebuild = seconds_since(start);

  sqlite3_stmt* find;
  must(sqlite3_prepare_v2(db,
                          "SELECT position, name, short_name, sound_key, gmt_adjust, dst_applies,"
                          " dst_start, dst_end, master_screen FROM places"
                          " WHERE upper(name) >= upper(?1) ORDER BY upper(name) LIMIT 1",
                          -1, &find, nullptr),
       db, "prepare find");
  start = std::chrono::steady_clock::now();
  for (int i : lookup_order) {
    sqlite3_bind_text(find, 1, records[i].name, -1, SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW || sqlite3_column_int(find, 0) != 91 * i) std::abort();
    sqlite3_reset(find);
  }
  figures.lookups = seconds_since(start);
  sqlite3_finalize(find);
  sqlite3_close(db);
  return figures;
}

}  // namespace

int main() {
  std::mt19937 random(1991);
  const std::vector<std::string> names = make_names(random);
  std::vector<PlaceRecord> records;
  records.reserve(names.size());
  for (const std::string& name : names) records.push_back(make_record(name));
  std::vector<int> lookup_order(records.size());
  for (std::size_t i = 0; i < lookup_order.size(); ++i) lookup_order[i] = static_cast<int>(i);
  std::shuffle(lookup_order.begin(), lookup_order.end(), random);

  char pattern[] = "/tmp/horalis-bench-XXXXXX";
  const std::string dir = std::string(mkdtemp(pattern)) + "/";
  const Figures ours = run_store(dir, records, lookup_order);
  const Figures theirs = run_sqlite(dir, records, lookup_order);
  std::filesystem::remove_all(dir);

  std::printf("%d places, times in seconds                  store    SQLite   ratio\n", kPlaces);
  auto line = [](const char* what, double a, double b) {
    std::printf("%-44s %7.3f  %7.3f  %6.2f\n", what, a, b, a / b);
  };
  line("append all (place_store / INSERT)", ours.append, theirs.append);
  line("rebuild both indexes (horafix / CREATE INDEX)", ours.rebuild, theirs.rebuild);
  line("look up each by name (place_find / SELECT)", ours.lookups, theirs.lookups);
  return 0;
}
