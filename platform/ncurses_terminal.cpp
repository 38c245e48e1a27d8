// The real terminal: ncursesw output of code page 437 pages, raw byte input.
// This is the only file of the program that includes curses.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int g_winch_pipe[2] = {-1, -1};

void on_winch(int) {
  int saved = errno;
  if (g_winch_pipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] auto ignored = write(g_winch_pipe[1], &byte, 1);
  }
  errno = saved;
}

// What to draw for a code page 437 byte where the locale is not UTF-8.
chtype ascii_fallback(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: return ACS_ULCORNER;
    case 0xBF: case 0xBB: return ACS_URCORNER;
    case 0xC0: case 0xC8: return ACS_LLCORNER;
    case 0xD9: case 0xBC: return ACS_LRCORNER;
    case 0xB4: case 0xB9: return ACS_RTEE;
    case 0xC3: case 0xCC: return ACS_LTEE;
    case 0xC2: case 0xCB: return ACS_TTEE;
    case 0xC1: case 0xCA: return ACS_BTEE;
    case 0xC5: case 0xCE: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    default: return (ch >= 0x20 && ch < 0x7F) ? ch : (ch == 0 ? ' ' : '?');
  }
}

class NcursesTerminal final : public Terminal {
 public:
  bool start() override {
    if (started_) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return false;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 &&
        (size.ws_col < kColumns || size.ws_row < kRows))
      return false;
    if (g_winch_pipe[0] < 0 && pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = on_winch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &old_winch_);

    screen_ = newterm(term, stdout, stdin);
    if (screen_ == nullptr) return undo_start();
    if (!has_colors() || LINES < kRows || COLS < kColumns) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      return undo_start();
    }
    start_color();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    curs_set(0);
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    sixteen_colours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    pair_ready_.assign(256, false);
    have_last_ = false;
    started_ = true;
    return true;
  }

  void stop() override {
    if (!started_) return;
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    started_ = false;
    sigaction(SIGWINCH, &old_winch_, nullptr);
  }

  bool started() const override { return started_; }

  void present(const std::uint8_t* cells) override {
    if (!started_) return;
    for (int i = 0; i < kPageCells; ++i) {
      if (have_last_ && cells[2 * i] == last_[2 * i] && cells[2 * i + 1] == last_[2 * i + 1])
        continue;
      draw_cell(i / kColumns, i % kColumns, cells[2 * i], cells[2 * i + 1]);
    }
    std::memcpy(last_.data(), cells, kPageBytes);
    have_last_ = true;
    place_cursor();
  }

  void set_cursor(int shape, int row, int column) override {
    shape_ = shape;
    row_ = row;
    column_ = column;
    if (started_) place_cursor();
  }

  void beep() override {
    if (started_) ::beep();
  }

  int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
      }
      pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}, {wake_fd, POLLIN, 0}};
      int ready = poll(fds, wake_fd >= 0 ? 3 : 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      if (ready == 0) return 0;
      if (wake_fd >= 0 && (fds[2].revents & POLLIN)) return -1;
      if (fds[1].revents & POLLIN) {
        char drain[16];
        while (read(g_winch_pipe[0], drain, sizeof drain) > 0) {}
        resize();
        continue;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t count = read(STDIN_FILENO, buffer, capacity);
        if (count > 0) return static_cast<int>(count);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The terminal is gone: end as on a hang-up, in order.
        hung_up();
        if (wake_fd >= 0) return -1;
        return 0;
      }
    }
  }

  int read_rest(std::uint8_t* buffer, int capacity) override {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, kEscapeDelayMs) <= 0 || !(fd.revents & POLLIN)) return 0;
    ssize_t count = read(STDIN_FILENO, buffer, capacity);
    return count > 0 ? static_cast<int>(count) : 0;
  }

 private:
  bool undo_start() {
    sigaction(SIGWINCH, &old_winch_, nullptr);
    return false;
  }

  void hung_up() {
    if (!hangup_sent_) {
      hangup_sent_ = true;
      kill(getpid(), SIGHUP);
    }
  }

  short pair_for(int foreground, int background) {
    int fg = foreground & 0x0F, bg = background & 0x07;
    int index = sixteen_colours_ ? bg * 16 + fg : bg * 8 + (fg & 7);
    if (!pair_ready_[index]) {
      short curses_fg = kCursesColour[fg & 7];
      if (sixteen_colours_ && fg >= 8) curses_fg = static_cast<short>(curses_fg + 8);
      init_pair(static_cast<short>(index + 1), curses_fg, kCursesColour[bg]);
      pair_ready_[index] = true;
    }
    return static_cast<short>(index + 1);
  }

  void draw_cell(int y, int x, std::uint8_t ch, std::uint8_t attribute) {
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    if (!sixteen_colours_ && fg >= 8) attrs |= A_BOLD;
    if (attribute & 0x80) attrs |= A_BLINK;
    short pair = pair_for(fg, bg);
    if (utf8_) {
      wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), L'\0'};
      cchar_t cell;
      setcchar(&cell, text, attrs, pair, nullptr);
      mvadd_wch(y, x, &cell);
    } else {
      mvaddch(y, x, ascii_fallback(ch) | attrs | COLOR_PAIR(pair));
    }
  }

  void place_cursor() {
    curs_set(shape_ < 0 ? 0 : shape_ > 2 ? 2 : shape_);
    move(row_ - 1, column_ - 1);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void resize() {
    if (!started_) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return;
    resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    if (have_last_) {
      have_last_ = false;
      std::vector<std::uint8_t> page = last_;
      present(page.data());
    } else {
      place_cursor();
    }
  }

  SCREEN* screen_ = nullptr;
  bool started_ = false;
  bool utf8_ = false;
  bool sixteen_colours_ = false;
  bool hangup_sent_ = false;
  std::vector<bool> pair_ready_;
  std::vector<std::uint8_t> last_ = std::vector<std::uint8_t>(kPageBytes, 0);
  bool have_last_ = false;
  int shape_ = 0, row_ = 1, column_ = 1;
  struct sigaction old_winch_ {};
};

NcursesTerminal g_terminal;

}  // namespace

Terminal& terminal() { return g_terminal; }

}  // namespace platform
