// Keyboard input as the PC delivers it: key_read() gives a code, and for an
// extended key first 0 and then, on the next read, its scan code. Every
// wait first brings the terminal up to date with the shown page, and none
// busy-loops. While the break guard is on, Ctrl-C (3) and the NUL of Ctrl-2
// never arrive.
#pragma once

#include <poll.h>

#include <functional>
#include <span>
#include <utility>

// 1 when a key can be read without waiting.
int key_waiting();
// Waits up to timeout_ms (negative: no limit) for a key; 1 when one waits.
int key_wait(int timeout_ms);
// Waits up to timeout_ms (negative: no limit) for a key, or for one of the
// descriptors to be ready for its poll events (POLLIN, POLLOUT; fd -1 is
// passed over): kKeyReady, kDescriptorReady, or 0 at the time limit. A
// hang-up or termination signal ends the program here, as in every wait.
constexpr int kKeyReady = 1;
constexpr int kDescriptorReady = 2;
int key_wait_or_ready(std::span<const pollfd> descriptors, int timeout_ms);
// Reads one code, waiting as long as needed.
int key_read();
// While tick is set, key_read wakes at each change of the second and calls
// it before it waits on: a clock kept running under a dialog. Returns the
// tick it replaces (empty for none).
std::function<void()> key_each_second(std::function<void()> tick);
// The tick key_read runs now (empty: none), for a wait of the caller's own
// that keeps it running.
const std::function<void()>& key_second_tick();

// key_each_second for the life of an object: the tick it replaced comes
// back when it goes.
class KeyEachSecond {
 public:
  explicit KeyEachSecond(std::function<void()> tick) : previous_(key_each_second(std::move(tick))) {}
  ~KeyEachSecond() { key_each_second(std::move(previous_)); }
  KeyEachSecond(const KeyEachSecond&) = delete;
  KeyEachSecond& operator=(const KeyEachSecond&) = delete;

 private:
  std::function<void()> previous_;
};
// Reads a whole key: the code, or for an extended key 0 and the scan code
// in *scan. Returns the first code.
int key_read_whole(int* scan = nullptr);
// Throws away every key waiting.
void key_flush();
// Sounds the bell.
void key_beep();
