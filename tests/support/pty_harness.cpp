/*
 * Starts a program on a pseudo-terminal or on plain pipes and reads back what it did, plus small
 * helpers for files, temporary directories and /proc figures. A Pty forks the program onto the
 * terminal's slave side, makes the master non-blocking and feeds every byte read from it both into
 * output_ and into a libvterm screen, which the cell, row and cursor queries then read. Nothing is
 * read in the background: output only arrives while pump runs, which type, settle, the wait_
 * methods and wait_exit call, so a screen query made without one of them sees the screen as of the
 * last pump. The child is reaped through reap, and the destructor kills and reaps one still
 * running.
 */
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// An empty value counts as unset, so the fallback is used.
std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The first readable path of the three wins; none readable throws.
std::string faketime_library() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"})
    if (access(path, R_OK) == 0) return path;
  throw std::runtime_error("libfaketime is not installed");
}

// The environment of a child: ours, with a terminal type, a UTF-8 locale,
// TZ (UTC unless the test says otherwise) and the test's own additions.
void prepare_child_environment(const Options& options) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TZ", "UTC", 1);
  unsetenv("HORALIS_PRINTER");
  unsetenv("HORALIS_PRINTER_RAW");
  // The test's pairs are applied after the defaults, so they can replace TERM, LC_ALL or TZ, and a
  // TZ given here is the zone tzset picks up below.
  for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
  if (!options.faketime.empty()) {
    // libfaketime reads its start time as local time: turn the test's GMT
    // moment into the child's own zone.
    std::tm fields{};
    // The +1 skips the leading '@'. timegm reads the fields as GMT, and localtime_r turns the
    // moment into the zone now in TZ. With TZ left at UTC the text comes back as it was; in a zone
    // one hour east, 06:59:00 becomes 07:59:00. strftime puts the '@' back.
    strptime(options.faketime.c_str() + 1, "%Y-%m-%d %H:%M:%S", &fields);
    std::time_t moment = timegm(&fields);
    tzset();
    localtime_r(&moment, &fields);
    char start[64];
    std::strftime(start, sizeof start, "@%Y-%m-%d %H:%M:%S", &fields);
    setenv("LD_PRELOAD", faketime_library().c_str(), 1);
    setenv("FAKETIME", start, 1);
    // Monotonic clocks stay real, so only wall-clock time is shifted.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    setenv("FAKETIME_DONT_RESET", "1", 1);
  }
  // A failed chdir ends the child with 126 and a failed exec with 127; the test sees these as the
  // exit status.
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  // Runs last, after the environment and working directory are in place.
  if (options.in_child) options.in_child();
}

// argv[0] is the program path, the test's arguments follow, and execv needs the closing null
// pointer. The strings stay alive because the process image is replaced before they could go.
[[noreturn]] void exec_child(const std::string& program, const Options& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : options.args) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// PC colour of a terminal colour index (curses order, 8-15 bright).
int pc_colour(int index) {
  // index & 7 picks the table entry and 8-15 add 8: index 9 gives kFromAnsi[1] = 4, then 12.
  static constexpr int kFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kFromAnsi[index & 7] + (index >= 8 ? 8 : 0);
}

int settings_callback(VTermProp property, VTermValue* value, void* user) {
  // Only cursor visibility is recorded, through the user pointer set in the constructor; every
  // other property is ignored.
  if (property == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean;
  return 1;
}

// Writes replies from the emulated terminal back to the master, so the program receives them as
// input. Partial writes are continued; an error or a zero write drops the rest.
void output_callback(const char* bytes, size_t length, void* user) {
  int fd = *static_cast<int*>(user);
  while (length > 0) {
    ssize_t written = write(fd, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

// A normal exit gives its code, a signal 128 plus its number (SIGKILL, 9, gives 137), and anything
// else -1.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string horalis_path() { return env_or("HORALIS_BIN", "./horalis"); }
std::string horafix_path() { return env_or("HORAFIX_BIN", "./horafix"); }

Pty::Pty(const std::string& program, Options options)
    : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The child gets the slave side as its controlling terminal, with the size already set, before
  // it execs.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    prepare_child_environment(options);
    exec_child(program, options);
  }
  // Non-blocking, so pump's read loop ends once the master is drained, and type sees EAGAIN
  // instead of stalling when the program's input queue is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, output_callback, &master_);
  screen_ = vterm_obtain_screen(vterm_);
  // Static so the table outlives every screen that points at it; cursor_visible_ is the pointer
  // settings_callback writes through.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = settings_callback;
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  // Programs that switch to the alternate screen are still drawn on the screen that cell reads.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Pty::~Pty() {
  // A program still running is killed and reaped before the master closes, so no zombie is left.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) close(master_);
  if (vterm_) vterm_free(vterm_);
}

// Keeps writing until every byte is sent. On EAGAIN or EINTR it pumps for up to 5 ms, draining the
// program's output so a program blocked on writing can go back to reading. Any other error drops
// the bytes not yet written.
void Pty::type(std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = write(master_, data, left);
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        pump(5);
        continue;
      }
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

void Pty::key(int code) { type(keys::encode(code)); }

void Pty::extended(int scan) { type(keys::encode(scan, true)); }

// Waits up to timeout_ms for output, then reads until nothing more is available. Each chunk goes
// both to output_ and to the emulator, so output() and the screen stay in step. A timeout or poll
// error reads nothing.
void Pty::pump(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return;
  char buffer[8192];
  for (;;) {
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) break;
    output_.append(buffer, static_cast<size_t>(count));
    vterm_input_write(vterm_, buffer, static_cast<size_t>(count));
  }
  // Flushes libvterm's pending screen damage once per pump, after all chunks have gone in.
  vterm_screen_flush_damage(screen_);
}

void Pty::reap(bool block) {
  // Records the status once; later calls return at once, so status_ keeps the first result.
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done == pid_) {
    exited_ = true;
    status_ = decode_status(status);
  }
}

// pump(0) first, so output that has already arrived counts before the first check. After that,
// each round pumps for up to 20 ms. The deadline is only checked after a failed predicate, so a
// predicate that holds at the deadline still returns true.
bool Pty::wait_until(const std::function<bool()>& predicate, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pump(0);
  while (!predicate()) {
    if (Clock::now() >= deadline) return false;
    pump(20);
  }
  return true;
}

bool Pty::wait_text(int row_number, int column, std::string_view expected, int timeout_ms) {
  // Compares exactly expected.size() characters. text stops at the right edge, so text that would
  // run past it comes back shorter and never matches.
  return wait_until(
      [&] { return text(row_number, column, static_cast<int>(expected.size())) == expected; },
      timeout_ms);
}

bool Pty::wait_row_contains(int row_number, std::string_view expected, int timeout_ms) {
  return wait_until([&] { return row(row_number).find(expected) != std::string::npos; },
                    timeout_ms);
}

bool Pty::wait_screen_contains(std::string_view expected, int timeout_ms) {
  return wait_until([&] { return screen_contains(expected); }, timeout_ms);
}

int Pty::unread_input() const {
  // The program's side of the terminal, opened for a look at its input
  // queue only; it does not become anyone's controlling terminal.
  const char* name = ptsname(master_);
  // Each failing step gives -1; the descriptor opened here is closed before returning.
  if (name == nullptr) return -1;
  const int program_side = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (program_side < 0) return -1;
  int count = 0;
  // FIONREAD reports how many bytes wait in the slave side's input queue.
  if (ioctl(program_side, FIONREAD, &count) != 0) count = -1;
  close(program_side);
  return count;
}

void Pty::settle(int ms) {
  // Pumps in steps of 10 ms until the time is up; everything read still reaches output_ and the
  // screen.
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) pump(10);
}

Cell Pty::cell(int row_number, int column) const {
  // Rows and columns are counted from 1 here and from 0 in libvterm. A position off the screen
  // returns the default Cell: a space, foreground 7 on background 0.
  VTermPos position{row_number - 1, column - 1};
  VTermScreenCell raw{};
  Cell result;
  if (!vterm_screen_get_cell(screen_, position, &raw)) return result;
  // An empty cell reads as a space. A character with no code page 437 byte reads as '?'.
  char32_t code_point = raw.chars[0] ? raw.chars[0] : U' ';
  int byte = cp437_from_unicode(code_point);
  result.ch = static_cast<std::uint8_t>(byte < 0 ? '?' : byte);
  // The terminal's default colours map to 7 on 0. A colour that is neither default nor indexed
  // leaves the Cell's own defaults.
  if (VTERM_COLOR_IS_DEFAULT_FG(&raw.fg))
    result.fg = 7;
  else if (VTERM_COLOR_IS_INDEXED(&raw.fg))
    result.fg = pc_colour(raw.fg.indexed.idx);
  // Bold raises a dark foreground to its bright one: indexed 1 maps to 4, then bold makes it 12.
  if (raw.attrs.bold && result.fg < 8) result.fg += 8;
  if (VTERM_COLOR_IS_DEFAULT_BG(&raw.bg))
    result.bg = 0;
  else if (VTERM_COLOR_IS_INDEXED(&raw.bg))
    result.bg = pc_colour(raw.bg.indexed.idx);
  result.blink = raw.attrs.blink;
  result.bold = raw.attrs.bold;
  result.reverse = raw.attrs.reverse;
  result.underline = raw.attrs.underline != 0;
  // True as soon as either colour is not the terminal's default.
  result.coloured = !VTERM_COLOR_IS_DEFAULT_FG(&raw.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&raw.bg);
  return result;
}

std::string Pty::row(int row_number) const { return text(row_number, 1, columns_); }

std::string Pty::text(int row_number, int column, int length) const {
  std::string result;
  // The length is cut at columns_: column 78, length 5 on 80 columns gives three characters.
  for (int i = 0; i < length && column + i <= columns_; ++i)
    result.push_back(static_cast<char>(cell(row_number, column + i).ch));
  return result;
}

int Pty::cursor_row() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  // Converts libvterm's 0-based row to 1-based; cursor_column does the same for the column.
  return position.row + 1;
}

int Pty::cursor_column() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

bool Pty::cursor_visible() const { return cursor_visible_; }

bool Pty::screen_contains(std::string_view expected) const {
  // Each row is searched on its own, so text broken across two rows is not found.
  for (int r = 1; r <= rows_; ++r)
    if (row(r).find(expected) != std::string::npos) return true;
  return false;
}

std::string Pty::words(int first, int last) const {
  std::string result;
  for (int r = first; r <= last; ++r) {
    // Columns 3 to 78. Reading with >> drops runs of spaces, and rows are joined with one space:
    // "Hello  " on one row and "world" on the next give "Hello world".
    std::istringstream line(text(r, 3, 76));
    for (std::string word; line >> word;) result += (result.empty() ? "" : " ") + word;
  }
  return result;
}

std::string Pty::dump() const {
  std::ostringstream out;
  out << "\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string line = row(r);
    for (char& c : line)
      if (static_cast<unsigned char>(c) >= 0x80) c = '#';
    // Row numbers are padded to two characters, as in " 9|".
    out << (r < 10 ? " " : "") << r << "|" << line << "|\n";
  }
  return out.str();
}

int Pty::wait_exit(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Output is drained before each reap, so a program that writes a lot is not left blocked on a
    // full terminal while we wait for it to exit.
    pump(10);
    reap(false);
    if (exited_) {
      // Collects the output written just before the exit.
      pump(0);
      return status_;
    }
    // At the deadline the program is left running; the destructor kills it.
    if (Clock::now() >= deadline) return -1;
  }
}

bool Pty::running() {
  reap(false);
  return !exited_;
}

void Pty::send_signal(int signal_number) {
  // Only sent before the child is reaped, since after that the pid may belong to another process.
  if (!exited_) kill(pid_, signal_number);
}

void Pty::resize(int rows, int columns) {
  // Later row, text and screen_contains calls use the new size.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
  // process group.
  ioctl(master_, TIOCSWINSZ, &size);
}

RunResult run_plain(const std::string& program, const Options& options, const std::string* input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // A new session with no controlling terminal. The three pipe ends are then moved onto
    // descriptors 0-2 and the originals closed.
    setsid();  // no controlling terminal
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    prepare_child_environment(options);
    exec_child(program, options);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a child that has already closed its input then fails with EPIPE instead of killing
  // the test process; this stays in force for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  if (input) {
    [[maybe_unused]] auto ignored = write(in_pipe[1], input->data(), input->size());
  }
  // Closing the write end gives the child end of file after the input, or at once when there is
  // none.
  close(in_pipe[1]);
  RunResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  // Reads both pipes as data comes; a read of zero or an error closes that pipe. The loop ends
  // when both have closed or after 30 seconds.
  while (open_count > 0 && Clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(count));
      }
    }
  }
  int status = 0;
  // A child whose pipes are still open at the deadline is killed, so the blocking waitpid returns.
  if (open_count > 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  result.status = decode_status(status);
  return result;
}

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place, so the pattern is copied into a writable, NUL-terminated
  // buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "horalis-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are swallowed through the error_code overload, so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

bool menu_shown(Pty& pty) {
  // Each wait has its own default deadline, and the checks run in this order.
  return pty.wait_row_contains(1, "Horalis Version") &&
         pty.wait_text(24, 25, "Current GMT time..:") && cursor_at(pty, 14, 46);
}

bool cursor_at(Pty& pty, int row, int column) {
  return pty.wait_until([&] { return pty.cursor_row() == row && pty.cursor_column() == column; });
}

bool clock_line_moves(Pty& pty) {
  // A snapshot taken now; the wait succeeds once row 2 differs from it.
  const std::string clock_line = pty.row(2);
  return pty.wait_until([&] { return pty.row(2) != clock_line; });
}

namespace {

// A "name: value" line of a /proc file, or 0.
double proc_field(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
  return 0;
}

}  // namespace

ProcessUsage process_usage(pid_t pid) {
  ProcessUsage usage;
  const std::string process = "/proc/" + std::to_string(pid);
  std::error_code error;
  // A missing process makes the iterator empty through error, leaving the CPU time and wake-ups at
  // 0.
  for (const auto& task : std::filesystem::directory_iterator(process + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double on_cpu_ns = 0;
    // The first number of a task's schedstat is its time on the CPU in nanoseconds.
    schedstat >> on_cpu_ns;
    usage.cpu_seconds += on_cpu_ns / 1e9;
    usage.wakeups += proc_field(task.path() / "status", "voluntary_ctxt_switches");
  }
  usage.writes = proc_field(process + "/io", "syscw");
  return usage;
}

bool process_ended(pid_t pid) {
  // ESRCH means the process is gone. Any other failure of kill counts as not ended.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The state letter follows the last ") ", since the command name in parentheses can itself
  // contain one. An unreadable stat file gives false.
  const std::size_t close_paren = line.rfind(") ");
  return close_paren != std::string::npos && line[close_paren + 2] == 'Z';
}

bool wait_process_ended(pid_t pid, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!process_ended(pid)) {
    if (Clock::now() > deadline) return false;
    // poll with no descriptors serves as a 10 ms sleep.
    poll(nullptr, 0, 10);
  }
  return true;
}

std::vector<pid_t> wait_pids_written(const std::string& path, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::string text = read_file(path);
    // Only a file ending in a newline is parsed, so one still being written is read again later. A
    // missing file reads as empty and is simply waited for. Parsing stops at the first token that
    // is not a number.
    if (!text.empty() && text.back() == '\n') {
      std::istringstream numbers(text);
      std::vector<pid_t> pids;
      for (long pid = 0; numbers >> pid;) pids.push_back(static_cast<pid_t>(pid));
      return pids;
    }
    if (Clock::now() > deadline) return {};
    poll(nullptr, 0, 10);
  }
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // Truncates any old content; binary mode writes the bytes unchanged.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

long file_size(const std::string& path) {
  struct stat info {};
  // -1 whenever stat fails.
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

}  // namespace e2e
