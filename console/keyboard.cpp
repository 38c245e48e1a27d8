#include "console/keyboard.h"

#include "console/break_guard.h"
#include "console/screen.h"
#include "console/session.h"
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

// Reads what the terminal has within timeout_ms; true when a key is ready.
bool fill(int timeout_ms) {
  TerminalSession& session = active_session();
  KeyQueue& queue = session.keys;
  if (!queue.codes.empty()) return true;
  screen_sync();
  platform::Terminal& terminal = session.terminal();
  int count = terminal.read_input(queue.bytes.data(), static_cast<int>(queue.bytes.size()),
                                  timeout_ms, break_guard_wake_fd());
  if (count < 0) break_guard_terminate_now();
  if (count > 0) {
    queue.byte_count = static_cast<std::size_t>(count);
    decode_bytes(queue, terminal);
  }
  return !queue.codes.empty();
}

}  // namespace

int key_waiting() { return fill(0) ? 1 : 0; }

int key_wait(int timeout_ms) { return fill(timeout_ms) ? 1 : 0; }

int key_read() {
  while (!fill(-1)) {}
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

void key_beep() { active_session().terminal().beep(); }
