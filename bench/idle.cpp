// Idle cost of horalis, read from outside while it runs in an 80 x 25
// pseudo-terminal: at the main menu, and at the Master Clock, in its
// daylight view and in its day view, over a window that crosses a change of
// the minute (libfaketime starts the clock at hh:mm:50, so that every
// place's time is drawn again inside the window); the Master Clock alone
// and read-only beside another horalis that changes the database (which
// waits at its menu: the reader also watches the database then).
// Per second of the window:
//   processor time  /proc/PID/task/*/schedstat, nanoseconds on a processor
//   wake-ups        voluntary context switches, /proc/PID/task/*/status
//   write calls     write system calls, syscw of /proc/PID/io
//   bytes           what reached the terminal
// Three runs of each, min and median. Goals: <= 1 wake-up and <= 1 write a
// second, <= 0.05 % of one core.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

constexpr int kWindowSeconds = 10;
constexpr int kRuns = 3;

struct Counters {
  e2e::ProcessUsage usage;
  double bytes = 0;
};

Counters read_counters(const e2e::Pty& pty) {
  return {e2e::process_usage(pty.pid()), static_cast<double>(pty.output().size())};
}

struct Rates {
  double cpu_percent, wakeups, writes, bytes;
};

// Leaves the program alone for the window and gives what it cost a second.
Rates measure(e2e::Pty& pty) {
  const Counters before = read_counters(pty);
  const auto start = std::chrono::steady_clock::now();
  pty.settle(kWindowSeconds * 1000);
  const Counters after = read_counters(pty);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {100.0 * (after.usage.cpu_seconds - before.usage.cpu_seconds) / seconds,
          (after.usage.wakeups - before.usage.wakeups) / seconds,
          (after.usage.writes - before.usage.writes) / seconds, (after.bytes - before.bytes) / seconds};
}

// The run's figures, or false when horalis did not reach the screen.
bool run_menu(Rates& rates) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"London", "", "0"}});
  e2e::Options options;
  options.args = {dir.path()};
  e2e::Pty pty(e2e::horalis_path(), options);
  if (!e2e::menu_shown(pty) || !pty.wait_text(23, 55, "M")) {
    std::fprintf(stderr, "horalis did not reach the menu\n%s", pty.dump().c_str());
    return false;
  }
  rates = measure(pty);
  pty.type("8");
  pty.wait_exit();
  return true;
}

// With beside_a_writer, the measured horalis is read-only: another one
// holds the database first.
bool run_master_clock(Rates& rates, bool day_view, bool beside_a_writer = false) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"London", "", "0"},
                                  {"Paris", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
                                  {"Tokyo", "", "9"},
                                  {"New York", "", "-5", 'Y', "MAR2SUN", "NOV1SUN"},
                                  {"Sydney", "", "10"}});
  e2e::Options options;
  options.args = {dir.path()};
  std::unique_ptr<e2e::Pty> writer;
  if (beside_a_writer) {
    writer = std::make_unique<e2e::Pty>(e2e::horalis_path(), options);
    if (!e2e::menu_shown(*writer)) {
      std::fprintf(stderr, "the writer did not reach the menu\n%s", writer->dump().c_str());
      return false;
    }
  }
  options.faketime = "@2026-07-01 13:44:50";
  e2e::Pty pty(e2e::horalis_path(), options);
  if (!e2e::menu_shown(pty)) {
    std::fprintf(stderr, "horalis did not reach the menu\n%s", pty.dump().c_str());
    return false;
  }
  if (beside_a_writer && !pty.wait_row_contains(20, "Read-only: ")) {
    std::fprintf(stderr, "horalis is not read-only beside the writer\n%s", pty.dump().c_str());
    return false;
  }
  pty.type("6");
  if (!pty.wait_row_contains(24, "Showing screen A") || !pty.wait_screen_contains("Tokyo")) {
    std::fprintf(stderr, "horalis did not reach the Master Clock\n%s", pty.dump().c_str());
    return false;
  }
  const std::string clock_line = pty.row(2);
  pty.wait_until([&] { return pty.row(2) != clock_line; });
  if (day_view) {
    pty.extended(keys::kF4);
    if (!pty.wait_row_contains(2, "Working")) {
      std::fprintf(stderr, "the day view did not open\n%s", pty.dump().c_str());
      return false;
    }
  }
  rates = measure(pty);
  pty.key(keys::kEsc);
  pty.type("8");
  pty.wait_exit();
  if (writer) {
    writer->type("8");
    writer->wait_exit();
  }
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(const char* where, const std::vector<Rates>& runs) {
  struct Figure {
    const char* name;
    double Rates::*field;
    const char* unit;
    const char* goal;
  };
  const Figure figures[] = {
      {"wake-ups", &Rates::wakeups, "/s", "goal <= 1"},
      {"write calls", &Rates::writes, "/s", "goal <= 1"},
      {"processor", &Rates::cpu_percent, " % of one core", "goal <= 0.05"},
      {"bytes", &Rates::bytes, "/s", "no goal"},
  };
  std::printf("idle %s, %d runs of %d s:\n", where, kRuns, kWindowSeconds);
  for (const Figure& f : figures) {
    std::vector<double> values;
    for (const Rates& r : runs) values.push_back(r.*f.field);
    std::printf("  %-12s min %8.4f  median %8.4f%s  (%s)\n", f.name,
                *std::min_element(values.begin(), values.end()), median(values), f.unit, f.goal);
  }
}

}  // namespace

int main() {
  std::vector<Rates> menu, clock, day_view, read_only_clock;
  for (int i = 0; i < kRuns; ++i) {
    Rates rates{};
    if (!run_menu(rates)) return 1;
    menu.push_back(rates);
    if (!run_master_clock(rates, false)) return 1;
    clock.push_back(rates);
    if (!run_master_clock(rates, true)) return 1;
    day_view.push_back(rates);
    if (!run_master_clock(rates, false, true)) return 1;
    read_only_clock.push_back(rates);
  }
  report("at the main menu", menu);
  report("at the Master Clock, across a change of the minute", clock);
  report("at the Master Clock's day view, across a change of the minute", day_view);
  report("at the Master Clock of a read-only horalis, beside a writer", read_only_clock);
  return 0;
}
