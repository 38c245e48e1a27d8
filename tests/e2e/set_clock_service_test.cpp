// Set Clock through the real program on a machine whose clock a time
// service keeps: a process of the test's own named as chrony's daemon
// stands for the service (no real service is started or stopped, and the
// clock is never set: the screen is left with Esc).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

// A copy of sleep named chronyd, running until the object goes.
class FakeChronyd {
 public:
  explicit FakeChronyd(const e2e::TempDir& dir) {
    const std::string program = dir.file("chronyd");
    std::filesystem::copy_file("/bin/sleep", program);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), "chronyd", "300", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~FakeChronyd() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Once the kernel names the process after its program.
  bool running() const {
    for (int i = 0; i < 500; ++i) {
      if (e2e::read_file("/proc/" + std::to_string(pid_) + "/comm") == "chronyd\n") return true;
      usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

TEST(SetClockService, TheScreenSaysWhoWouldUndoAChange) {
  e2e::TempDir dir;
  FakeChronyd chronyd(dir);
  ASSERT_TRUE(chronyd.running());
  e2e::make_database(dir.path(), {});
  e2e::Options options;
  options.args = {dir.path()};
  e2e::Pty pty(e2e::horalis_path(), options);
  ASSERT_TRUE(e2e::menu_shown(pty)) << pty.dump();
  pty.type("7");
  ASSERT_TRUE(pty.wait_row_contains(15, "The clock is kept by ")) << pty.dump();
  // chrony, unless the machine runs a service that comes first.
  const std::string row = pty.row(15);
  EXPECT_NE(row.find(": a change will be undone."), std::string::npos) << row;
  EXPECT_EQ(row.find("The clock is kept by "), 3u);
  pty.key(keys::kEsc);
  ASSERT_TRUE(e2e::menu_shown(pty)) << pty.dump();
  pty.type("8");
  EXPECT_EQ(pty.wait_exit(), 0);
}

}  // namespace
