// The real terminal: code page 437 pages written with the escape sequences
// of ncurses' terminfo database, and raw byte input. This is the only file
// of the program that includes curses headers.
//
// The page is drawn by the program itself, not by curses windows: each
// update is composed whole (only the cells that changed, an attribute
// change only where the colours change) and reaches the terminal in one
// write, so that an idle clock costs one write a second and leaves the
// terminal's attributes as its last cell needs them. The 80 x 25 page is
// centred in a larger terminal; a terminal of 24 rows shows rows 1 to 24;
// one made smaller than 80 x 24 while the program runs shows a notice in
// place of the page until it is large enough again. A terminal without
// colours, or any terminal while NO_COLOR is set (no-color.org), shows the
// page's colours as attributes (mono_style.h).
// The terminal's suspend character (Ctrl-Z) and SIGTSTP stop the program
// the way the shell expects: the terminal is given back first, and taken
// and drawn again when the shell continues it.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/mono_style.h"
#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kEscapeDelayMs = 25;
constexpr int kLeastRows = 24;
constexpr int kRewrittenGap = 4;  // row 25 holds only the bottom line of the frames
// ANSI colour numbers of the eight PC colours (black, blue, green, cyan,
// red, magenta, brown, grey).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr const char kSetTerm[] = "set TERM to your terminal's type (for example TERM=xterm-256color)";

// SIGWINCH and SIGTSTP reach the waiting loop through this pipe: one byte
// each, 'w' or 's'.
int g_signal_pipe[2] = {-1, -1};

void on_signal(int signal_number) {
  int saved = errno;
  if (g_signal_pipe[1] >= 0) {
    char byte = signal_number == SIGTSTP ? 's' : 'w';
    [[maybe_unused]] auto ignored = write(g_signal_pipe[1], &byte, 1);
  }
  errno = saved;
}

void set_handler(int signal_number, void (*handler)(int), struct sigaction* old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, old);
}

// A capability without its padding ("$<5>", "$<2*/>"): the delays were
// for terminals of long ago, and would otherwise go out as text.
std::string without_padding(std::string text) {
  for (std::size_t at = 0; (at = text.find("$<", at)) != std::string::npos;) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    const std::string_view delay(text.data() + at + 2, end - at - 2);
    if (!delay.empty() && delay.find_first_not_of("0123456789.*/") == std::string_view::npos)
      text.erase(at, end - at + 1);
    else
      at += 2;
  }
  return text;
}

// A terminfo string capability, or empty when the terminal has none.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return without_padding(value);
}

// NO_COLOR set and not empty asks every program for no colours.
bool colours_refused() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

// The notice in place of a page that does not fit, cut at spaces into
// lines of at most width characters.
std::vector<std::string> notice_lines(const std::string& text, int width) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  const std::size_t most = static_cast<std::size_t>(std::max(width, 1));
  while (text.size() - start > most) {
    std::size_t cut = text.rfind(' ', start + most);
    if (cut == std::string::npos || cut <= start) cut = start + most;
    pieces.push_back(text.substr(start, cut - start));
    start = text[cut] == ' ' ? cut + 1 : cut;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Where the locale is not UTF-8: the VT100 line-drawing character for a
// code page 437 byte (shown in the alternate character set), or 0.
char line_drawing(std::uint8_t ch) {
  switch (ch) {
    case 0xB3: case 0xBA: return 'x';
    case 0xC4: case 0xCD: return 'q';
    case 0xDA: case 0xC9: return 'l';
    case 0xBF: case 0xBB: return 'k';
    case 0xC0: case 0xC8: return 'm';
    case 0xD9: case 0xBC: return 'j';
    case 0xB4: case 0xB9: return 'u';
    case 0xC3: case 0xCC: return 't';
    case 0xC2: case 0xCB: return 'w';
    case 0xC1: case 0xCA: return 'v';
    case 0xC5: case 0xCE: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';
    case 0xDB: return '0';
    default: return 0;
  }
}

// The plain character that stands for a line-drawing one the terminal
// cannot show.
char line_drawing_plain(char vt100) {
  switch (vt100) {
    case 'x': return '|';
    case 'q': return '-';
    case 'a': case '0': return '#';
    default: return '+';
  }
}

// What the terminal was last told: the attribute in force and where its
// cursor stands. Unknown values are -1.
struct Known {
  int foreground = -1, background = -1;
  int bold = -1, blink = -1, line_set = -1;
  int mono = -1;  // without colours: the MonoStyle's bits in force
  int row = -1, column = -1;
  int cursor_shape = -1;
};

class TerminfoTerminal final : public Terminal {
 public:
  bool start() override {
    if (started_) return true;
    refusal_.clear();
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      return refuse(std::string("standard ") + (isatty(STDIN_FILENO) ? "output" : "input") +
                    " is not a terminal; run horalis in a terminal window, with neither its "
                    "input nor its output redirected");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return refuse(std::string("TERM is not set; ") + kSetTerm);
    if (!terminfo_loaded_) {
      int error = 0;
      if (setupterm(term, STDOUT_FILENO, &error) != OK)
        return refuse("unknown terminal type \"" + std::string(term) + "\"; " + kSetTerm);
      terminfo_loaded_ = true;
    }
    if (!load_capabilities())
      return refuse("the terminal type \"" + std::string(term) +
                    "\" cannot place the cursor; horalis needs a colour terminal: " + kSetTerm);
    colours_ = tigetnum(const_cast<char*>("colors")) >= 8 && !set_foreground_.empty() &&
               !set_background_.empty() && !colours_refused();
    read_size();
    if (rows_ < kLeastRows || columns_ < kColumns)
      return refuse("the terminal is too small: horalis needs at least 80 x 24; this one is " +
                    std::to_string(columns_) + " x " + std::to_string(rows_) +
                    "; make the window larger and start horalis again");
    if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
      return refuse(std::string("cannot watch the terminal: ") + std::strerror(errno));

    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    sixteen_colours_ = tigetnum(const_cast<char*>("colors")) >= 16;
    set_handler(SIGWINCH, on_signal, &old_winch_);
    set_handler(SIGTSTP, on_signal, &old_tstp_);
    started_ = true;
    take_terminal();
    return true;
  }

  void stop() override {
    if (!started_) return;
    give_terminal_back();
    started_ = false;
    sigaction(SIGWINCH, &old_winch_, nullptr);
    sigaction(SIGTSTP, &old_tstp_, nullptr);
  }

  bool started() const override { return started_; }

  std::string start_refusal() const override { return refusal_; }

  void present(const std::uint8_t* cells) override {
    std::memcpy(page_.data(), cells, kPageBytes);
    have_page_ = true;
    if (!colours_) {
      // A new ground changes how every cell is shown.
      const int ground = page_ground(page_.data());
      if (ground != ground_) drawn_valid_ = false;
      ground_ = ground;
    }
    // Kept for when the terminal is large enough again.
    if (!started_ || too_small()) return;
    draw_changes();
    place_cursor();
    flush();
  }

  void set_cursor(int shape, int row, int column) override {
    shape_ = std::clamp(shape, 0, 2);
    cursor_row_ = row;
    cursor_column_ = column;
    if (!started_ || too_small()) return;
    place_cursor();
    flush();
  }

  void beep() override {
    if (!started_) return;
    out_ += bell_.empty() ? std::string("\a") : bell_;
    flush();
  }

  int read_input(std::uint8_t* buffer, int capacity, int timeout_ms, int wake_fd) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      int wait_ms = -1;
      if (timeout_ms >= 0) {
        // Rounded up: a wait that ended a little before its time would
        // spin through waits of 0 ms until the time came.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        wait_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
      }
      pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}, {wake_fd, POLLIN, 0}};
      int ready = poll(fds, wake_fd >= 0 ? 3 : 2, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return 0;
      }
      if (ready == 0) return 0;
      if (wake_fd >= 0 && (fds[2].revents & POLLIN)) return -1;
      if (fds[1].revents & POLLIN) {
        take_signals();
        continue;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t count = read(STDIN_FILENO, buffer, capacity);
        if (count > 0) {
          count = without_suspend_character(buffer, count);
          if (count > 0) return static_cast<int>(count);
          continue;
        }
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
  bool refuse(std::string text) {
    refusal_ = std::move(text);
    return false;
  }

  bool load_capabilities() {
    cursor_address_ = capability("cup");
    if (cursor_address_.empty()) return false;
    enter_ca_ = capability("smcup");
    exit_ca_ = capability("rmcup");
    clear_ = capability("clear");
    plain_ = capability("sgr0");
    bold_ = capability("bold");
    blink_ = capability("blink");
    set_foreground_ = capability("setaf");
    set_background_ = capability("setab");
    dim_ = capability("dim");
    reverse_ = capability("rev");
    underline_ = capability("smul");
    hide_cursor_ = capability("civis");
    normal_cursor_ = capability("cnorm");
    block_cursor_ = capability("cvvis");
    bell_ = capability("bel");
    enable_line_set_ = capability("enacs");
    enter_line_set_ = capability("smacs");
    exit_line_set_ = capability("rmacs");
    const std::string pairs = capability("acsc");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
      line_set_[static_cast<std::uint8_t>(pairs[i])] = pairs[i + 1];
    // Writing the last cell of a terminal that wraps at once would scroll it.
    wraps_at_last_cell_ = tigetflag(const_cast<char*>("am")) > 0 &&
                          tigetflag(const_cast<char*>("xenl")) <= 0;
    return true;
  }

  // The terminal's size from the kernel, or from terminfo when it does not
  // know it.
  void read_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
    } else {
      rows_ = tigetnum(const_cast<char*>("lines"));
      columns_ = tigetnum(const_cast<char*>("cols"));
    }
    // The page in the middle; a terminal of 24 rows shows rows 1 to 24.
    top_ = std::max(0, (rows_ - kRows) / 2);
    left_ = std::max(0, (columns_ - kColumns) / 2);
  }

  bool too_small() const { return rows_ < kLeastRows || columns_ < kColumns; }

  // Raw modes, the alternate screen, and the page drawn whole.
  void take_terminal() {
    tcgetattr(STDIN_FILENO, &shell_modes_);
    termios raw = shell_modes_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | ECHO | IEXTEN);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    out_ += enter_ca_;
    if (!utf8_) out_ += enable_line_set_;
    redraw_all();
  }

  void give_terminal_back() {
    out_ += plain_;
    if (!exit_line_set_.empty() && !utf8_) out_ += exit_line_set_;
    out_ += normal_cursor_;
    // Without an alternate screen the page is cleared off instead.
    out_ += exit_ca_.empty() ? clear_ : exit_ca_;
    flush();
    known_ = Known{};
    tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
  }

  // Clears the terminal and draws the page and cursor anew; on a terminal
  // too small for the page, the notice that says so.
  void redraw_all() {
    known_ = Known{};
    out_ += plain_;
    out_ += clear_;
    known_.foreground = known_.background = -1;
    known_.bold = known_.blink = known_.mono = 0;
    drawn_valid_ = false;
    if (too_small()) {
      draw_size_notice();
    } else {
      if (have_page_) draw_changes();
      place_cursor();
    }
    flush();
  }

  // "Horalis needs at least 80 x 24; this one is 60 x 20", centred in
  // plain text on the cleared terminal, the cursor hidden.
  void draw_size_notice() {
    const std::string text = "Horalis needs at least " + std::to_string(kColumns) + " x " +
                             std::to_string(kLeastRows) + "; this one is " +
                             std::to_string(columns_) + " x " + std::to_string(rows_);
    const std::vector<std::string> pieces = notice_lines(text, columns_);
    const int shown = std::min(static_cast<int>(pieces.size()), rows_);
    const int first_row = std::max(0, (rows_ - shown) / 2);
    for (int i = 0; i < shown; ++i) {
      const int column = std::max(0, (columns_ - static_cast<int>(pieces[i].size())) / 2);
      move_to(first_row + i, column);
      // The last cell of a terminal that wraps there would scroll it.
      std::string line = pieces[i];
      if (wraps_at_last_cell_ && first_row + i == rows_ - 1 &&
          column + static_cast<int>(line.size()) >= columns_)
        line.resize(std::max(0, columns_ - column - 1));
      out_ += line;
      known_.row = known_.column = -1;
    }
    out_ += hide_cursor_;
    known_.cursor_shape = 0;
  }

  void take_signals() {
    char bytes[64];
    bool resized = false, suspend = false;
    ssize_t count;
    while ((count = read(g_signal_pipe[0], bytes, sizeof bytes)) > 0)
      for (ssize_t i = 0; i < count; ++i) (bytes[i] == 's' ? suspend : resized) = true;
    if (suspend) {
      suspend_now(false);
    } else if (resized && started_) {
      // The page again, or the notice that it does not fit.
      read_size();
      redraw_all();
    }
  }

  // Gives the terminal back and stops, as the terminal's own suspend
  // would; taken again and drawn anew once the shell continues the
  // program. The suspend character stops the whole foreground group, as
  // the terminal does, so that a parent waiting on horalis (make, sh -c)
  // stops with it and the shell gets the terminal; a stop sent from
  // outside stops horalis alone.
  void suspend_now(bool whole_group) {
    // A session leader has no shell above it to take the terminal, and the
    // system would throw the stop away: the screen stays as it is.
    if (!started_ || getsid(0) == getpid()) return;
    give_terminal_back();
    struct sigaction ours {};
    set_handler(SIGTSTP, SIG_DFL, &ours);
    sigset_t tstp, previous;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &previous);
    kill(whole_group ? 0 : getpid(), SIGTSTP);
    // Stopped here until continued.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    read_size();
    take_terminal();
  }

  // Takes the suspend character out of what was typed, suspending for it.
  ssize_t without_suspend_character(std::uint8_t* buffer, ssize_t count) {
    const cc_t suspend = shell_modes_.c_cc[VSUSP];
    if (suspend == _POSIX_VDISABLE) return count;
    std::uint8_t* end = std::remove(buffer, buffer + count, static_cast<std::uint8_t>(suspend));
    if (end == buffer + count) return count;
    suspend_now(true);
    return end - buffer;
  }

  void hung_up() {
    if (!hangup_sent_) {
      hangup_sent_ = true;
      kill(getpid(), SIGHUP);
    }
  }

  void move_to(int row, int column) {
    if (known_.row == row && known_.column == column) return;
    out_ += tiparm(cursor_address_.c_str(), row, column);
    known_.row = row;
    known_.column = column;
  }

  void set_attribute(std::uint8_t attribute, bool line_set) {
    if (!colours_) {
      set_mono_attribute(mono_style(attribute, ground_), line_set);
      return;
    }
    const int pc_foreground = attribute & 0x0F;
    const int background = kAnsiColour[(attribute >> 4) & 0x07];
    const bool bright = pc_foreground >= 8;
    int foreground = kAnsiColour[pc_foreground & 7];
    int bold = 0;
    if (bright && sixteen_colours_) foreground += 8;
    if (bright && !sixteen_colours_) bold = 1;
    const int blink = (attribute & 0x80) && !blink_.empty() ? 1 : 0;
    if (known_.bold != bold || known_.blink != blink) {
      // Bold and blink end only with all attributes.
      if (known_.bold != 0 || known_.blink != 0) {
        out_ += plain_;
        known_.foreground = known_.background = known_.line_set = -1;
      }
      if (bold) out_ += bold_;
      if (blink) out_ += blink_;
      known_.bold = bold;
      known_.blink = blink;
    }
    if (known_.foreground != foreground) {
      out_ += tiparm(set_foreground_.c_str(), foreground);
      known_.foreground = foreground;
    }
    if (known_.background != background) {
      out_ += tiparm(set_background_.c_str(), background);
      known_.background = background;
    }
    const int set = line_set ? 1 : 0;
    if (!utf8_ && known_.line_set != set) {
      out_ += line_set ? enter_line_set_ : exit_line_set_;
      known_.line_set = set;
    }
  }

  // The attributes of a style that the terminal has: reverse, where it has
  // none, as underline.
  void set_mono_attribute(const MonoStyle& style, bool line_set) {
    const bool reverse = style.reverse && !reverse_.empty();
    const bool underline = style.underline || (style.reverse && reverse_.empty());
    const int bits = (style.bold && !bold_.empty() ? 1 : 0) | (style.dim && !dim_.empty() ? 2 : 0) |
                     (reverse ? 4 : 0) | (underline && !underline_.empty() ? 8 : 0) |
                     (style.blink && !blink_.empty() ? 16 : 0);
    if (known_.mono != bits) {
      // Attributes end only all together.
      if (known_.mono != 0) {
        out_ += plain_;
        known_.line_set = -1;
      }
      if (bits & 1) out_ += bold_;
      if (bits & 2) out_ += dim_;
      if (bits & 4) out_ += reverse_;
      if (bits & 8) out_ += underline_;
      if (bits & 16) out_ += blink_;
      known_.mono = bits;
    }
    const int set = line_set ? 1 : 0;
    if (!utf8_ && known_.line_set != set) {
      out_ += line_set ? enter_line_set_ : exit_line_set_;
      known_.line_set = set;
    }
  }

  void draw_cell(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
    const int y = top_ + row, x = left_ + column;
    if (wraps_at_last_cell_ && y == rows_ - 1 && x == columns_ - 1) return;
    char vt100 = utf8_ ? 0 : line_drawing(ch);
    const bool line_set = vt100 != 0 && !enter_line_set_.empty() && line_set_[static_cast<std::uint8_t>(vt100)] != 0;
    move_to(y, x);
    set_attribute(attribute, line_set);
    if (utf8_) {
      append_utf8(out_, ch == 0 ? U' ' : cp437_to_unicode(ch));
    } else if (vt100 != 0) {
      out_.push_back(line_set ? line_set_[static_cast<std::uint8_t>(vt100)] : line_drawing_plain(vt100));
    } else {
      out_.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : ch == 0 ? ' ' : '?');
    }
    // After the last column the cursor's place is the terminal's to say.
    if (x + 1 >= columns_)
      known_.row = known_.column = -1;
    else
      known_.column = x + 1;
  }

  // The cells of the page that differ from what the terminal shows.
  void draw_changes() {
    const int shown_rows = std::min(kRows, rows_ - top_);
    const int shown_columns = std::min(kColumns, columns_ - left_);
    for (int row = 0; row < shown_rows; ++row) {
      int last_drawn = -1;
      for (int column = 0; column < shown_columns; ++column) {
        const int i = 2 * (row * kColumns + column);
        if (drawn_valid_ && page_[i] == drawn_[i] && page_[i + 1] == drawn_[i + 1]) continue;
        // A short run of unchanged cells is written again rather than
        // moved over: fewer bytes, and a text stays whole in the output.
        if (last_drawn >= 0 && column - last_drawn - 1 <= kRewrittenGap)
          for (int gap = last_drawn + 1; gap < column; ++gap) {
            const int g = 2 * (row * kColumns + gap);
            draw_cell(row, gap, page_[g], page_[g + 1]);
          }
        draw_cell(row, column, page_[i], page_[i + 1]);
        last_drawn = column;
      }
    }
    drawn_ = page_;
    drawn_valid_ = true;
  }

  void place_cursor() {
    if (known_.cursor_shape != shape_) {
      out_ += shape_ == 0                               ? hide_cursor_
              : shape_ == 2 && !block_cursor_.empty() ? block_cursor_
                                                      : normal_cursor_;
      known_.cursor_shape = shape_;
    }
    const int row = std::clamp(cursor_row_, 1, std::min(kRows, rows_ - top_));
    const int column = std::clamp(cursor_column_, 1, std::min(kColumns, columns_ - left_));
    move_to(top_ + row - 1, left_ + column - 1);
  }

  // Everything composed, in one write where the terminal takes it whole.
  void flush() {
    std::size_t done = 0;
    while (done < out_.size()) {
      ssize_t written = write(STDOUT_FILENO, out_.data() + done, out_.size() - done);
      if (written < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          if (errno == EAGAIN) {
            pollfd fd{STDOUT_FILENO, POLLOUT, 0};
            poll(&fd, 1, 100);
          }
          continue;
        }
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    out_.clear();
  }

  bool started_ = false;
  bool terminfo_loaded_ = false;
  bool utf8_ = false;
  bool sixteen_colours_ = false;
  bool colours_ = true;  // false: attributes in place of colours
  int ground_ = 0;       // without colours: the ground of the page
  bool wraps_at_last_cell_ = false;
  bool hangup_sent_ = false;
  std::string refusal_;
  std::string cursor_address_, enter_ca_, exit_ca_, clear_, plain_, bold_, blink_;
  std::string set_foreground_, set_background_, hide_cursor_, normal_cursor_, block_cursor_;
  std::string dim_, reverse_, underline_;
  std::string bell_, enable_line_set_, enter_line_set_, exit_line_set_;
  char line_set_[256] = {};
  int rows_ = kRows, columns_ = kColumns, top_ = 0, left_ = 0;

  std::vector<std::uint8_t> page_ = std::vector<std::uint8_t>(kPageBytes, 0);
  bool have_page_ = false;
  std::vector<std::uint8_t> drawn_ = std::vector<std::uint8_t>(kPageBytes, 0);
  bool drawn_valid_ = false;
  int shape_ = 0, cursor_row_ = 1, cursor_column_ = 1;
  Known known_;
  std::string out_;
  termios shell_modes_{};
  struct sigaction old_winch_ {}, old_tstp_ {};
};

TerminfoTerminal g_terminal;

}  // namespace

Terminal& terminal() { return g_terminal; }

}  // namespace platform
