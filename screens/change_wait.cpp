#include "screens/change_wait.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/keys.h"

namespace {

// A change that was being written when it announced itself (its counter
// reaches the lock file just before the writer lets the readers in) is
// looked at again after this long, until it is whole.
constexpr int kPendingRetryMs = 20;

}  // namespace

int wait_key_or_change(PlaceDatabase& db, int timeout_ms) {
  const int fd = db.change_fd();
  if (fd < 0) return key_wait(timeout_ms);
  const auto start = std::chrono::steady_clock::now();
  auto left = [&] {
    if (timeout_ms < 0) return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::max(0, timeout_ms - static_cast<int>(spent.count()));
  };
  const pollfd changes[] = {{fd, POLLIN, 0}};
  for (;;) {
    int wait_ms = left();
    if (db.change_pending() && (wait_ms < 0 || wait_ms > kPendingRetryMs)) wait_ms = kPendingRetryMs;
    const int waited = key_wait_or_ready(changes, wait_ms);
    if (waited == kKeyReady) return 1;
    if ((waited == kDescriptorReady || db.change_pending()) && db.take_changes()) return kDatabaseChanged;
    if (left() == 0) return 0;
  }
}

int read_key_or_change(PlaceDatabase& db, int* scan) {
  // The tick a key_read would run each second runs on here too.
  for (const std::function<void()>& tick = key_second_tick();;) {
    const int waited = wait_key_or_change(db, tick ? platform::clock_ms_to_next_second() : -1);
    if (waited == kDatabaseChanged) return kDatabaseChanged;
    if (waited == 1) return key_read_whole(scan);
    tick();
  }
}

int browse_key_result(int key, int scan, const char* mask) {
  int result = -1;
  if (key == keys::kEnter) return kResultEnter;
  if (key == keys::kEsc) result = kResultEsc;
  if (key == 0 && scan >= keys::kF1 && scan <= keys::kF10) result = kResultF1 + (scan - keys::kF1);
  if (key == 0 && scan == keys::kF11) result = kResultF11;
  if (key == 0 && scan == keys::kF12) result = kResultF12;
  const int at = key_mask_position(result);
  return at >= 0 && mask[at] == 'Y' ? result : -1;
}
