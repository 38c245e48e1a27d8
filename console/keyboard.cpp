#include "console/keyboard.h"

#include <cstdint>
#include <deque>

#include "console/break_guard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/terminal.h"

namespace {

std::deque<int> g_codes;              // decoded codes ready to be read
std::uint8_t g_bytes[256];            // typed bytes not decoded yet
std::size_t g_byte_count = 0;

void push_key(const keys::Decoded& key) {
  if (key.code < 0) return;
  if (key.extended) {
    g_codes.push_back(0);
    g_codes.push_back(key.code);
    return;
  }
  if (break_guard_is_on() && (key.code == 3 || key.code == 0)) return;
  g_codes.push_back(key.code);
}

// Decodes what has come; an unfinished sequence waits for its rest for the
// escape delay and is settled then.
void decode_bytes() {
  platform::Terminal& terminal = platform::terminal();
  std::size_t start = 0;
  while (start < g_byte_count) {
    keys::Decoded key = keys::decode(g_bytes + start, g_byte_count - start, true);
    if (key.consumed == 0) {
      // Move the unfinished part to the front and ask for its rest.
      std::size_t left = g_byte_count - start;
      for (std::size_t i = 0; i < left; ++i) g_bytes[i] = g_bytes[start + i];
      g_byte_count = left;
      start = 0;
      int more = terminal.read_rest(g_bytes + g_byte_count,
                                    static_cast<int>(sizeof g_bytes - g_byte_count));
      if (more > 0) {
        g_byte_count += more;
        continue;
      }
      key = keys::decode(g_bytes, g_byte_count, false);
    }
    push_key(key);
    start += key.consumed;
  }
  g_byte_count = 0;
}

// Reads what the terminal has within timeout_ms; true when a key is ready.
bool fill(int timeout_ms) {
  if (!g_codes.empty()) return true;
  screen_sync();
  platform::Terminal& terminal = platform::terminal();
  int count = terminal.read_input(g_bytes, sizeof g_bytes, timeout_ms, break_guard_wake_fd());
  if (count < 0) break_guard_terminate_now();
  if (count > 0) {
    g_byte_count = static_cast<std::size_t>(count);
    decode_bytes();
  }
  return !g_codes.empty();
}

}  // namespace

int key_waiting() { return fill(0) ? 1 : 0; }

int key_wait(int timeout_ms) { return fill(timeout_ms) ? 1 : 0; }

int key_read() {
  while (!fill(-1)) {}
  int code = g_codes.front();
  g_codes.pop_front();
  return code;
}

int key_read_whole(int* scan) {
  int code = key_read();
  int second = code == 0 ? key_read() : 0;
  if (scan) *scan = second;
  return code;
}

void key_flush() {
  while (fill(0)) g_codes.clear();
}

void key_beep() { platform::terminal().beep(); }
