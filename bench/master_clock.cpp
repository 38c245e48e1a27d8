// The Master Clock on a database of 100,000 places, 57 of them on screen A
// spread over the whole name order, so that a screen build reads every
// record: the first build in process (fake terminal, Esc queued), and the
// processor time of the idle Master Clock over 10 seconds in a
// pseudo-terminal. Targets: the build well under 0.1 s; idle under 1% of
// one core.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/session.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screens/master_clock.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_record.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

constexpr int kPlaces = 100000;
constexpr int kOnScreenA = 57;
constexpr int kBuildRuns = 7;
constexpr int kIdleSeconds = 10;

// Places "Place 000000" .. "Place 099999" in shuffled file order; every
// 1754th in name order is on screen A, the last of them near the end, the
// others on screens B-Z and 0-9.
std::vector<e2e::Place> make_places() {
  static constexpr char kOtherScreens[] = "BCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<e2e::Place> places;
  places.reserve(kPlaces);
  const int step = kPlaces / kOnScreenA;
  for (int n = 0; n < kPlaces; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Place %06d", n);
    e2e::Place place{name, "", "-5", 'Y', "MAR2SUN", "NOV1SUN"};
    bool on_a = n % step == step - 1 && n / step < kOnScreenA;
    place.screen = on_a ? 'A' : kOtherScreens[n % (sizeof kOtherScreens - 1)];
    places.push_back(place);
  }
  std::mt19937 random(7);
  std::shuffle(places.begin(), places.end(), random);
  return places;
}

// Times master_clock from its start to the return after the queued Esc:
// the first build is nearly all of it.
double time_first_build(const std::string& dir, bool& all_shown) {
  PlaceDatabase db = open_database(dir + "/");
  PlaceRecord record{};
  platform::FakeTerminal terminal;
  TerminalSession session(terminal);
  terminal.start();
  std::vector<double> runs;
  for (int i = 0; i < kBuildRuns; ++i) {
    terminal.key(keys::kEsc);
    auto start = std::chrono::steady_clock::now();
    master_clock(db, record, 12);
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The last place of screen A sits in the third column's last row.
  all_shown = char_at(1, 22, 54) == 'P' && char_at(1, 24, 68) == ' ';
  db.close();
  std::sort(runs.begin(), runs.end());
  std::printf("first build, %d places (57 on screen A): median %.4f s, best %.4f s, worst %.4f s"
              " (target well under 0.1 s)\n",
              kPlaces, runs[runs.size() / 2], runs.front(), runs.back());
  return runs[runs.size() / 2];
}

int idle_cpu(const std::string& dir) {
  e2e::Options options;
  options.args = {dir};
  e2e::Pty pty(e2e::horalis_path(), options);
  if (!pty.wait_text(14, 27, "Enter your choice:", 10000)) {
    std::fprintf(stderr, "horalis did not reach the menu\n%s", pty.dump().c_str());
    return 1;
  }
  pty.type("6");
  if (!pty.wait_row_contains(24, "Showing screen A.", 10000)) {
    std::fprintf(stderr, "the Master Clock did not open\n%s", pty.dump().c_str());
    return 1;
  }
  pty.settle(1500);
  double cpu_before = e2e::process_usage(pty.pid()).cpu_seconds;
  std::size_t bytes_before = pty.output().size();
  auto start = std::chrono::steady_clock::now();
  pty.settle(kIdleSeconds * 1000);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = e2e::process_usage(pty.pid()).cpu_seconds - cpu_before;
  double bytes = static_cast<double>(pty.output().size() - bytes_before);
  std::printf("idle Master Clock, %.1f s: cpu %.3f%% of one core (target < 1%%),"
              " %.1f bytes/s to the terminal\n",
              elapsed, 100.0 * cpu / elapsed, bytes / elapsed);
  pty.key(keys::kEsc);
  pty.wait_text(14, 27, "Enter your choice:");
  pty.type("8");
  pty.wait_exit();
  return 0;
}

}  // namespace

int main() {
  e2e::TempDir dir;
  auto start = std::chrono::steady_clock::now();
  e2e::make_database(dir.path(), make_places());
  std::printf("database of %d places made in %.1f s\n", kPlaces,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  bool all_shown = false;
  time_first_build(dir.path(), all_shown);
  if (!all_shown) {
    std::fprintf(stderr, "screen A was not filled as expected\n");
    return 1;
  }
  return idle_cpu(dir.path());
}
