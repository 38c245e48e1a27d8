#include "platform/printer.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string_view>

#include "platform/listing_charset.h"

namespace platform {
namespace {

constexpr const char kEnvironmentName[] = "HORALIS_PRINTER";
constexpr const char kRawEnvironmentName[] = "HORALIS_PRINTER_RAW";
constexpr const char kDefaultCommand[] = "lp";

// The command a "|command" destination named that could not be run.
std::string g_missing_command;

// 1 when name can be run: a path with "/" that is executable, or a file of
// that name in one of the PATH's directories.
bool command_exists(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = directories.find(':', start);
    const std::string directory = directories.substr(start, end - start);
    const std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// 1 when the shell knows word as a command (a program on the PATH, a
// builtin such as "read", a path), as "command -v" tells.
bool shell_knows(const std::string& word) {
  if (word.empty()) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_RDWR);
    if (quiet >= 0) {
      dup2(quiet, STDIN_FILENO);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    close_range(3, ~0U, 0);
    execl("/bin/sh", "sh", "-c", "command -v -- \"$1\"", "sh", word.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) == -1) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string first_word(const std::string& command) {
  const std::size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  const std::size_t end = command.find_first_of(" \t", start);
  return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The signals a listing must not die of: a reader of a FIFO that goes
// away (SIGPIPE) and a file that reaches the size limit (SIGXFSZ). Both
// then come back as write errors.
constexpr int kListingSignals[] = {SIGPIPE, SIGXFSZ};

// How long an ended command gets to go after SIGTERM before SIGKILL.
constexpr int kCommandGraceMs = 1000;
// Retry time for what cannot be waited on (a device without poll, a
// command whose end has no descriptor).
constexpr int kRetryMs = 100;

// Whether a descriptor becomes readable within timeout_ms.
bool readable_within(int fd, int timeout_ms) {
  pollfd look{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&look, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

class SystemPrinter : public Printer {
 public:
  ~SystemPrinter() override { cancel(); }

  PrinterStatus open() override {
    cancel();
    const std::string destination = printer_destination();
    if (destination.empty()) return PrinterStatus::not_set;
    const char* raw = std::getenv(kRawEnvironmentName);
    charset_ = raw != nullptr && *raw != '\0' && std::strcmp(raw, "0") != 0
                   ? ListingCharset::raw()
                   : ListingCharset(nl_langinfo(CODESET));
    const PrinterStatus status =
        destination[0] == '|' ? open_command(destination.substr(1)) : open_path(destination);
    if (status != PrinterStatus::ready) return status;
    for (std::size_t i = 0; i < std::size(kListingSignals); ++i) {
      struct sigaction ignore{};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(kListingSignals[i], &ignore, &saved_actions_[i]);
    }
    open_ = true;
    finishing_ = false;
    status_ = PrinterStatus::ready;
    return status;
  }

  void write(const char* bytes, std::size_t count) override {
    if (!open_ || finishing_ || count == 0) return;
    pieces_.push_back(charset_.convert(std::string_view(bytes, count)));
    queued_ += pieces_.back().size();
    pump();
  }

  void finish() override {
    finishing_ = true;
    pump();
  }

  void pump() override {
    if (!open_) return;
    if (!send()) return;
    if (child_ > 0 && !child_ended_) look_for_end();
    if (child_ended_ && (backlog() > 0 || !finishing_)) {
      // The command went before it had the whole listing.
      return fail(PrinterStatus::io_error);
    }
    if (!finishing_ || backlog() > 0) return;
    if (fd_ >= 0) {
      const int closed = ::close(fd_);
      fd_ = -1;
      if (closed != 0 && errno != EINTR) return fail(printer_status_of_error(errno));
    }
    if (child_ > 0) {
      if (!child_ended_) return;
      // Ended in order, having read every byte: anything left in the pipe
      // was never taken.
      int unread = 0;
      if (!WIFEXITED(child_status_) || WEXITSTATUS(child_status_) != 0 ||
          (ioctl(reader_, FIONREAD, &unread) == 0 && unread > 0))
        return fail(PrinterStatus::io_error);
    }
    release();
  }

  std::size_t backlog() const override { return queued_ - sent_; }
  bool busy() const override { return open_; }
  PrinterStatus status() const override { return status_; }

  PrinterWait wait() const override {
    PrinterWait wait;
    if (!open_) return wait;
    std::size_t used = 0;
    if (fd_ >= 0 && backlog() > 0) wait.descriptors[used++] = {fd_, POLLOUT, 0};
    if (child_ > 0 && !child_ended_ && pidfd_ >= 0) wait.descriptors[used++] = {pidfd_, POLLIN, 0};
    // A device may offer nothing to wait on, and a command's end without a
    // descriptor is looked for now and then.
    if (used == 0 || is_device_ || (child_ > 0 && pidfd_ < 0)) wait.timeout_ms = kRetryMs;
    return wait;
  }

  void cancel() override {
    if (!open_) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    end_command();
    release();
  }

 private:
  // Hands on queued pieces until the destination takes no more for now.
  // Each piece goes in a write of its own, so that a pipe takes a piece of
  // up to PIPE_BUF bytes whole or not at all. False when it failed.
  bool send() {
    while (fd_ >= 0 && !pieces_.empty()) {
      const std::string& piece = pieces_.front();
      const ssize_t written = ::write(fd_, piece.data() + sent_, piece.size() - sent_);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && errno == EAGAIN) break;
      if (written <= 0) {
        fail(written < 0 ? printer_status_of_error(errno) : PrinterStatus::io_error);
        return false;
      }
      sent_ += static_cast<std::size_t>(written);
      if (sent_ < piece.size()) continue;
      queued_ -= piece.size();
      sent_ = 0;
      pieces_.pop_front();
    }
    return true;
  }

  void look_for_end() {
    int status = 0;
    pid_t ended;
    do {
      ended = waitpid(child_, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == child_ || (ended < 0 && errno == ECHILD)) {
      child_ended_ = true;
      child_status_ = ended == child_ ? status : 0;
    }
  }

  // Ends the command and everything it started, then reaps it.
  void end_command() {
    if (child_ <= 0 || child_ended_) return;
    signal_command(SIGTERM);
    signal_command(SIGCONT);  // a stopped command takes its SIGTERM now
    const bool gone = pidfd_ >= 0 && readable_within(pidfd_, kCommandGraceMs);
    if (!gone) signal_command(SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ended_ = true;
  }

  // Signals the command's group, or the command alone should it have no
  // group of its own.
  void signal_command(int signal_number) const {
    if (kill(-child_, signal_number) != 0) kill(child_, signal_number);
  }

  void fail(PrinterStatus status) {
    status_ = status;
    cancel();
  }

  // Lets go of everything the listing held; the status stays.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    if (reader_ >= 0) ::close(reader_);
    if (pidfd_ >= 0) ::close(pidfd_);
    fd_ = reader_ = pidfd_ = -1;
    child_ = -1;
    child_ended_ = false;
    child_status_ = 0;
    is_device_ = false;
    pieces_.clear();
    queued_ = sent_ = 0;
    if (open_) {
      for (std::size_t i = 0; i < std::size(kListingSignals); ++i)
        sigaction(kListingSignals[i], &saved_actions_[i], nullptr);
    }
    open_ = false;
  }

  // A device path is never created: a missing device is a printer that is
  // not there. Any other path is created as a file when missing.
  PrinterStatus open_path(const std::string& path) {
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return printer_status_of_error(errno);
    const PrinterStatus status = probe(fd);
    if (status != PrinterStatus::ready) {
      ::close(fd);
      return status;
    }
    // Writes never wait: a FIFO or a device that is full for now is waited
    // for with the keyboard.
    struct stat info;
    is_device_ = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
    fd_ = fd;
    return PrinterStatus::ready;
  }

  // What the destination says before anything is sent to it.
  static PrinterStatus probe(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) return printer_status_of_error(errno);
    if (S_ISREG(info.st_mode)) {
      struct statvfs room;
      if (fstatvfs(fd, &room) == 0 && room.f_bavail == 0) return PrinterStatus::out_of_paper;
    }
    if (S_ISCHR(info.st_mode)) {
      int lp_status = 0;
      if (ioctl(fd, LPGETSTATUS, &lp_status) == 0) {
        if (lp_status & LP_POUTPA) return PrinterStatus::out_of_paper;
        if (!(lp_status & LP_PERRORP)) return PrinterStatus::io_error;
      }
    }
    // A write of no bytes sends nothing but meets the destination's error
    // (a full device, a device that does not answer).
    if (::write(fd, "", 0) < 0) return printer_status_of_error(errno);
    return PrinterStatus::ready;
  }

  PrinterStatus open_command(const std::string& command) {
    if (!shell_knows(first_word(command))) {
      g_missing_command = first_word(command);
      return PrinterStatus::command_not_found;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return printer_status_of_error(errno);
    const pid_t child = fork();
    if (child < 0) {
      const int error_number = errno;
      ::close(ends[0]);
      ::close(ends[1]);
      return printer_status_of_error(error_number);
    }
    if (child == 0) {
      // A group of its own, so that cancelling ends whatever it started.
      setpgid(0, 0);
      // The command's own words must not reach the program's screen.
      dup2(ends[0], STDIN_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      close_range(3, ~0U, 0);
      // What the program ignores, the command must not.
      for (int signal_number : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT}) signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(child, child);  // whichever of the two comes first
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    fd_ = ends[1];
    // The program keeps the read end too: the pipe never breaks, so a
    // command that goes early is told by its end, and bytes it left unread
    // can be counted.
    reader_ = ends[0];
    child_ = child;
    child_ended_ = false;
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    return PrinterStatus::ready;
  }

  bool open_ = false;
  bool finishing_ = false;
  PrinterStatus status_ = PrinterStatus::ready;
  ListingCharset charset_ = ListingCharset::raw();
  std::deque<std::string> pieces_;  // converted, in the order written
  std::size_t queued_ = 0;          // bytes of the pieces
  std::size_t sent_ = 0;            // bytes of the first piece handed on
  int fd_ = -1;                     // the destination, or the pipe's write end
  bool is_device_ = false;
  int reader_ = -1;                 // the pipe's read end, kept
  pid_t child_ = -1;
  int pidfd_ = -1;
  bool child_ended_ = false;
  int child_status_ = 0;
  struct sigaction saved_actions_[std::size(kListingSignals)]{};
};

SystemPrinter g_system_printer;
Printer* g_printer = nullptr;

}  // namespace

Printer& printer() { return g_printer ? *g_printer : g_system_printer; }

Printer* printer_use(Printer* replacement) {
  Printer* const previous = g_printer;
  g_printer = replacement;
  return previous;
}

const char* printer_status_text(PrinterStatus status) {
  switch (status) {
    case PrinterStatus::timed_out: return "Printer Timed Out.";
    case PrinterStatus::out_of_paper: return "Printer Out of Paper.";
    case PrinterStatus::io_error: return "I/O Error with Printer.";
    case PrinterStatus::not_set:
      return "No printer: set HORALIS_PRINTER to a file or to '|command'.";
    case PrinterStatus::command_not_found: {
      static char text[kPrinterTextSize];
      constexpr int kLongestName = 35;  // with the words before it, 62 characters
      std::snprintf(text, sizeof text, "Printer command not found: %.*s", kLongestName,
                    g_missing_command.c_str());
      return text;
    }
    case PrinterStatus::ready: break;
  }
  return "";
}

int printer_ready(char* text) {
  const PrinterStatus status = printer().open();
  if (status == PrinterStatus::ready) return 1;
  std::snprintf(text, kPrinterTextSize, "%s", printer_status_text(status));
  return 0;
}

std::string printer_destination() {
  const char* named = std::getenv(kEnvironmentName);
  if (named != nullptr && *named != '\0') return named;
  if (command_exists(kDefaultCommand)) return std::string("|") + kDefaultCommand;
  return "";
}

PrinterStatus printer_status_of_error(int error_number) {
  switch (error_number) {
    case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: case ETIMEDOUT:
    case EBUSY: case EAGAIN: case EHOSTDOWN: case EHOSTUNREACH: case ENOTCONN:
      return PrinterStatus::timed_out;
    case ENOSPC: case EDQUOT: case EFBIG:
      return PrinterStatus::out_of_paper;
    default:
      return PrinterStatus::io_error;
  }
}

}  // namespace platform
