#include <algorithm>
#include <cstring>

#include "platform/keys.h"
#include "platform/terminal.h"

namespace platform {

void FakeTerminal::present(const std::uint8_t* cells) {
  std::memcpy(shown.data(), cells, kPageBytes);
  ++presents;
}

void FakeTerminal::set_cursor(int shape, int row, int column) {
  cursor_shape = shape;
  cursor_row = row;
  cursor_column = column;
}

int FakeTerminal::read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int) {
  // A test's queued input stands for keys typed later: a mere look
  // (time limit 0) finds nothing, so flushing never eats them.
  if (timeout_ms == 0) return 0;
  if (input.empty()) {
    if (timeout_ms < 0) throw InputExhausted{};
    return 0;
  }
  std::string& burst = input.front();
  int count = std::min<int>(capacity, static_cast<int>(burst.size()));
  std::memcpy(buffer, burst.data(), count);
  burst.erase(0, count);
  if (burst.empty()) input.pop_front();
  return count;
}

void FakeTerminal::key(int code, bool extended) { type(keys::encode(code, extended)); }

}  // namespace platform
