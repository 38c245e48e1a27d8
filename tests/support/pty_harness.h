// Runs a real program in a pseudo-terminal of 80 x 25 (or any size) and
// reads its screen back cell by cell, colours included, through libvterm.
// Keys are typed as the terminal would send them. Every wait has a
// deadline and polls the screen; no test sleeps a fixed time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/padded.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

// The path of the horalis and horafix binaries under test.
std::string horalis_path();
std::string horafix_path();

struct Options {
  std::vector<std::string> args;                              // after the program name
  std::vector<std::pair<std::string, std::string>> env;       // added or replaced
  std::string cwd;                                            // empty: the test's
  int rows = 25, columns = 80;
  // A start moment in GMT such as "@2026-03-08 06:59:00", after which the
  // clock runs on (libfaketime); empty: the real time.
  std::string faketime;
  // Runs in the child just before the program starts (to become another
  // user, say); a child it cannot prepare should _exit.
  std::function<void()> in_child;
};

// One cell of the screen: its code page 437 character and PC colours (a
// bold foreground counted bright), and the attributes that stand in for
// colours where there are none: coloured is false while the cell has the
// terminal's own foreground and background.
struct Cell {
  std::uint8_t ch = ' ';
  int fg = 7, bg = 0;
  bool blink = false;
  bool bold = false, reverse = false, underline = false;
  bool coloured = false;
};

class Pty {
 public:
  Pty(const std::string& program, Options options = {});
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  void type(std::string_view bytes);
  void key(int code);             // a plain key code (Enter 13, Esc 27, ...)
  void extended(int scan);        // an extended key by its scan code (F1 59, ...)

  // Waits until the predicate holds, reading the program's output meanwhile.
  bool wait_until(const std::function<bool()>& predicate, int timeout_ms = 10000);
  bool wait_text(int row, int column, std::string_view text, int timeout_ms = 10000);
  bool wait_row_contains(int row, std::string_view text, int timeout_ms = 10000);
  bool wait_screen_contains(std::string_view text, int timeout_ms = 10000);
  // Reads output for a while without expecting anything (for benchmarks
  // that measure a program left alone).
  void settle(int ms);

  // The screen as it stands; rows and columns from 1; text in code page 437.
  std::string row(int row) const;
  std::string text(int row, int column, int length) const;
  Cell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const;
  // Bytes typed that wait unread on the program's side of the terminal
  // (-1 when that cannot be told). Typed bytes take a moment to get there,
  // so a program busy elsewhere finds the keys typed so far only once they
  // show here.
  int unread_input() const;
  bool screen_contains(std::string_view text) const;
  // The words of rows first to last inside the standard frame (columns 3
  // to 78), one space between each two: a message wrapped over rows reads
  // as one text.
  std::string words(int first, int last) const;
  std::string dump() const;  // the whole screen, for failure messages

  // Waits for the program to end: its exit status, 128 + signal when a
  // signal ended it, -1 when it is still running at the deadline.
  int wait_exit(int timeout_ms = 10000);
  bool running();
  void send_signal(int signal_number);
  // Changes the terminal's size, as a user dragging the window would.
  void resize(int rows, int columns);
  pid_t pid() const { return pid_; }

  const std::string& output() const { return output_; }  // every byte received

 private:
  void pump(int timeout_ms);
  void reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  bool exited_ = false;
  bool cursor_visible_ = true;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  int rows_, columns_;
};

// Runs a program without a terminal: standard input from the given text
// (none: /dev/null), standard output and error captured.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult run_plain(const std::string& program, const Options& options = {},
                    const std::string* input = nullptr);

// A fresh empty directory under the system's temporary folder, removed
// with its contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The main menu drawn whole and waiting: its title back on row 1 (a screen
// being left may still show its own), its last line drawn and the cursor
// in the choice cell (the cursor passes that cell while rows are drawn, so
// the cursor alone proves nothing).
bool menu_shown(Pty& pty);

// Waits until the cursor stands at row and column.
bool cursor_at(Pty& pty, int row, int column);

// Waits until the clock line (row 2) reads other than it does now. The
// Master Clock throws away keys typed while it builds a screen, and its
// clock line moves on only once the build has ended.
bool clock_line_moves(Pty& pty);

// What a process has used so far, over all its threads: processor time
// (/proc/PID/task/*/schedstat), wake-ups (voluntary context switches, of
// each task's status) and write calls (syscw of /proc/PID/io).
struct ProcessUsage {
  double cpu_seconds = 0;
  double wakeups = 0;
  double writes = 0;
};
ProcessUsage process_usage(pid_t pid);

// True once a process has ended: gone, or a zombie (whose parent, maybe
// the container's first process, has not reaped it yet).
bool process_ended(pid_t pid);
// Waits until a process has ended; false at the deadline.
bool wait_process_ended(pid_t pid, int timeout_ms = 20000);
// Waits until a file holds a whole line (a command of the test's own
// writes its process ids there) and gives the numbers on it; empty at the
// deadline.
std::vector<pid_t> wait_pids_written(const std::string& path, int timeout_ms = 20000);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
long file_size(const std::string& path);  // -1 when missing

}  // namespace e2e
