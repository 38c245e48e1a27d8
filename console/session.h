// A terminal session: the four display pages with the shown page, border
// colour and cursor, the keys typed but not read yet, and the terminal they
// reach. horalis makes one session at start-up; every in-process test makes
// a fresh one. Sessions nest: a new session is the active one until it goes,
// and the functions of screen.h and keyboard.h work on the active session,
// so that screens draw and read keys as they always have.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/terminal.h"

constexpr int kDisplayPages = 4;

// The display pages and what of them the terminal shows. A page is what the
// terminal presents: platform::kPageBytes, a character and an attribute
// byte for each cell.
struct DisplayState {
  using Page = std::array<std::uint8_t, platform::kPageBytes>;
  std::array<Page, kDisplayPages> pages{};
  int shown = 0;
  int border = 0;
  int cursor_shape = 0;
  int cursor_row = 1, cursor_column = 1;
  bool page_dirty = true;    // the shown page changed since it was presented
  bool cursor_dirty = true;  // the cursor changed since it was placed
};

// Keys typed and not read yet: whole codes ready to be read (an extended
// key as 0 and its scan code), and bytes that do not make a key yet.
struct KeyQueue {
  std::deque<int> codes;
  std::array<std::uint8_t, 256> bytes{};
  std::size_t byte_count = 0;
};

class TerminalSession {
 public:
  explicit TerminalSession(platform::Terminal& terminal);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  platform::Terminal& terminal() const { return terminal_; }

  DisplayState display;
  KeyQueue keys;
  // Called at each change of the second while a key is awaited (see
  // key_each_second in keyboard.h); empty for none.
  std::function<void()> each_second;

 private:
  platform::Terminal& terminal_;
  TerminalSession* outer_;  // the session active before this one
};

// The session the screen and keyboard functions work on. Using them with no
// session made is a fault of the program; it ends with a message.
TerminalSession& active_session();
