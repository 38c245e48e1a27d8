// Every file call that can fail, failed in turn. Each operation (add, edit,
// rename and delete on horalis's screens; horafix, horafix --compact,
// horaload of a CSV file and horaload --zones) runs once to count its
// write, pwrite, pwritev, writev, fsync, fdatasync, ftruncate and rename
// calls on the database's directory (fail_nth_call.cpp, preloaded), and
// then once for each N from 1 to that count (sampled evenly where there
// are many), with the Nth call failing: EIO, ENOSPC, a write cut short, or
// EIO from there on, in turn. After each run the database is opened again
// without the fault (horadump, which takes back or rebuilds what the run
// left) and read back by a reader of its own, apart from the store's code:
//  - lost:    a place stored before is not there whole, or the state is
//             neither the one before the operation nor the one after it
//  - hidden:  a record of HL.DAT is not in both indexes exactly once, or an
//             index holds an entry of no record
//  - silent:  the program ended with status 0 but its change is not there
//  - unsaid:  the program ended with another status and said nothing
//  - litter:  a temporary file or a journal left behind
// and every figure must be 0. The programs run on one thread
// (HORALIS_ONE_THREAD), so that the Nth call is the same on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/database.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Options;
using e2e::Pty;

constexpr const char* kModes[] = {"eio", "enospc", "short", "persist"};
// Runs at most for one operation, beside the count: past it, N is sampled
// evenly. A run of horalis in its terminal costs the most.
constexpr long kMostScreenRuns = 10;
constexpr long kMostToolRuns = 24;

// ---- The reader of our own: HL.DAT, both index trees and the link file.

uint32_t le32(const std::string& bytes, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}
int le16(const std::string& bytes, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

using Entries = std::multiset<std::pair<std::string, int32_t>>;

// The entries of an index file, in a walk from the root; what is wrong
// with its tree goes to problems.
Entries read_index(const std::string& path, std::string& problems) {
  const std::string bytes = e2e::read_file(path);
  Entries entries;
  if (bytes.size() < 1030) {
    problems += path + ": shorter than its header\n";
    return entries;
  }
  std::set<int32_t> seen;
  std::function<void(std::size_t, int)> walk = [&](std::size_t at, int depth) {
    const int used = le16(bytes, at + 4);
    if (depth > 8 || used < 0 || used > 1014) {
      problems += path + ": a node that cannot be right at " + std::to_string(at) + "\n";
      return;
    }
    auto visit = [&](int32_t child) {
      if (child == -1) return;
      if (child < 1030 || (child - 1030) % 1024 != 0 || static_cast<std::size_t>(child) + 1024 > bytes.size() ||
          !seen.insert(child).second) {
        problems += path + ": a child that cannot be right, " + std::to_string(child) + "\n";
        return;
      }
      walk(static_cast<std::size_t>(child), depth + 1);
    };
    visit(static_cast<int32_t>(le32(bytes, at + 6)));
    for (int offset = 0; offset < used;) {
      const std::size_t entry = at + 10 + static_cast<std::size_t>(offset);
      const std::size_t key_end = bytes.find('\0', entry + 8);
      if (key_end == std::string::npos || key_end >= at + 10 + static_cast<std::size_t>(used)) {
        problems += path + ": an entry without its end\n";
        return;
      }
      entries.emplace(bytes.substr(entry + 8, key_end - entry - 8), static_cast<int32_t>(le32(bytes, entry + 4)));
      visit(static_cast<int32_t>(le32(bytes, entry)));
      offset += static_cast<int>(key_end - entry) + 1;
    }
  };
  walk(0, 0);
  return entries;
}

struct State {
  std::vector<std::string> places;             // each live record's 91 bytes, sorted
  std::set<std::pair<std::string, std::string>> links;  // name key, zone: links that are followed
  int deleted = 0;                             // records of deleted places
  bool operator==(const State&) const = default;
};

void PrintTo(const State& state, std::ostream* out) {
  *out << state.places.size() << " places, " << state.links.size() << " links, " << state.deleted << " deleted";
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The places and followed links of the database in directory; what is
// wrong with its indexes goes to problems.
State read_state(const std::string& directory, std::string& problems) {
  State state;
  const std::string data = e2e::read_file(directory + "HL.DAT");
  if (data.size() % kPlaceRecordSize != 0) problems += "HL.DAT ends in a partial record\n";
  Entries names_wanted, sounds_wanted;
  std::map<int32_t, std::string> name_key_at;
  for (std::size_t at = 0; at + kPlaceRecordSize <= data.size(); at += kPlaceRecordSize) {
    const std::string record = data.substr(at, kPlaceRecordSize);
    if (record[0] == kDeletedMark) {
      ++state.deleted;
      continue;
    }
    const auto position = static_cast<int32_t>(at);
    state.places.push_back(record);
    name_key_at[position] = upper(record.substr(0, 40));
    names_wanted.emplace(name_key_at[position], position);
    sounds_wanted.emplace(record.substr(52, 10), position);
  }
  std::sort(state.places.begin(), state.places.end());
  if (read_index(directory + "HL.IDX", problems) != names_wanted)
    problems += "HL.IDX does not hold each place of HL.DAT once\n";
  if (read_index(directory + "HLSZ.IDX", problems) != sounds_wanted)
    problems += "HLSZ.IDX does not hold each place of HL.DAT once\n";
  const std::string links = e2e::read_file(directory + "HLZONES.LNK");
  if (links.size() >= 16) {
    const uint32_t count = le32(links, 12);
    for (uint32_t i = 0; i < count && 16 + (i + 1) * 128 <= links.size(); ++i) {
      const std::size_t at = 16 + i * 128;
      const auto position = static_cast<int32_t>(le32(links, at));
      const std::string key = links.substr(at + 4, 40);
      const std::string zone = links.substr(at + 44, strnlen(links.data() + at + 44, 84));
      const auto place = name_key_at.find(position);
      if (place != name_key_at.end() && place->second == key) state.links.emplace(key, zone);
    }
  }
  return state;
}

std::string describe(const State& state) {
  std::string text;
  for (const std::string& place : state.places) text += "  " + place.substr(0, 40) + "|" + place.substr(63, 7) + "\n";
  for (const auto& [key, zone] : state.links) text += "  link " + key + " -> " + zone + "\n";
  return text;
}

// ---- Running an operation

struct Outcome {
  int status = -1;
  std::string said;
};

struct Fault {
  long call = 0;  // 0: count only
  const char* mode = "eio";
};

struct Counted {
  long calls = 0;
  bool met = false;
};

class Scenario {
 public:
  using Run = std::function<Outcome(const std::string& directory, const Options& options)>;
  Scenario(std::string name, Run run) : name_(std::move(name)), run_(std::move(run)) {}

  // Runs the operation on a copy of the database in from, with fault; the
  // library tells in report what it counted.
  Outcome run(const std::string& from, const std::string& directory, const Fault& fault, const std::string& report,
              Counted& counted) {
    fs::remove_all(directory);
    fs::create_directory(directory);
    for (const auto& item : fs::directory_iterator(from)) fs::copy(item.path(), directory + item.path().filename().string());
    fs::remove(report);
    Options options;
    options.env = {{"LD_PRELOAD", FAIL_NTH_LIBRARY},
                   {"FAIL_NTH_DIRECTORY", fs::canonical(directory).string()},
                   {"FAIL_NTH_CALL", std::to_string(fault.call)},
                   {"FAIL_NTH_MODE", fault.mode},
                   {"FAIL_NTH_REPORT", report},
                   {"HORALIS_ONE_THREAD", "1"}};
    const Outcome outcome = run_(directory, options);
    counted = {};
    if (std::FILE* file = std::fopen(report.c_str(), "r")) {
      int met = 0;
      if (std::fscanf(file, "%ld %d", &counted.calls, &met) == 2) counted.met = met != 0;
      std::fclose(file);
    }
    return outcome;
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Run run_;
};

// ---- The database every operation starts from

// Twelve places, one of them deleted (its slot is the next added place's),
// two linked to zones.
void make_base(const std::string& directory) {
  e2e::make_database(directory, {{"Lima", "", "-5"}, {"Oslo", "", "1"}, {"Rome", "", "1"}, {"Tokyo", "", "9"},
                                 {"Perth", "", "8"}, {"Boston", "", "-5"}, {"Delhi", "", "5.5"}, {"Cairo", "", "2"},
                                 {"Quito", "", "-5"}, {"Nairobi", "", "3"}, {"Santiago", "", "-4"}, {"Seoul", "", "9"}});
  e2e::link_places(directory, {{"Lima", "America/Lima"}, {"Oslo", "Europe/Oslo"}});
  PlaceDatabase db = open_database(directory);
  ASSERT_TRUE(db.is_open());
  PlaceRecord cairo;
  int32_t position = 0;
  cairo = e2e::make_record({"Cairo", "", "2"});
  ASSERT_EQ(place_find(db, cairo, position, 1), 1);
  place_delete(db, cairo, position);
}

// ---- The operations

Outcome run_tool(const std::string& program, std::vector<std::string> args, const std::string& input,
                 Options options) {
  options.args = std::move(args);
  const e2e::RunResult result = e2e::run_plain(program, options, &input);
  return {result.status, result.out + result.err};
}

// horalis on the directory: the keys, typed once the menu is there, end
// with choice 8.
Scenario::Run on_screens(std::string keys) {
  return [keys](const std::string& directory, const Options& given) {
    Options options = given;
    options.args = {directory};
    Pty pty(e2e::horalis_path(), options);
    pty.wait_until([&] { return e2e::menu_shown(pty) || !pty.running(); }, 15000);
    if (pty.running()) pty.type(keys);
    int status = pty.wait_exit(20000);
    if (status < 0) {
      pty.send_signal(SIGKILL);
      status = pty.wait_exit();
      return Outcome{-1, "hung:\n" + pty.dump()};
    }
    return Outcome{status, pty.output()};
  };
}

std::string f(int key) { return keys::encode(key, true); }

std::string csv_file(const std::string& path) {
  e2e::write_file(path,
                  "Name,Short Name,GMT Adjust,DST Applies,DST Start,DST End,Master Clock Screen,Time Zone Link\r\n"
                  "Rome,,2,N,,,E,Europe/Rome\r\n"
                  "Zagreb,,1,Y,MARLSUN,OCTLSUN,E,Europe/Zagreb\r\n"
                  "Faultburg,,4,N,,,F,\r\n"
                  "Oslo,,1,N,,,E,\r\n");
  return path;
}

std::vector<Scenario> scenarios(const std::string& csv) {
  std::vector<Scenario> list;
  list.emplace_back("add", on_screens("1Faultville\t\t\tn" + f(keys::kF9) + "8"));
  list.emplace_back("edit", on_screens("3Lima\r\t\t-7" + f(keys::kF9) + "\r8"));
  list.emplace_back("rename", on_screens("3Lima\rKima" + f(keys::kF9) + "\r8"));
  list.emplace_back("delete", on_screens("3Oslo\r" + f(keys::kF7) + "y\r\r\x1b" + "8"));
  list.emplace_back("horafix", [](const std::string& d, const Options& o) {
    return run_tool(e2e::horafix_path(), {d}, "y\n", o);
  });
  list.emplace_back("compact", [](const std::string& d, const Options& o) {
    return run_tool(e2e::horafix_path(), {"--compact", d}, "y\n", o);
  });
  list.emplace_back("csv", [csv](const std::string& d, const Options& o) {
    return run_tool(HORALOAD_BIN_PATH, {d, csv}, "", o);
  });
  list.emplace_back("zones", [](const std::string& d, const Options& o) {
    return run_tool(HORALOAD_BIN_PATH, {"--zones", d}, "", o);
  });
  return list;
}

// Whether what a program said holds a report.
bool reported(const std::string& said) {
  const std::string text = upper(said);
  return text.find("ERROR") != std::string::npos || text.find("FAULT") != std::string::npos ||
         text.find("CANNOT") != std::string::npos;
}

struct Tally {
  long runs = 0, met = 0, lost = 0, hidden = 0, silent = 0, unsaid = 0, litter = 0, ended_ok = 0;
};

void run_scenario(const std::string& which) {
  e2e::TempDir files;
  const std::string base = files.path() + "/base/";
  const std::string work = files.path() + "/work/";
  fs::create_directory(base);
  ASSERT_NO_FATAL_FAILURE(make_base(base));
  std::vector<Scenario> list = scenarios(csv_file(files.path() + "/places.csv"));
  auto found = std::find_if(list.begin(), list.end(), [&](const Scenario& s) { return s.name() == which; });
  ASSERT_NE(found, list.end());
  Scenario& scenario = *found;

  std::string problems;
  const State before = read_state(base, problems);
  ASSERT_EQ(problems, "");
  Counted counted;
  const std::string report = files.path() + "/report";
  const Outcome clean = scenario.run(base, work, {}, report, counted);
  ASSERT_EQ(clean.status, 0) << clean.said;
  const State after = read_state(work, problems);
  ASSERT_EQ(problems, "");
  // A rebuild changes no place: its change is in the indexes alone.
  if (which != "horafix") {
    ASSERT_NE(after, before) << "the operation changed nothing";
  }
  const long calls = counted.calls;
  ASSERT_GT(calls, 0);

  const bool screens = which == "add" || which == "edit" || which == "rename" || which == "delete";
  const long most = screens ? kMostScreenRuns : kMostToolRuns;
  std::vector<long> picks;
  for (long k = 0; k < std::min(calls, most); ++k)
    picks.push_back(calls <= most ? k + 1 : 1 + k * (calls - 1) / (most - 1));
  Tally tally;
  for (long n : picks) {
    const char* mode = kModes[n % std::size(kModes)];
    SCOPED_TRACE(which + ": call " + std::to_string(n) + " of " + std::to_string(calls) + ", " + mode);
    const Outcome outcome = scenario.run(base, work, {n, mode}, report, counted);
    ++tally.runs;
    if (counted.met) ++tally.met;
    if (outcome.status < 0) {
      ADD_FAILURE() << outcome.said;
      continue;
    }
    // Opened again without the fault: what the run left is taken back or
    // rebuilt.
    const e2e::RunResult again = e2e::run_plain(HORADUMP_BIN_PATH, Options{{work}});
    EXPECT_EQ(again.status, 0) << again.err << "\nthe run said:\n" << outcome.said;
    std::string wrong;
    const State now = read_state(work, wrong);
    if (!wrong.empty()) {
      ++tally.hidden;
      ADD_FAILURE() << "hidden:\n" << wrong << outcome.said;
    }
    if (now != before && now != after) {
      ++tally.lost;
      ADD_FAILURE() << "lost: neither before nor after\n" << describe(now) << "the run said:\n" << outcome.said;
    }
    if (outcome.status == 0) {
      ++tally.ended_ok;
      const bool said_done = which != "horafix" || outcome.said.find("Done.") != std::string::npos;
      // horalis may say on its screen that a save did not happen and go on.
      if ((now != after || !said_done) && !(now == before && reported(outcome.said))) {
        ++tally.silent;
        ADD_FAILURE() << "silent: status 0 but the change is not there\n" << describe(now) << outcome.said;
      }
    } else if (!reported(outcome.said)) {
      ++tally.unsaid;
      ADD_FAILURE() << "unsaid: status " << outcome.status << " and no report\n" << outcome.said;
    }
    for (const auto& item : fs::directory_iterator(work)) {
      const std::string name = item.path().filename().string();
      if (name.ends_with(".NEW") || name.starts_with(".HLZONES.LNK.") || name == "HL.JNL") {
        ++tally.litter;
        ADD_FAILURE() << "litter: " << name;
      }
    }
  }
  std::printf("%s: %ld calls, %ld runs, the fault met in %ld (%ld ended with status 0); lost %ld, hidden %ld, "
              "silent %ld, unsaid %ld, litter %ld\n",
              which.c_str(), calls, tally.runs, tally.met, tally.ended_ok, tally.lost, tally.hidden, tally.silent,
              tally.unsaid, tally.litter);
}

TEST(FaultInjection, Add) { run_scenario("add"); }
TEST(FaultInjection, Edit) { run_scenario("edit"); }
TEST(FaultInjection, Rename) { run_scenario("rename"); }
TEST(FaultInjection, Delete) { run_scenario("delete"); }
TEST(FaultInjection, Horafix) { run_scenario("horafix"); }
TEST(FaultInjection, Compact) { run_scenario("compact"); }
TEST(FaultInjection, HoraloadCsv) { run_scenario("csv"); }
TEST(FaultInjection, HoraloadZones) { run_scenario("zones"); }

}  // namespace
