#include "console/keyboard.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <utility>

#include "console/break_guard.h"
#include "console/screen.h"
#include "console/session.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/terminal.h"

namespace {

void push_key(KeyQueue& queue, const keys::Decoded& key) {
  if (key.code < 0) return;
  if (key.extended) {
    queue.codes.push_back(0);
    queue.codes.push_back(key.code);
    return;
  }
  if (break_guard_is_on() && (key.code == 3 || key.code == 0)) return;
  queue.codes.push_back(key.code);
  for (const char byte : key.more) queue.codes.push_back(static_cast<std::uint8_t>(byte));
}

// Decodes what has come; an unfinished sequence waits for its rest for the
// escape delay and is settled then.
void decode_bytes(KeyQueue& queue, platform::Terminal& terminal) {
  std::uint8_t* const bytes = queue.bytes.data();
  std::size_t start = 0;
  while (start < queue.byte_count) {
    keys::Decoded key = keys::decode(bytes + start, queue.byte_count - start, true);
    if (key.consumed == 0) {
      // Move the unfinished part to the front and ask for its rest.
      std::size_t left = queue.byte_count - start;
      for (std::size_t i = 0; i < left; ++i) bytes[i] = bytes[start + i];
      queue.byte_count = left;
      start = 0;
      int more = terminal.read_rest(bytes + queue.byte_count,
                                    static_cast<int>(queue.bytes.size() - queue.byte_count));
      if (more > 0) {
        queue.byte_count += more;
        continue;
      }
      key = keys::decode(bytes, queue.byte_count, false);
    }
    push_key(queue, key);
    start += key.consumed;
  }
  queue.byte_count = 0;
}

// Reads what the terminal has within timeout_ms into the key queue. The
// terminal's answer: a byte count, 0 at the time limit, -1 when wake_fd
// became readable first.
int take_input(int timeout_ms, int wake_fd) {
  TerminalSession& session = active_session();
  KeyQueue& queue = session.keys;
  screen_sync();
  platform::Terminal& terminal = session.terminal();
  int count = terminal.read_input(queue.bytes.data(), static_cast<int>(queue.bytes.size()),
                                  timeout_ms, wake_fd);
  if (count > 0) {
    queue.byte_count = static_cast<std::size_t>(count);
    decode_bytes(queue, terminal);
  }
  return count;
}

// Reads what the terminal has within timeout_ms; true when a key is ready.
bool fill(int timeout_ms) {
  if (!active_session().keys.codes.empty()) return true;
  if (take_input(timeout_ms, break_guard_wake_fd()) < 0) break_guard_terminate_now();
  return !active_session().keys.codes.empty();
}

bool readable_now(int fd) {
  pollfd look{fd, POLLIN, 0};
  return poll(&look, 1, 0) == 1 && (look.revents & POLLIN) != 0;
}

// An epoll set: readable when one of its descriptors is ready.
class WakeSet {
 public:
  WakeSet() : fd_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~WakeSet() {
    if (fd_ >= 0) close(fd_);
  }
  WakeSet(const WakeSet&) = delete;
  WakeSet& operator=(const WakeSet&) = delete;

  // A descriptor that cannot be watched (a regular file) is passed over.
  void add(int fd, short poll_events) {
    if (fd_ < 0 || fd < 0) return;
    epoll_event event{};
    if (poll_events & POLLIN) event.events |= EPOLLIN;
    if (poll_events & POLLOUT) event.events |= EPOLLOUT;
    event.data.fd = fd;
    epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &event);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int key_waiting() { return fill(0) ? 1 : 0; }

int key_wait_or_ready(std::span<const pollfd> descriptors, int timeout_ms) {
  if (!active_session().keys.codes.empty()) return kKeyReady;
  // The terminal watches one descriptor besides the keyboard: a set of the
  // break guard's and the caller's stands for them all.
  const int guard = break_guard_wake_fd();
  WakeSet wake;
  wake.add(guard, POLLIN);
  for (const pollfd& descriptor : descriptors) wake.add(descriptor.fd, descriptor.events);
  if (take_input(timeout_ms, wake.fd()) < 0) {
    if (guard >= 0 && readable_now(guard)) break_guard_terminate_now();
    return kDescriptorReady;
  }
  return active_session().keys.codes.empty() ? 0 : kKeyReady;
}

int key_wait(int timeout_ms) { return fill(timeout_ms) ? 1 : 0; }

int key_read() {
  for (;;) {
    const std::function<void()>& tick = active_session().each_second;
    if (!tick) {
      if (fill(-1)) break;
      continue;
    }
    if (fill(platform::clock_ms_to_next_second())) break;
    tick();
  }
  std::deque<int>& codes = active_session().keys.codes;
  int code = codes.front();
  codes.pop_front();
  return code;
}

int key_read_whole(int* scan) {
  int code = key_read();
  int second = code == 0 ? key_read() : 0;
  if (scan) *scan = second;
  return code;
}

void key_flush() {
  while (fill(0)) active_session().keys.codes.clear();
}

const std::function<void()>& key_second_tick() { return active_session().each_second; }

std::function<void()> key_each_second(std::function<void()> tick) {
  std::function<void()> previous = std::move(active_session().each_second);
  active_session().each_second = std::move(tick);
  return previous;
}

void key_beep() { active_session().terminal().beep(); }
