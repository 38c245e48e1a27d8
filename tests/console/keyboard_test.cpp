// Waiting for a key and a descriptor at once: the keyboard's wait wakes for
// whichever comes first, through a terminal that watches its wake
// descriptor as the real one does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

#include "console/keyboard.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "support/fake_screen.h"

namespace {

// A fake terminal whose wait ends when its wake descriptor turns readable,
// or at the time limit, when no key is queued.
class WatchingTerminal : public platform::FakeTerminal {
 public:
  int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) override {
    if (!input.empty()) return FakeTerminal::read_input(buffer, capacity, 1, wake_fd);
    pollfd wake{wake_fd, POLLIN, 0};
    if (wake_fd >= 0 && poll(&wake, 1, timeout_ms) == 1) return -1;
    return 0;
  }
};

// Both ends of a pipe, closed when the test ends.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

using KeyWait = FakeScreenTest<WatchingTerminal>;

TEST_F(KeyWait, WakesForAKeyOrADescriptorWhicheverComes) {
  Pipe pipe;
  const pollfd readable[] = {{pipe.ends[0], POLLIN, 0}};
  const pollfd writable[] = {{pipe.ends[1], POLLOUT, 0}};
  const pollfd none[] = {{-1, POLLIN, 0}};
  // Nothing comes: the time limit.
  EXPECT_EQ(key_wait_or_ready(readable, 10), 0);
  EXPECT_EQ(key_wait_or_ready(none, 10), 0);
  // A pipe with room; then one with bytes to read.
  EXPECT_EQ(key_wait_or_ready(writable, -1), kDescriptorReady);
  ASSERT_EQ(write(pipe.ends[1], "x", 1), 1);
  EXPECT_EQ(key_wait_or_ready(readable, -1), kDescriptorReady);
  // A key comes first, and stays to be read.
  terminal.key(keys::kEsc);
  EXPECT_EQ(key_wait_or_ready(none, -1), kKeyReady);
  EXPECT_EQ(key_wait_or_ready(readable, -1), kKeyReady);
  EXPECT_EQ(key_read(), keys::kEsc);
}

}  // namespace
