#include "platform/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char kEnvironmentName[] = "HORALIS_PRINTER";
constexpr const char kDefaultCommand[] = "lp";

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

class SystemPrinter : public Printer {
 public:
  PrinterStatus open() override {
    close();
    const std::string destination = printer_destination();
    if (destination.empty()) return PrinterStatus::timed_out;
    if (destination[0] == '|') return open_command(destination.substr(1));
    return open_path(destination);
  }

  void write(const char* bytes, std::size_t count) override {
    while (fd_ >= 0 && count > 0) {
      const ssize_t written = ::write(fd_, bytes, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        return;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ > 0) {
      int status;
      while (waitpid(child_, &status, 0) == -1 && errno == EINTR) {
      }
      child_ = -1;
    }
    if (pipe_signal_saved_) {
      sigaction(SIGPIPE, &old_pipe_action_, nullptr);
      pipe_signal_saved_ = false;
    }
  }

 private:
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
    // Writes wait for the printer, as the parallel port did.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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
    if (!shell_knows(first_word(command))) return PrinterStatus::timed_out;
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
      // The command's own words must not reach the program's screen.
      dup2(ends[0], STDIN_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
      }
      close_range(3, ~0U, 0);
      signal(SIGPIPE, SIG_DFL);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(ends[0]);
    fd_ = ends[1];
    child_ = child;
    // A command that ends early must not end the program with it.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_action_);
    pipe_signal_saved_ = true;
    return PrinterStatus::ready;
  }

  int fd_ = -1;
  pid_t child_ = -1;
  struct sigaction old_pipe_action_{};
  bool pipe_signal_saved_ = false;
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
    case PrinterStatus::ready: break;
  }
  return "";
}

int printer_ready(char* text) {
  const PrinterStatus status = printer().open();
  if (status == PrinterStatus::ready) return 1;
  std::strcpy(text, printer_status_text(status));
  return 0;
}

std::string printer_destination() {
  if (const char* named = std::getenv(kEnvironmentName)) return named;
  if (command_exists(kDefaultCommand)) return std::string("|") + kDefaultCommand;
  return "";
}

PrinterStatus printer_status_of_error(int error_number) {
  switch (error_number) {
    case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: case ETIMEDOUT:
    case EBUSY: case EAGAIN: case EHOSTDOWN: case EHOSTUNREACH: case ENOTCONN:
      return PrinterStatus::timed_out;
    case ENOSPC: case EDQUOT:
      return PrinterStatus::out_of_paper;
    default:
      return PrinterStatus::io_error;
  }
}

}  // namespace platform
