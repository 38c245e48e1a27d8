// Who keeps the machine's clock, read from a /proc of the test's own, and
// the reason a refusal to set the clock gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/time_service.h"
#include "support/pty_harness.h"

namespace {

// A /proc whose processes have these names (comm), numbered from 1, with
// a directory that is no process beside them.
void make_proc(const e2e::TempDir& proc, const std::vector<std::string>& names) {
  int pid = 0;
  for (const std::string& name : names) {
    const std::filesystem::path dir = std::filesystem::path(proc.path()) / std::to_string(++pid);
    std::filesystem::create_directory(dir);
    std::ofstream(dir / "comm") << name << "\n";
  }
  std::filesystem::create_directory(std::filesystem::path(proc.path()) / "sys");
  std::ofstream(std::filesystem::path(proc.path()) / "sys" / "comm") << "chronyd\n";
}

TEST(TimeService, TheFirstServiceRunningNamesTheKeeper) {
  struct Case {
    std::vector<std::string> processes;
    std::string keeper;
  };
  const Case cases[] = {
      {{"bash", "sleep"}, ""},
      {{"bash", "chronyd"}, "chrony"},
      {{"ntpd", "bash"}, "ntpd"},
      // comm holds 15 characters of the name.
      {{"systemd-timesyn"}, "systemd-timesyncd"},
      {{"ntpd", "chronyd", "systemd-timesyn"}, "systemd-timesyncd"},
      {{"chronyd-helper", "xntpd"}, ""},
  };
  for (const Case& c : cases) {
    e2e::TempDir proc;
    make_proc(proc, c.processes);
    EXPECT_EQ(platform::time_service_running(proc.path()), c.keeper) << c.keeper;
  }
  EXPECT_EQ(platform::time_service_running("/no/such/proc"), "");
}

TEST(ClockRefusal, SaysWhichRightIsMissing) {
  EXPECT_EQ(platform::clock_refusal(EPERM),
            "Clock not set: setting it needs the CAP_SYS_TIME right.");
  EXPECT_EQ(platform::clock_refusal(EINVAL), "Clock not set: Invalid argument.");
}

}  // namespace
