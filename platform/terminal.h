// The terminal that stands in for the PC's colour text display and keyboard.
//
// A Terminal presents whole pages of 2000 code page 437 cells (character
// byte, attribute byte) and hands over the raw bytes the user types. The
// real one is built on ncursesw (the only user of curses in the program);
// tests use FakeTerminal, which keeps what was presented and plays back
// scripted input.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kPageCells = kRows * kColumns;
constexpr int kPageBytes = kPageCells * 2;

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Enters full-screen mode. False (and nothing changed) when standard input
  // or output is no terminal, the terminal type is unknown or cannot place
  // the cursor, or the terminal is smaller than 80 x 24. A terminal without
  // colours shows them as attributes.
  virtual bool start() = 0;
  // After a start that failed: what is wrong and what to do, in a sentence
  // for the user.
  virtual std::string start_refusal() const = 0;
  // Leaves full-screen mode, giving the terminal back as it was found.
  virtual void stop() = 0;
  virtual bool started() const = 0;

  // Shows a page: 4000 bytes, character then attribute for each cell.
  // Only what changed since the last present reaches the terminal.
  virtual void present(const std::uint8_t* cells) = 0;
  // Cursor shape 0 hidden, 1 underline, 2 block; row and column from 1.
  virtual void set_cursor(int shape, int row, int column) = 0;
  virtual void beep() = 0;

  // Waits up to timeout_ms (negative: no limit) for typed bytes and stores
  // up to capacity of them. Returns the count, 0 on time-out, or -1 when
  // wake_fd (if not negative) became readable first.
  virtual int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) = 0;
  // Waits briefly for the rest of a key sequence already begun (the escape
  // delay); 0 when nothing more came, so a lone ESC is the Esc key.
  virtual int read_rest(std::uint8_t* buffer, int capacity) = 0;
};

// The real terminal, on ncurses. A terminal session is given the terminal
// it works with (session.h), so tests give theirs a FakeTerminal.
Terminal& terminal();

// A terminal for in-process tests: remembers the last presented page and
// the cursor, and plays back input queued with type(). When the input runs
// out while the program waits without a time limit, read_input throws
// InputExhausted so that a test never hangs.
class FakeTerminal : public Terminal {
 public:
  struct InputExhausted {};

  bool start() override {
    started_ = start_result;
    return start_result;
  }
  std::string start_refusal() const override { return start_result ? "" : "no terminal"; }
  void stop() override { started_ = false; }
  bool started() const override { return started_; }
  void present(const std::uint8_t* cells) override;
  void set_cursor(int shape, int row, int column) override;
  void beep() override { ++beeps; }
  int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) override;
  // Every queued burst is whole, so nothing ever completes a sequence.
  int read_rest(std::uint8_t*, int) override { return 0; }

  // Queues bytes as typed by the user; each call is one burst, delivered
  // by one read, so an escape sequence stays together.
  void type(const std::string& bytes) { input.push_back(bytes); }
  // Queues a PC key: a plain code, or a scan code with extended true.
  void key(int code, bool extended = false);

  bool start_result = true;
  std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(kPageBytes, 0);
  int presents = 0;
  int cursor_shape = 0, cursor_row = 1, cursor_column = 1;
  int beeps = 0;
  std::deque<std::string> input;

 private:
  bool started_ = false;
};

}  // namespace platform
