/*
 * Reads and writes records at fixed positions through pread and pwrite, and on any failure ends
 * the program with a printed report instead of returning. Before a report, each ReportCleanup
 * still registered runs newest first, then the configured hook, then the message in the wording
 * set by report_configure. file_sync_all flushes several descriptors side by side and hands the
 * first failure back to its caller.
 */
#include "index/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct ReportSettings {
  ReportWording wording = ReportWording::horalis;
  std::function<void()> before_fatal;
  std::function<void()> before_fault;
};

// Until report_configure runs, reports use the horalis wording and call no hooks.
ReportSettings settings;
// This is set before any clean-up or hook runs, so they can tell through report_under_way that the
// program is ending.
bool reporting = false;
std::vector<std::function<void()>> cleanups;  // of the ReportCleanup objects alive

void run_cleanups() {
  while (!cleanups.empty()) {
    // Each clean-up is taken off before it runs, so one that raises a report itself does not run
    // it again.
    const std::function<void()> cleanup = std::move(cleanups.back());
    cleanups.pop_back();
    cleanup();
  }
}

constexpr const char* kFaultMessages[] = {
    "ERROR - CANNOT OPEN/CLOSE FILE",
    "ERROR WHILE READING FILE",
    "ERROR WHILE WRITING FILE",
    "ERROR WHILE SEEKING",
};
constexpr int kFaultMessageCount = sizeof kFaultMessages / sizeof kFaultMessages[0];

// A position the file offset cannot take is a seek fault in horalis; horafix
// has no seek message and names the transfer that failed instead.
[[noreturn]] void report_unreachable(int transfer_fault, int32_t position) {
  report_file_fault(settings.wording == ReportWording::horalis ? kFaultSeek : transfer_fault,
                    position);
}

}  // namespace

ReportCleanup::ReportCleanup(std::function<void()> cleanup) {
  cleanups.push_back(std::move(cleanup));
}

ReportCleanup::~ReportCleanup() {
  // This pops the newest entry, not necessarily this object's own, so these objects must end in
  // reverse order of making, as scoped locals do.
  if (!cleanups.empty()) cleanups.pop_back();
}

void report_configure(ReportWording wording, std::function<void()> before_fatal,
                      std::function<void()> before_fault) {
  settings.wording = wording;
  settings.before_fatal = std::move(before_fatal);
  settings.before_fault = std::move(before_fault);
}

bool report_under_way() { return reporting; }

void report_fatal(const char* text, int section, int error_number) {
  reporting = true;
  run_cleanups();
  if (settings.before_fatal) settings.before_fatal();
  std::printf("%s, section %d, error number %d\n", text, section, error_number);
  std::fflush(stdout);
  std::exit(1);
}

void report_file_fault(int message_index, int32_t position, const char* file_name) {
  // errno is the one of the failing call; the clean-up must not change it.
  const int error_number = errno;
  reporting = true;
  run_cleanups();
  if (settings.before_fault) settings.before_fault();
  // An index outside the table falls back to the read message, and only the horalis wording prints
  // errno.
  if (message_index < 0 || message_index >= kFaultMessageCount) message_index = kFaultRead;
  if (settings.wording == ReportWording::horalis)
    std::printf("\n  %s, errno %d - Record Number %ld\n", kFaultMessages[message_index],
                error_number, static_cast<long>(position));
  else
    std::printf("\n  %s - Record Number %ld\n", kFaultMessages[message_index],
                static_cast<long>(position));
  if (file_name != nullptr) std::printf("  File: %s\n", file_name);
  std::fflush(stdout);
  std::exit(1);
}

bool write_whole_at(int fd, const void* buffer, std::size_t length, off_t position) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  std::size_t done = 0;
  // A write cut short by a signal is retried, and a partial one continues where it stopped.
  while (done < length) {
    const ssize_t count = pwrite(fd, bytes + done, length - done, position + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    // A write that makes no progress is taken as a full disk, with errno set for the reporter.
    if (count == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

ssize_t read_whole_at(int fd, void* buffer, std::size_t length, off_t position) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t count = pread(fd, bytes + done, length - done, position + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    // At end of file the loop stops and the returned count is short; -1 means an error with errno
    // left set.
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(done);
}

void file_read_at(int fd, int32_t position, void* buffer, int length) {
  if (position < 0) {
    errno = EINVAL;
    // A negative position is reported as a seek in the horalis wording and as a read in the other,
    // with errno EINVAL.
    report_unreachable(kFaultRead, position);
  }
  // One positioned read stands for the seek and the read: a position past the
  // end is reachable and simply yields a short read.
  const ssize_t count = read_whole_at(fd, buffer, static_cast<size_t>(length), position);
  // A descriptor that cannot seek fails with ESPIPE and is treated like a negative position. Any
  // other shortfall, whether an error or end of file, is a read fault.
  if (count < 0 && errno == ESPIPE) report_unreachable(kFaultRead, position);
  if (count != length) report_file_fault(kFaultRead, position);
}

void file_write_at(int fd, int32_t position, const void* buffer, int length) {
  if (position < 0) {
    errno = EINVAL;
    report_unreachable(kFaultWrite, position);
  }
  if (write_whole_at(fd, buffer, static_cast<size_t>(length), position)) return;
  if (errno == ESPIPE) report_unreachable(kFaultWrite, position);
  report_file_fault(kFaultWrite, position);
}

int file_create(const char* name) {
  const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (fd < 0) report_file_fault(kFaultOpenClose, 0, name);
  return fd;
}

int file_open(const char* name) {
  const int fd = open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0) report_file_fault(kFaultOpenClose, 0, name);
  return fd;
}

int file_open_for_reading(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) report_file_fault(kFaultOpenClose, 0, name);
  return fd;
}

void file_close(int fd, const char* name) {
  // A failing close is reported with the write message and record number 0.
  if (close(fd) < 0) report_file_fault(kFaultWrite, 0, name);
}

bool one_thread_only() {
  // The environment is read once. A value starting with 1 makes file_sync_all sync the descriptors
  // one after another on the calling thread.
  static const bool one = [] {
    const char* value = std::getenv("HORALIS_ONE_THREAD");
    return value != nullptr && value[0] == '1';
  }();
  return one;
}

// Returns -1 when every sync succeeds, otherwise the first failing descriptor in the given order,
// with errno set to its error. For example, with fds {5, 6, 7} and 6 failing with EIO, it returns
// 6 and errno is EIO.
int file_sync_all(const std::vector<int>& fds) {
  std::vector<int> errors(fds.size(), 0);
  std::vector<std::thread> others;
  // Each sync waits for the disk; waiting for all of them side by side
  // costs about one.
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (one_thread_only())
      errors[i] = fdatasync(fds[i]) == 0 ? 0 : errno;
    else
      others.emplace_back([&, i] { errors[i] = fdatasync(fds[i]) == 0 ? 0 : errno; });
  }
  // The first descriptor is synced on the calling thread while the others run. Each thread writes
  // only its own slot of errors, which is read after every join.
  if (!fds.empty()) errors[0] = fdatasync(fds[0]) == 0 ? 0 : errno;
  for (std::thread& other : others) other.join();
  for (std::size_t i = 0; i < fds.size(); ++i)
    if (errors[i] != 0) {
      errno = errors[i];
      return fds[i];
    }
  return -1;
}
