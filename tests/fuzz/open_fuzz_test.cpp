// The way into a database, fed damaged files. A sound database is damaged
// by a fixed-seed run of mutations (bits flipped, files cut, grown or
// emptied, child pointers turned into cycles and into nodes shared by two
// parents, record positions moved off the record grid or past the end,
// the two indexes swapped, the free list led astray, the database marked
// open so that the recovery meets the damage) and then opened:
//  - in a child process through the store, as every program opens it: the
//    database is listed in name order, each place looked up again, one
//    place added and the listing made again;
//  - by horafix and by horalis themselves, for some of the cases.
// No case may crash (a signal, or a sanitizer's report) or hang (a
// deadline), and each must end in a clear message or a working database,
// whose listings hold only complete records of HL.DAT, each at most once.
// Anything else is a quiet wrong result. Built with the sanitizers, this
// runs the sanitizer build's own programs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "index/file_access.h"
#include "index/index_format.h"
#include "index/index_search.h"
#include "platform/keys.h"
#include "store/database.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

// A sanitizer's report must not pass for a program's own exit status 1.
extern "C" const char* __asan_default_options() { return "exitcode=99"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:exitcode=98:print_stacktrace=1"; }

namespace {

using Bytes = std::string;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSeed = 7331;
constexpr int kStoreCases = 900;
constexpr int kHorafixEvery = 4;   // every fourth case also through horafix
constexpr int kHoralisEvery = 50;  // and every fiftieth through horalis
constexpr int kDeadlineMs = 20000;
constexpr const char* kFiles[] = {"HL.DAT", "HL.IDX", "HLSZ.IDX"};
// What the sanitizers exit with (see the options above).
constexpr int kSanitizerStatuses[] = {98, 99};

struct Tally {
  int cases = 0;
  int crashes = 0;
  int hangs = 0;
  int quiet_wrong = 0;
  std::map<std::string, int> endings;  // how the cases ended, for the figures
};

// ---- The database to damage

// count places, with sound keys shared by several: 400 give a name index
// of two levels, 1200 one of three.
std::vector<e2e::Place> base_places(int count) {
  std::vector<e2e::Place> places;
  const char* stems[] = {"San", "Port", "Saint", "New", "Lake", "Mount", "Fort", "Bay"};
  for (int n = 0; n < count; ++n)
    places.push_back({std::string(stems[n % 8]) + " " + std::to_string(10000 + n * 7919 % 40000)});
  return places;
}

// A child pointer of an index file: where it is stored, and the levels and
// positions of the nodes above and below it.
struct ChildPointer {
  std::size_t at;                 // byte offset of the pointer in the file
  int32_t parent;                 // position of the node that holds it
  int32_t child;                  // position it points at
  std::vector<int32_t> ancestors; // from the root down to the parent
};

struct TreeMap {
  std::vector<ChildPointer> pointers;
  std::map<int32_t, std::vector<std::size_t>> entries;  // node -> offsets of its entries' data positions
  std::map<int, std::vector<int32_t>> by_level;
  std::set<int32_t> mapped;
};

void map_node(const Bytes& file, int32_t position, std::vector<int32_t> ancestors, TreeMap& map) {
  const std::size_t base = position == 0 ? 0 : static_cast<std::size_t>(position);
  if (position < 0 || base + kNodeSize > file.size() || ancestors.size() >= kMaxLevels) return;
  // An earlier mutation may have made the tree meet or loop: each node is
  // mapped once.
  if (!map.mapped.insert(position).second) return;
  const auto* node = reinterpret_cast<const uint8_t*>(file.data() + base);
  map.by_level[static_cast<int>(ancestors.size())].push_back(position);
  ancestors.push_back(position);
  const int used = node_used(node);
  auto follow = [&](std::size_t at) {
    const int32_t child = get32(reinterpret_cast<const uint8_t*>(file.data() + at));
    if (child == kNoPosition) return;
    map.pointers.push_back({at, position, child, ancestors});
    map_node(file, child, ancestors, map);
  };
  follow(base + kNodeFirstChild);
  for (int offset = 0; offset < used; offset += entry_size(node, offset)) {
    map.entries[position].push_back(base + kNodeEntries + offset + kEntryDataPosition);
    follow(base + kNodeEntries + offset + kEntryChild);
  }
}

TreeMap map_tree(const Bytes& file) {
  TreeMap map;
  if (file.size() >= kHeaderSize) map_node(file, 0, {}, map);
  return map;
}

void put_at(Bytes& file, std::size_t at, int32_t value) {
  if (at + 4 <= file.size()) put32(reinterpret_cast<uint8_t*>(file.data() + at), value);
}

// ---- Mutations

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  int below(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<uint32_t>(n)); }

  // Damages files (name -> bytes) and says how.
  std::string mutate(std::map<std::string, Bytes>& files) {
    std::string how;
    const int count = 1 + below(3);
    for (int i = 0; i < count; ++i) how += (i ? ", " : "") + one(files);
    if (below(4) == 0) {
      files["HL.LCK"] = "open 1 horalis\n";
      how += ", marked open";
    }
    return how;
  }

 private:
  std::string one(std::map<std::string, Bytes>& files) {
    const std::string name = kFiles[below(3)];
    Bytes& file = files[name];
    const bool index = name != "HL.DAT";
    switch (below(index ? 11 : 5)) {
      case 0: {
        const int bits = 1 + below(16);
        for (int i = 0; i < bits && !file.empty(); ++i)
          file[static_cast<std::size_t>(below(static_cast<int>(file.size())))] ^= static_cast<char>(1 << below(8));
        return std::to_string(bits) + " bits flipped in " + name;
      }
      case 1:
        file.resize(static_cast<std::size_t>(below(static_cast<int>(file.size()))));
        return name + " cut to " + std::to_string(file.size());
      case 2: {
        const int more = 1 + below(3000);
        const bool zeros = below(2) == 0;
        for (int i = 0; i < more; ++i) file.push_back(zeros ? '\0' : static_cast<char>(below(256)));
        return name + " grown by " + std::to_string(more) + (zeros ? " zeros" : " random bytes");
      }
      case 3:
        file.clear();
        return name + " emptied";
      case 4: {
        // A few bytes of one record made into another's: names that repeat.
        if (!index && file.size() >= 2 * kPlaceRecordSize) {
          const int records = static_cast<int>(file.size() / kPlaceRecordSize);
          const std::size_t from = static_cast<std::size_t>(below(records)) * kPlaceRecordSize;
          const std::size_t to = static_cast<std::size_t>(below(records)) * kPlaceRecordSize;
          file.replace(to, 41, file.substr(from, 41));
          return "a name of " + name + " copied over another";
        }
        return "nothing";
      }
      case 5:
      case 6: {
        // A child pointer turned back to the node itself or one above it.
        TreeMap map = map_tree(file);
        if (map.pointers.empty()) return "no cycle (one level)";
        const ChildPointer& p = map.pointers[static_cast<std::size_t>(below(static_cast<int>(map.pointers.size())))];
        const int32_t target = p.ancestors.size() > 1 && below(2) == 0
                                   ? p.ancestors[static_cast<std::size_t>(1 + below(static_cast<int>(p.ancestors.size()) - 1))]
                                   : p.parent;
        put_at(file, p.at, target == 0 ? p.child : target);
        return "a cycle of children in " + name;
      }
      case 7: {
        // Every child of a node made one node: nodes met by several pointers.
        TreeMap map = map_tree(file);
        if (map.pointers.empty()) return "no DAG (one level)";
        const ChildPointer& chosen = map.pointers[static_cast<std::size_t>(below(static_cast<int>(map.pointers.size())))];
        for (const ChildPointer& p : map.pointers)
          if (p.parent == chosen.parent || below(3) == 0) put_at(file, p.at, chosen.child);
        return "children that meet in " + name;
      }
      case 8: {
        // Record positions off the grid, negative, past the end, or twice.
        TreeMap map = map_tree(file);
        const int records = static_cast<int>(files["HL.DAT"].size() / kPlaceRecordSize);
        int changed = 0;
        for (auto& [node, offsets] : map.entries)
          for (std::size_t at : offsets) {
            if (below(20) != 0) continue;
            const int kind = below(4);
            const int32_t position = kind == 0   ? -kPlaceRecordSize * (1 + below(5))
                                     : kind == 1 ? below(records) * kPlaceRecordSize + 1 + below(90)
                                     : kind == 2 ? (records + below(1000)) * kPlaceRecordSize
                                                 : below(records) * kPlaceRecordSize;
            put_at(file, at, position);
            ++changed;
          }
        return std::to_string(changed) + " record positions moved in " + name;
      }
      case 9:
        std::swap(files["HL.IDX"], files["HLSZ.IDX"]);
        return "the two indexes swapped";
      default: {
        // The free list led into the tree or round in a loop.
        TreeMap map = map_tree(file);
        std::vector<int32_t> nodes;
        for (auto& [level, at] : map.by_level)
          for (int32_t position : at)
            if (position != 0) nodes.push_back(position);
        if (nodes.empty()) return "no free list (one level)";
        put_at(file, kHeaderFreeHead, nodes[static_cast<std::size_t>(below(static_cast<int>(nodes.size())))]);
        return "the free list led into the tree of " + name;
      }
    }
  }

  std::mt19937 random_;
};

// ---- Running a case

struct ChildRun {
  int status = -1;  // exit status, 128 + signal, or -1 for a hang
  std::string output;
};

// Runs body in a child with its standard output on a pipe, with a deadline.
ChildRun run_child(const std::function<void()>& body) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], 1);
    dup2(out[1], 2);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(out[1]);
  ChildRun run;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
  pollfd pipe_end{out[0], POLLIN, 0};
  bool open = true;
  while (open && Clock::now() < deadline) {
    if (poll(&pipe_end, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(out[0], buffer, sizeof buffer);
    if (count <= 0)
      open = false;
    else
      run.output.append(buffer, static_cast<std::size_t>(count));
  }
  close(out[0]);
  if (open) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return run;  // a hang
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The messages a program ends with when it does not open a database: a
// report line, a file fault, or a refusal in words.
bool clear_message(const std::string& output) {
  for (const char* sign : {", section ", "ERROR WHILE READING FILE", "ERROR WHILE WRITING FILE",
                           "ERROR - CANNOT OPEN/CLOSE FILE", "ERROR WHILE SEEKING", "refused: "})
    if (output.find(sign) != std::string::npos) return true;
  return false;
}

bool crashed(int status) {
  if (status > 128) return true;
  for (int sanitizer : kSanitizerStatuses)
    if (status == sanitizer) return true;
  return false;
}

// In the child: opens the database as a program would, lists it, looks
// places up, adds one and lists again. Each listing is written as
// "L <position>..." and the data length as "D <bytes>".
void open_and_use(const std::string& directory) {
  report_configure(ReportWording::horalis, nullptr, nullptr);
  PlaceDatabase db = open_database(directory);
  if (!db.is_open()) {
    std::printf("refused: %s\n", open_fault_text(db).c_str());
    std::fflush(stdout);
    _exit(2);
  }
  auto list = [&db] {
    PlaceRecord record;
    int32_t position;
    std::printf("D %lld\nL", static_cast<long long>(db.data_length()));
    place_list_first(db);
    while (place_list_next(db, record, position, "Read error", 213) == 1)
      std::printf(" %d", position);
    std::printf("\n");
  };
  list();
  PlaceRecord found;
  int32_t position;
  place_list_first(db);
  std::vector<PlaceRecord> listed;
  while (place_list_next(db, found, position, "Read error", 213) == 1) listed.push_back(found);
  // Some of them looked up again, by name and by sound.
  for (std::size_t k = 0; k < listed.size(); k += 7) {
    place_find(db, listed[k], position, 1);
    place_find(db, listed[k], position, 0);
  }
  PlaceRecord added = e2e::make_record({"Zzyzx Added Place"});
  lseek(db.data_fd(), 0, SEEK_END);
  if (place_store(db, added, 1) == 0) {
    db.commit();
    std::printf("A %lld\n", static_cast<long long>(db.data_length() - kPlaceRecordSize));
  }
  list();
  std::fflush(stdout);
  _exit(0);
}

// Whether the listings of a working database hold only complete records
// of HL.DAT, each at most once, the added place among the second.
std::string listing_fault(const std::string& output) {
  std::istringstream in(output);
  std::string tag;
  long long length = -1, added = -1;
  int listings = 0;
  std::string fault;
  while (in >> tag) {
    if (tag == "D") {
      in >> length;
    } else if (tag == "A") {
      in >> added;
    } else if (tag == "L") {
      ++listings;
      std::string line;
      std::getline(in, line);
      std::istringstream positions(line);
      std::set<long long> seen;
      long long position;
      bool has_added = false;
      while (positions >> position) {
        if (position < 0 || position % kPlaceRecordSize != 0 || position + kPlaceRecordSize > length)
          fault += "position " + std::to_string(position) + " is no complete record; ";
        if (!seen.insert(position).second) fault += "position " + std::to_string(position) + " twice; ";
        has_added = has_added || position == added;
      }
      if (listings == 2 && added >= 0 && !has_added) fault += "the added place is not listed; ";
    }
  }
  if (listings != 2) fault += "listed " + std::to_string(listings) + " times; ";
  return fault;
}

class OpenFuzz : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The cases test damage, not the disk: in memory, where a sync costs
    // nothing, when the machine has such a place.
    if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    for (int count : {400, 1200}) {
      e2e::TempDir base;
      e2e::make_database(base.path(), base_places(count));
      std::map<std::string, Bytes>& files = base_files_.emplace_back();
      for (const char* name : kFiles) files[name] = e2e::read_file(base.file(name));
    }
  }

  static void write_case(const e2e::TempDir& dir, const std::map<std::string, Bytes>& files) {
    for (const auto& [name, bytes] : files) e2e::write_file(dir.file(name), bytes);
  }

  void count(Tally& tally, const std::string& how, const std::string& program, int status,
             const std::string& ending, const std::string& output, const std::string& wrong) {
    ++tally.cases;
    if (status == -1) {
      ++tally.hangs;
      ADD_FAILURE() << program << " hangs on: " << how << "\n" << output;
    } else if (crashed(status)) {
      ++tally.crashes;
      ADD_FAILURE() << program << " crashes (" << status << ") on: " << how << "\n" << output;
    } else if (!wrong.empty()) {
      ++tally.quiet_wrong;
      ADD_FAILURE() << program << " gives a wrong result on: " << how << ": " << wrong << "\n" << output;
    }
    ++tally.endings[program + " " + ending];
  }

  static std::vector<std::map<std::string, Bytes>> base_files_;
};

std::vector<std::map<std::string, Bytes>> OpenFuzz::base_files_;

TEST_F(OpenFuzz, DamagedFilesEndInAMessageOrAWorkingDatabase) {
  Mutator mutator(kSeed);
  Tally tally;
  const std::string yes = "y\n";
  e2e::Options sanitized;
  // Leaks are not looked for: the terminal library keeps some of its own
  // to the end.
  sanitized.env = {{"ASAN_OPTIONS", "exitcode=99:detect_leaks=0"},
                   {"UBSAN_OPTIONS", "halt_on_error=1:exitcode=98"}};

  for (int n = 0; n < kStoreCases; ++n) {
    std::map<std::string, Bytes> files = base_files_[static_cast<std::size_t>(n % 2)];
    const std::string how = "case " + std::to_string(n) + ": " + mutator.mutate(files);

    e2e::TempDir dir;
    write_case(dir, files);
    const ChildRun run = run_child([&] { open_and_use(dir.path() + "/"); });
    std::string wrong;
    std::string ending = run.status == 0 ? "opened" : run.status == 2 ? "refused" : "ended on a fault";
    if (run.status == 0) wrong = listing_fault(run.output);
    else if (run.status > 0 && !crashed(run.status) && !clear_message(run.output))
      wrong = "no clear message";
    count(tally, how, "store", run.status, ending, run.output, wrong);

    if (n % kHorafixEvery == 0) {
      e2e::TempDir fix_dir;
      write_case(fix_dir, files);
      e2e::Options options = sanitized;
      options.args = {fix_dir.path()};
      const e2e::RunResult fixed = e2e::run_plain(e2e::horafix_path(), options, &yes);
      const int status = fixed.status == 128 + SIGKILL ? -1 : fixed.status;
      std::string fix_wrong;
      if (status == 0) {
        // Rebuilt: every complete record is in both indexes, once.
        if (fixed.out.find("Done.\n") == std::string::npos) fix_wrong = "no Done.";
        const std::string indexes = e2e::check_indexes(fix_dir.path(), KeyForm::rebuilt);
        if (!indexes.empty()) fix_wrong += indexes;
      } else if (status > 0 && !crashed(status) && fixed.out.empty() && fixed.err.empty()) {
        fix_wrong = "no message";
      }
      count(tally, how, "horafix", status, status == 0 ? "rebuilt" : "refused", fixed.out + fixed.err, fix_wrong);
    }

    if (n % kHoralisEvery == 0) {
      e2e::TempDir run_dir;
      write_case(run_dir, files);
      e2e::Options options = sanitized;
      options.args = {run_dir.path()};
      e2e::Pty pty(e2e::horalis_path(), options);
      // The menu waiting for a choice, or the end of the program; the
      // notice of a rebuild is passed on the way.
      auto menu_or_end = [&pty] {
        return pty.wait_until(
            [&] {
              if (pty.screen_contains("Press any key to continue.")) pty.key(keys::kEnter);
              return !pty.running() || (pty.screen_contains("Enter your choice:") && pty.cursor_row() == 14 &&
                                        pty.cursor_column() == 46);
            },
            kDeadlineMs);
      };
      const bool settled = menu_or_end();
      std::string shown = "ended";
      if (settled && pty.running()) {
        // The first page of the list, then the Master Clock, which walks
        // every place, then quit.
        shown = "listed";
        pty.type("4");
        pty.wait_until([&] { return pty.screen_contains("List Place Entries") || !pty.running(); }, kDeadlineMs);
        pty.key(keys::kEsc);
        if (menu_or_end() && pty.running()) {
          pty.type("6");
          pty.wait_until([&] { return pty.screen_contains("Showing screen A") || !pty.running(); }, kDeadlineMs);
          // A build throws away the keys typed before it ends: Esc waits
          // for the clock line to move on.
          const std::string clock_line = pty.row(2);
          pty.wait_until([&] { return pty.row(2) != clock_line || !pty.running(); }, kDeadlineMs);
          pty.key(keys::kEsc);
        }
        if (menu_or_end() && pty.running()) pty.type("8");
      }
      const int status = pty.wait_exit(kDeadlineMs);
      std::string horalis_wrong;
      if (status == 1 && pty.output().find("ERROR") == std::string::npos &&
          pty.output().find("section") == std::string::npos && pty.output().find("horalis: ") == std::string::npos)
        horalis_wrong = "no clear message";
      count(tally, how, "horalis", status, shown, pty.dump(), horalis_wrong);
    }
  }

  std::printf("open fuzz: %d cases, %d crashes, %d hangs, %d quiet wrong results\n", tally.cases,
              tally.crashes, tally.hangs, tally.quiet_wrong);
  for (const auto& [ending, times] : tally.endings) std::printf("  %-28s %d\n", ending.c_str(), times);
  EXPECT_EQ(tally.crashes, 0);
  EXPECT_EQ(tally.hangs, 0);
  EXPECT_EQ(tally.quiet_wrong, 0);
}

}  // namespace
