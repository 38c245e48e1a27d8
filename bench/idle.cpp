// Idle cost of horalis at the main menu: processor time (as a share of one
// core) and bytes written to the terminal per second, over 10 seconds in a
// pseudo-terminal. Targets: under 1% of a core, under 200 bytes a second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/place_db.h"
#include "support/pty_harness.h"

int main() {
  const int seconds = 10;
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"London", "", "0"}});
  e2e::Options options;
  options.args = {dir.path()};
  e2e::Pty pty(e2e::horalis_path(), options);
  if (!pty.wait_text(14, 27, "Enter your choice:", 10000)) {
    std::fprintf(stderr, "horalis did not reach the menu\n%s", pty.dump().c_str());
    return 1;
  }
  pty.settle(1500);
  double cpu_before = e2e::cpu_seconds(pty.pid());
  std::size_t bytes_before = pty.output().size();
  auto start = std::chrono::steady_clock::now();
  pty.settle(seconds * 1000);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = e2e::cpu_seconds(pty.pid()) - cpu_before;
  double bytes = static_cast<double>(pty.output().size() - bytes_before);
  std::printf("idle menu, %.1f s: cpu %.3f%% of one core (target < 1%%), %.1f bytes/s to the terminal (target < 200)\n",
              elapsed, 100.0 * cpu / elapsed, bytes / elapsed);
  pty.type("8");
  pty.wait_exit();
  return 0;
}
