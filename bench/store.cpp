// The place store against SQLite on the same work, at 10,000, 100,000 and
// 1,000,000 places (HORALIS_BENCH_PLACES="10000,100000" takes others):
//   bulk append   place_store for every place, with the node buffer of a
//                 load and synced once at the close (as horaload adds) /
//                 every INSERT in one transaction
//   rebuild       horafix, both indexes / CREATE INDEX of both keys in one
//                 transaction
//   durable save  one place_store + commit into the database of that size /
//                 one INSERT in a transaction of its own
//   look-up       place_find by name / the indexed SELECT, 100,000 at most
// and the peak memory of horafix against the two index files it writes plus
// 16 MiB. Each size runs three rounds on fresh files under /var/tmp; each
// figure is printed as the minimum and the median of the rounds, with the
// ratio of the medians (and of the minimums) to SQLite's.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/database.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "support/place_db.h"

namespace {

// Each size runs three rounds, and each printed figure is the minimum and the median of those
// three results. With three values the median is the middle one.
constexpr int kRounds = 3;
// This caps the look-ups per round. At 1,000,000 places only the first 100,000 entries of the
// shuffled order are looked up. At 10,000 places every record is looked up once.
constexpr int kMostLookups = 100000;
// Each round times this many saves one by one, and the round's save figure is their median.
constexpr int kSaves = 100;
// 16 << 20 is 16,777,216 bytes, 16 MiB. It is added to the two index files' sizes to set the limit
// for horafix's peak memory.
constexpr int64_t kMemoryAllowance = 16 << 20;

// SQLite's settings, the same for every figure: its default journal and
// sync (a commit is durable, as a commit of ours is), with as much page
// cache as the rebuild may keep nodes.
constexpr const char* kSqliteSettings =
    "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-262144;";
// This prints under the header. It restates kSqliteSettings in words, so the two must change
// together.
constexpr const char* kSqliteSettingsText =
    "SQLite: journal_mode=DELETE, synchronous=FULL, cache_size=-262144 (256 MiB, the rebuild's\n"
    "node cap); bulk append in one transaction, a save in a transaction of its own.\n"
    "Ours: the bulk append keeps up to 256 MiB of nodes, as horaload does; saves and\n"
    "look-ups keep 1,024 (1 MiB), as horalis does; horafix builds both indexes at once\n"
    "on two threads up to 262,144 places, one after the other past that.";

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Distinct place-like names: syllables, with now and then a prefix or suffix
// word, up to 40 characters.
std::vector<std::string> make_names(std::mt19937& random, int count) {
  // The generated names never begin with "Zz", because every start here is followed by an entry of
  // kVowels. So the saved names from save_record cannot clash with them.
  static constexpr const char* kStarts[] = {"B", "Br", "C", "Ch", "D", "F", "G", "Gr", "H", "K",
                                            "L", "M", "N", "P", "R", "S", "St", "T", "V", "W", "Z"};
  static constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou", "y"};
  static constexpr const char* kEnds[] = {"", "n", "r", "l", "s", "nd", "rt", "m", "ck", "th"};
  static constexpr const char* kPrefixes[] = {"San ", "Port ", "New ", "Saint ", "Fort ", "Lake "};
  static constexpr const char* kSuffixes[] = {"ville", "burg", "ton", "stad", "field", " City",
                                              " Springs", "-on-Sea", "ford", "haven"};
  // This draws one entry of a table, uniformly, by an index from 0 to its size minus one.
  auto pick = [&random](const auto& table) {
    return table[std::uniform_int_distribution<size_t>(0, std::size(table) - 1)(random)];
  };
  std::unordered_set<std::string> upper_seen;
  std::vector<std::string> names;
  // A draw that is too long or repeats an earlier name is dropped without counting. Only accepted
  // names bring the loop nearer to count.
  while (static_cast<int>(names.size()) < count) {
    std::string name;
    if (random() % 5 == 0) name += pick(kPrefixes);
    const int syllables = 1 + static_cast<int>(random() % 4);
    std::string word;
    for (int i = 0; i < syllables; ++i) word += std::string(pick(kStarts)) + pick(kVowels) + pick(kEnds);
    // Lowering the whole word and then raising its first letter turns "Br"+"a"+"nd"+"St"+"ou" into
    // "Brandstou", with no capitals inside.
    for (char& c : word) c = static_cast<char>(std::tolower(c));
    word[0] = static_cast<char>(std::toupper(word[0]));
    name += word;
    if (random() % 3 == 0) name += pick(kSuffixes);
    if (name.size() > 40) continue;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // Names are compared in upper case, so "Brandstou" and "BRANDSTOU" count as one. SQLite's
    // unique index on upper(name) would reject the second of such a pair.
    if (upper_seen.insert(upper).second) names.push_back(name);
  }
  return names;
}

PlaceRecord make_record(const std::string& name) {
  // Every record gets the same field values apart from its name, which fills the first two fields.
  return e2e::make_record({name, name, "1", 'Y', "MARLSUN", "OCTLSUN", 'E'});
}

std::string horafix_program() {
  // HORAFIX_BIN names the program when set. Otherwise the program sits two directories above this
  // executable: /x/build/bench/bench_store gives /x/build/horafix.
  if (const char* given = std::getenv("HORAFIX_BIN")) return given;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "horafix";
}

// SQLITE_DONE and SQLITE_ROW count as success alongside SQLITE_OK, so one check serves exec,
// prepare and step. Any other code prints SQLite's message and exits with status 1.
void must(int sqlite_result, sqlite3* db, const char* what) {
  if (sqlite_result == SQLITE_OK || sqlite_result == SQLITE_DONE || sqlite_result == SQLITE_ROW)
    return;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// The values are taken by copy, so the caller's order is kept. For an even count the upper middle
// is used: with 100 saves, the 51st smallest.
double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The figures of one round, seconds (a save: seconds per save, median).
struct Figures {
  double append = 0, rebuild = 0, save = 0, lookups = 0;
  int64_t peak_bytes = 0, index_bytes = 0;  // horafix's, ours only
};

// Runs horafix on dir, answering the overwrite question; gives its peak
// resident memory. A child forked from this process would count the pages
// it shares with it, so a small process of its own (this program again,
// with --horafix) starts horafix and tells its peak.
int64_t run_horafix(const std::string& dir) {
  int told[2];
  if (pipe(told) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    // The child's standard output becomes the pipe, so the number that measure_horafix prints
    // arrives here.
    dup2(told[1], 1);
    close(told[0]);
    close(told[1]);
    // This runs this program again. Its main sees three arguments beginning with --horafix and
    // goes to measure_horafix.
    execl("/proc/self/exe", "bench_store", "--horafix", dir.c_str(), static_cast<char*>(nullptr));
    // If the exec fails, status 127 makes the parent's exit-status check report the failure.
    _exit(127);
  }
  // The parent closes its copy of the write end, so the read ends at end of file if the child dies
  // without printing.
  close(told[1]);
  char text[64] = {};
  const ssize_t got = read(told[0], text, sizeof text - 1);
  close(told[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "horafix failed on %s\n", dir.c_str());
    std::exit(1);
  }
  // The child prints the peak as a decimal line of bytes, and atoll reads it.
  return std::atoll(text);
}

// The small process: horafix on dir, its peak memory in bytes on standard
// output.
int measure_horafix(const char* dir) {
  const std::string program = horafix_program();
  int answer[2];
  if (pipe(answer) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    // horafix reads its answer to the overwrite question from the pipe's read end.
    dup2(answer[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    // horafix's own output goes to /dev/null. This process's standard output is the pipe back to
    // run_horafix, and any extra text there would spoil the number.
    dup2(null, 1);
    close(answer[0]);
    close(answer[1]);
    execl(program.c_str(), program.c_str(), dir, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(answer[0]);
  if (write(answer[1], "y\n", 2) != 2) return 1;
  // Closing the write end after "y\n" gives horafix end of file if it reads further.
  close(answer[1]);
  int status = 0;
  struct rusage usage;
  // wait4 gives the resource usage of that one child. On Linux ru_maxrss is in kilobytes, hence
  // the later multiplication by 1024.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return 1;
  std::printf("%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
  return 0;
}

// The names run on across rounds: round 2, save 5 is "Zz Saved 205".
PlaceRecord save_record(int round, int i) { return make_record("Zz Saved " + std::to_string(round * kSaves + i)); }

Figures run_store(const std::string& dir, const std::vector<PlaceRecord>& records,
                  const std::vector<int>& lookup_order, int round) {
  Figures figures{};
  auto start = std::chrono::steady_clock::now();
  {
    PlaceDatabase db = create_database(dir);
    db.keep_nodes_for_load();  // as horaload does
    // records is const, so each store is handed a copy. The same records then serve the look-ups
    // and SQLite unchanged.
    for (const PlaceRecord& original : records) {
      PlaceRecord record = original;
      // The data file's offset is set to its end before each store, as for an add.
      lseek(db.data_fd(), 0, SEEK_END);
      if (place_store(db, record, 1) != 0) std::abort();
    }
    db.close();  // commits: one sync of each file
  }
  // The append time includes creating the files and the closing sync.
  figures.append = seconds_since(start);

  start = std::chrono::steady_clock::now();
  // The rebuild time includes starting the two processes that run horafix.
  figures.peak_bytes = run_horafix(dir);
  figures.rebuild = seconds_since(start);
  // The two files are measured after horafix has rewritten them; they are the base of the memory
  // limit.
  figures.index_bytes = static_cast<int64_t>(std::filesystem::file_size(dir + "HL.IDX") +
                                             std::filesystem::file_size(dir + "HLSZ.IDX"));

  PlaceDatabase db = open_database(dir);
  start = std::chrono::steady_clock::now();
  for (int i : lookup_order) {
    PlaceRecord record = records[i];
    int32_t position;
    // The i-th appended record must be found at position 91 * i. A wrong or missing find aborts,
    // so only correct look-ups are timed.
    if (place_find(db, record, position, 1) != 1 || position != 91 * i) std::abort();
  }
  figures.lookups = seconds_since(start);

  std::vector<double> saves;
  // Each save is timed with its commit, so the figure includes the syncs.
  for (int i = 0; i < kSaves; ++i) {
    PlaceRecord record = save_record(round, i);
    start = std::chrono::steady_clock::now();
    lseek(db.data_fd(), 0, SEEK_END);
    if (place_store(db, record, 1) != 0) std::abort();
    db.commit();
    saves.push_back(seconds_since(start));
  }
  figures.save = median_of(saves);
  return figures;
}

// Parameter 1 is the position, and parameters 2 to 9 are the eight text fields in the table's
// column order. SQLITE_TRANSIENT makes SQLite keep its own copy of each text.
void bind_record(sqlite3_stmt* insert, const PlaceRecord& r, int position) {
  sqlite3_bind_int(insert, 1, position);
  const char* fields[] = {r.name,        r.short_name, r.sound_key, r.gmt_adjust,
                          r.dst_applies, r.dst_start,  r.dst_end,   r.master_screen};
  for (int f = 0; f < 8; ++f) sqlite3_bind_text(insert, f + 2, fields[f], -1, SQLITE_TRANSIENT);
}

Figures run_sqlite(const std::string& dir, const std::vector<PlaceRecord>& records,
                   const std::vector<int>& lookup_order, int round) {
  Figures figures{};
  sqlite3* db;
  must(sqlite3_open((dir + "places.sqlite").c_str(), &db), db, "open");
  must(sqlite3_exec(db, kSqliteSettings, nullptr, nullptr, nullptr), db, "settings");
  must(sqlite3_exec(db,
                    "CREATE TABLE places(position INTEGER PRIMARY KEY, name TEXT, short_name TEXT,"
                    " sound_key TEXT, gmt_adjust TEXT, dst_applies TEXT, dst_start TEXT,"
                    " dst_end TEXT, master_screen TEXT);",
                    nullptr, nullptr, nullptr),
       db, "schema");
  // This is run twice. It runs before the bulk insert, so the append keeps both indexes up to date
  // as ours does. It runs again after a drop, to time the rebuild.
  const char* kIndexes =
      "BEGIN; CREATE UNIQUE INDEX names ON places(upper(name));"
      "CREATE INDEX sounds ON places(sound_key); COMMIT;";

  auto start = std::chrono::steady_clock::now();
  must(sqlite3_exec(db, kIndexes, nullptr, nullptr, nullptr), db, "indexes");
  sqlite3_stmt* insert;
  must(sqlite3_prepare_v2(db, "INSERT INTO places VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)", -1, &insert,
                          nullptr),
       db, "prepare insert");
  // All inserts of the bulk append share this one transaction.
  must(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (std::size_t i = 0; i < records.size(); ++i) {
    bind_record(insert, records[i], static_cast<int>(91 * i));
    must(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  must(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  figures.append = seconds_since(start);

  // The drop lies outside the timing, so the rebuild figure covers only the CREATE INDEX work.
  must(sqlite3_exec(db, "DROP INDEX names; DROP INDEX sounds;", nullptr, nullptr, nullptr), db, "drop");
  start = std::chrono::steady_clock::now();
  must(sqlite3_exec(db, kIndexes, nullptr, nullptr, nullptr), db, "rebuild");
  figures.rebuild = seconds_since(start);

  sqlite3_stmt* find;
  // Names are unique in upper case, so the first row at or above the given name is that name's own
  // row. The names index can supply it in order.
  must(sqlite3_prepare_v2(db,
                          "SELECT position, name, short_name, sound_key, gmt_adjust, dst_applies,"
                          " dst_start, dst_end, master_screen FROM places"
                          " WHERE upper(name) >= upper(?1) ORDER BY upper(name) LIMIT 1",
                          -1, &find, nullptr),
       db, "prepare find");
  start = std::chrono::steady_clock::now();
  for (int i : lookup_order) {
    // SQLITE_STATIC passes the name without copying, since records[i] outlives the step and reset.
    sqlite3_bind_text(find, 1, records[i].name, -1, SQLITE_STATIC);
    if (sqlite3_step(find) != SQLITE_ROW || sqlite3_column_int(find, 0) != 91 * i) std::abort();
    sqlite3_reset(find);
  }
  figures.lookups = seconds_since(start);
  sqlite3_finalize(find);

  std::vector<double> saves;
  for (int i = 0; i < kSaves; ++i) {
    const PlaceRecord record = save_record(round, i);
    start = std::chrono::steady_clock::now();
    // The positions continue after the bulk append: the i-th save at 10,000 places gets 91 *
    // (10000 + i).
    bind_record(insert, record, static_cast<int>(91 * (records.size() + static_cast<std::size_t>(i))));
    must(sqlite3_step(insert), db, "save");  // a transaction of its own
    sqlite3_reset(insert);
    saves.push_back(seconds_since(start));
  }
  figures.save = median_of(saves);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return figures;
}

std::vector<int> place_counts() {
  std::vector<int> counts;
  const char* given = std::getenv("HORALIS_BENCH_PLACES");
  // The list is split at commas, and empty items are skipped, so "10000,,500" gives 10000 and 500.
  // An item that is not a number makes std::stoi throw.
  std::istringstream text(given != nullptr ? given : "10000,100000,1000000");
  for (std::string item; std::getline(text, item, ',');)
    if (!item.empty()) counts.push_back(std::stoi(item));
  return counts;
}

std::string fresh_directory() {
  char pattern[] = "/var/tmp/horalis-bench-XXXXXX";
  // mkdtemp fills in the X characters. The trailing slash lets file names be appended directly, as
  // in dir + "HL.IDX".
  return std::string(mkdtemp(pattern)) + "/";
}

void run_size(int places) {
  // The fixed seed gives the same names and look-up order on every run at a given size.
  std::mt19937 random(1991);
  const std::vector<std::string> names = make_names(random, places);
  std::vector<PlaceRecord> records;
  records.reserve(names.size());
  for (const std::string& name : names) records.push_back(make_record(name));
  std::vector<int> lookup_order(records.size());
  for (std::size_t i = 0; i < lookup_order.size(); ++i) lookup_order[i] = static_cast<int>(i);
  // Shuffling and then cutting to kMostLookups picks distinct records in random order.
  std::shuffle(lookup_order.begin(), lookup_order.end(), random);
  lookup_order.resize(std::min<std::size_t>(lookup_order.size(), kMostLookups));

  std::vector<Figures> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    // Ours and SQLite's run in the same fresh directory, which is removed after both finish.
    const std::string dir = fresh_directory();
    ours.push_back(run_store(dir, records, lookup_order, round));
    theirs.push_back(run_sqlite(dir, records, lookup_order, round));
    std::filesystem::remove_all(dir);
  }

  std::printf("\n%d places, %d rounds; seconds (a save: milliseconds, median of %d)\n", places, kRounds,
              kSaves);
  std::printf("%-40s %8s %8s %8s %8s %7s %7s\n", "", "ours min", "median", "SQL min", "median",
              "ratio", "min/min");
  // This prints one row from the Figures member that figure points to. scale 1000 turns the save's
  // seconds into milliseconds. The ratios compare median with median and minimum with minimum,
  // ours over SQLite's.
  auto line = [&](const char* what, double Figures::*figure, double scale) {
    std::vector<double> a, b;
    for (const Figures& f : ours) a.push_back(f.*figure * scale);
    for (const Figures& f : theirs) b.push_back(f.*figure * scale);
    const double a_min = *std::min_element(a.begin(), a.end());
    const double b_min = *std::min_element(b.begin(), b.end());
    std::printf("%-40s %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f\n", what, a_min, median_of(a), b_min,
                median_of(b), median_of(a) / median_of(b), a_min / b_min);
  };
  line("bulk append, one sync / one transaction", &Figures::append, 1);
  line("rebuild: horafix / CREATE INDEX x2", &Figures::rebuild, 1);
  line("durable save / INSERT, own transaction", &Figures::save, 1000);
  char what[64];
  std::snprintf(what, sizeof what, "%zu look-ups: place_find / SELECT", lookup_order.size());
  line(what, &Figures::lookups, 1);
  // The verdict takes the largest peak and the largest index size over the rounds.
  int64_t peak = 0, files = 0;
  for (const Figures& f : ours) {
    peak = std::max(peak, f.peak_bytes);
    files = std::max(files, f.index_bytes);
  }
  std::printf("horafix peak memory %.1f MiB; index files %.1f MiB + 16 MiB = %.1f MiB: %s\n",
              static_cast<double>(peak) / (1 << 20), static_cast<double>(files) / (1 << 20),
              static_cast<double>(files + kMemoryAllowance) / (1 << 20),
              peak <= files + kMemoryAllowance ? "within" : "OVER");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // With exactly "--horafix dir" as arguments this process only measures horafix, as run_horafix
  // starts it.
  if (argc == 3 && std::strcmp(argv[1], "--horafix") == 0) return measure_horafix(argv[2]);
  std::printf("The place store against SQLite %s, on files under /var/tmp.\n%s\n", sqlite3_libversion(),
              kSqliteSettingsText);
  for (int places : place_counts()) run_size(places);
  return 0;
}
