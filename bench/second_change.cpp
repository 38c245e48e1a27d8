// How late a clock of horalis turns to the next second: the menu's local
// time and the Master Clock's clock line, watched in a pseudo-terminal.
// Each time the shown second changes, the lateness is the real time at
// which the change arrived minus the start of the second now shown (a
// clock that shows the second before is a whole second late). Target: well
// under 0.1 s. Peer: this program itself in a pseudo-terminal, woken at
// each second by clock_nanosleep and writing it at once, which is the
// floor that the terminal and the watching add. Also counted: how often
// time(), read just after a second has begun, still gives the second
// before (the coarse clock that clocks must not read).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

constexpr int kChanges = 12;

double realtime_seconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Sleeps until a moment of the real-time clock, offset_ns past the start
// of the next second.
void sleep_to_next_second(long offset_ns) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec wake{now.tv_sec + 1, offset_ns};
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

// The peer: writes "HH:MM:SS" (UTC) at the top left at each second.
int run_peer() {
  for (int i = 0; i < kChanges + 4; ++i) {
    sleep_to_next_second(0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm fields{};
    gmtime_r(&now.tv_sec, &fields);
    char text[32];
    std::strftime(text, sizeof text, "\x1b[H%H:%M:%S", &fields);
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
  return 0;
}

// The start (UTC) of the second that "HH:MM:SS" shows, taken as the one
// nearest to the moment seen.
double shown_second(const std::string& text, double seen) {
  int hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) return -1;
  const double day = 86400;
  const double midnight = static_cast<double>(static_cast<long long>(seen / day)) * day;
  double shown = midnight + hour * 3600 + minute * 60 + second;
  if (shown - seen > day / 2) shown -= day;
  if (seen - shown > day / 2) shown += day;
  return shown;
}

struct Lateness {
  std::vector<double> seconds;
  bool ok = false;
};

// Watches the clock text at row and column for kChanges changes.
Lateness watch(e2e::Pty& pty, int row, int column) {
  Lateness result;
  std::string last = pty.text(row, column, 8);
  for (int i = 0; i < kChanges; ++i) {
    if (!pty.wait_until([&] { return pty.text(row, column, 8) != last; }, 3000)) return result;
    const double seen = realtime_seconds();
    last = pty.text(row, column, 8);
    const double shown = shown_second(last, seen);
    if (shown < 0) return result;
    result.seconds.push_back(seen - shown);
  }
  result.ok = true;
  return result;
}

void print(const char* what, std::vector<double> lateness) {
  std::sort(lateness.begin(), lateness.end());
  const double median = lateness[lateness.size() / 2];
  std::printf("  %-34s median %7.2f ms, best %7.2f ms, worst %7.2f ms\n", what, median * 1e3,
              lateness.front() * 1e3, lateness.back() * 1e3);
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How many of count reads of time(), half a millisecond into a second,
// still give the second before.
int coarse_clock_lags(int count) {
  int lagging = 0;
  for (int i = 0; i < count; ++i) {
    sleep_to_next_second(500'000);
    timespec fine{};
    clock_gettime(CLOCK_REALTIME, &fine);
    const std::time_t coarse = std::time(nullptr);
    if (coarse < fine.tv_sec) ++lagging;
  }
  return lagging;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--peer") == 0) return run_peer();

  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"London", "", "0"}});
  e2e::Options options;
  options.args = {dir.path()};
  options.env = {{"TZ", "UTC"}};
  e2e::Pty horalis(e2e::horalis_path(), options);
  if (!horalis.wait_text(14, 27, "Enter your choice:", 10000)) {
    std::fprintf(stderr, "horalis did not reach the menu\n%s", horalis.dump().c_str());
    return 1;
  }
  // "Current local time: 12:34:56 PM" in the 12-hour format: F2 gives the
  // 24-hour one, whose hour reads straight.
  horalis.extended(keys::kF2);
  horalis.settle(1200);
  const Lateness menu = watch(horalis, 23, 45);
  horalis.type("6");
  if (!horalis.wait_row_contains(24, "Showing screen A.", 10000)) {
    std::fprintf(stderr, "the Master Clock did not open\n%s", horalis.dump().c_str());
    return 1;
  }
  // "%H:%M:%S %a" centred on row 2: 12 characters from column 34.
  const Lateness clock = watch(horalis, 2, 34);
  horalis.key(keys::kEsc);
  horalis.type("8");
  horalis.wait_exit();

  e2e::Options peer_options;
  peer_options.args = {"--peer"};
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  e2e::Pty peer(self, peer_options);
  const Lateness floor = watch(peer, 1, 1);
  if (!menu.ok || !clock.ok || !floor.ok) {
    std::fprintf(stderr, "a clock stopped changing\n%s", horalis.dump().c_str());
    return 1;
  }

  std::printf("second changes, lateness after the real second (%d changes each; target < 100 ms):\n",
              kChanges);
  print("horalis menu, local time", menu.seconds);
  print("horalis Master Clock, clock line", clock.seconds);
  print("peer: clock_nanosleep and write", floor.seconds);
  std::vector<double> both = menu.seconds;
  both.insert(both.end(), clock.seconds.begin(), clock.seconds.end());
  std::printf("  ratio horalis / peer (medians)      %7.2f\n", median_of(both) / median_of(floor.seconds));
  const int reads = 10;
  std::printf("time() read 0.5 ms into a second gave the second before in %d of %d reads\n",
              coarse_clock_lags(reads), reads);
  return 0;
}
