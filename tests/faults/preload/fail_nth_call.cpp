// A library preloaded into a program under test (LD_PRELOAD) that fails
// the Nth of its file calls on the files of one directory. The calls
// counted are write, pwrite, pwritev, writev, fsync, fdatasync, ftruncate
// and rename, on a descriptor or path that lies in the directory (the
// directory itself included); every other call passes through untouched.
// Settings, from the environment:
//   FAIL_NTH_DIRECTORY  the directory, an absolute path without a final "/"
//   FAIL_NTH_CALL       N, from 1; 0 only counts
//   FAIL_NTH_MODE       eio      the call fails with EIO
//                       enospc   with ENOSPC
//                       short    a write takes half its bytes (at least
//                                one short of all), other calls fail with EIO
//                       persist  the call and every one after it fail with EIO
//                       kill     the process is killed (SIGKILL) instead of
//                                the call: a crash at that very point
//   FAIL_NTH_FILE       when set, only calls on the file of this name in
//                       the directory are counted (HL.IDX, say)
//   FAIL_NTH_REPORT     a file that receives, at the program's exit, the
//                       calls counted and whether the fault was met:
//                       "<count> <0|1>\n"
// The count is per process; programs that want the same Nth call on every
// run work on one thread (HORALIS_ONE_THREAD=1).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Mode { eio, enospc, short_write, persist, kill };

struct Settings {
  bool active = false;
  char directory[PATH_MAX] = {};
  std::size_t directory_length = 0;
  long fail_at = 0;
  Mode mode = Mode::eio;
  char report[PATH_MAX] = {};
  char file[NAME_MAX + 1] = {};  // empty: every file of the directory
};

Settings settings;
std::atomic<long> counted{0};
std::atomic<bool> fired{false};

__attribute__((constructor)) void read_settings() {
  const char* directory = std::getenv("FAIL_NTH_DIRECTORY");
  if (directory == nullptr || directory[0] != '/') return;
  std::snprintf(settings.directory, sizeof settings.directory, "%s", directory);
  settings.directory_length = std::strlen(settings.directory);
  if (const char* at = std::getenv("FAIL_NTH_CALL")) settings.fail_at = std::atol(at);
  if (const char* mode = std::getenv("FAIL_NTH_MODE")) {
    if (std::strcmp(mode, "enospc") == 0) settings.mode = Mode::enospc;
    else if (std::strcmp(mode, "short") == 0) settings.mode = Mode::short_write;
    else if (std::strcmp(mode, "persist") == 0) settings.mode = Mode::persist;
    else if (std::strcmp(mode, "kill") == 0) settings.mode = Mode::kill;
  }
  if (const char* file = std::getenv("FAIL_NTH_FILE"))
    std::snprintf(settings.file, sizeof settings.file, "%s", file);
  if (const char* report = std::getenv("FAIL_NTH_REPORT"))
    std::snprintf(settings.report, sizeof settings.report, "%s", report);
  settings.active = true;
}

__attribute__((destructor)) void write_report() {
  if (!settings.active || settings.report[0] == '\0') return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%ld %d\n", counted.load(), fired.load() ? 1 : 0);
  // Written past this library: the report file lies outside the directory
  // anyway, but its write must not count.
  const int fd = ::open(settings.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  real_write(fd, line, static_cast<size_t>(length));
  ::close(fd);
}

bool in_directory(const char* path) {
  if (path == nullptr) return false;
  char absolute[PATH_MAX];
  if (path[0] != '/') {
    if (getcwd(absolute, sizeof absolute) == nullptr) return false;
    std::strncat(absolute, "/", sizeof absolute - std::strlen(absolute) - 1);
    std::strncat(absolute, path, sizeof absolute - std::strlen(absolute) - 1);
    path = absolute;
  }
  const std::size_t n = settings.directory_length;
  if (std::strncmp(path, settings.directory, n) != 0 || (path[n] != '\0' && path[n] != '/')) return false;
  return settings.file[0] == '\0' || (path[n] == '/' && std::strcmp(path + n + 1, settings.file) == 0);
}

bool fd_in_directory(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  return in_directory(target);
}

// What to do with a call that is counted.
enum class Verdict { pass, fail, cut_short };

Verdict count_call(bool counted_here) {
  if (!settings.active || !counted_here) return Verdict::pass;
  const long n = counted.fetch_add(1) + 1;
  if (settings.fail_at <= 0) return Verdict::pass;
  const bool persisting = settings.mode == Mode::persist && n > settings.fail_at;
  if (n != settings.fail_at && !persisting) return Verdict::pass;
  fired = true;
  if (settings.mode == Mode::kill) kill(getpid(), SIGKILL);
  if (settings.mode == Mode::short_write) return Verdict::cut_short;
  errno = settings.mode == Mode::enospc ? ENOSPC : EIO;
  return Verdict::fail;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Half the bytes, but never all of them (a write of one byte fails).
size_t shortened(size_t count) { return count / 2; }

// A call other than a write that is to fail: -1 and EIO (or the ENOSPC of
// that mode).
int failed(Verdict verdict) {
  if (verdict == Verdict::cut_short) errno = EIO;
  return -1;
}

// A write of count bytes: send(n) writes the first n. Cut short, it takes
// half of them.
template <typename Send>
ssize_t plain_write(int fd, size_t count, Send send) {
  switch (count_call(fd_in_directory(fd))) {
    case Verdict::fail: return -1;
    case Verdict::cut_short:
      if (shortened(count) == 0) {
        errno = EIO;
        return -1;
      }
      return send(shortened(count));
    case Verdict::pass: break;
  }
  return send(count);
}

// A vector write: send(pieces, count) writes them. Cut short, it takes
// half of its first piece.
template <typename Send>
ssize_t vector_write(int fd, const struct iovec* pieces, int count, Send send) {
  switch (count_call(fd_in_directory(fd))) {
    case Verdict::fail: return -1;
    case Verdict::cut_short: {
      if (count <= 0 || shortened(pieces[0].iov_len) == 0) {
        errno = EIO;
        return -1;
      }
      struct iovec first = {pieces[0].iov_base, shortened(pieces[0].iov_len)};
      return send(&first, 1);
    }
    case Verdict::pass: break;
  }
  return send(pieces, count);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  return plain_write(fd, count, [&](size_t n) { return next(fd, buffer, n); });
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return plain_write(fd, count, [&](size_t n) { return next(fd, buffer, n, offset); });
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite(fd, buffer, count, offset);
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t offset) {
  static const auto next = real<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  return vector_write(fd, pieces, count, [&](const struct iovec* p, int n) { return next(fd, p, n, offset); });
}

ssize_t pwritev64(int fd, const struct iovec* pieces, int count, off_t offset) {
  return pwritev(fd, pieces, count, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static const auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  return vector_write(fd, pieces, count, [&](const struct iovec* p, int n) { return next(fd, p, n); });
}

int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  if (const Verdict verdict = count_call(fd_in_directory(fd)); verdict != Verdict::pass) return failed(verdict);
  return next(fd);
}

int fdatasync(int fd) {
  static const auto next = real<int (*)(int)>("fdatasync");
  if (const Verdict verdict = count_call(fd_in_directory(fd)); verdict != Verdict::pass) return failed(verdict);
  return next(fd);
}

int ftruncate(int fd, off_t length) {
  static const auto next = real<int (*)(int, off_t)>("ftruncate");
  if (const Verdict verdict = count_call(fd_in_directory(fd)); verdict != Verdict::pass) return failed(verdict);
  return next(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int rename(const char* from, const char* to) {
  static const auto next = real<int (*)(const char*, const char*)>("rename");
  if (const Verdict verdict = count_call(in_directory(from) || in_directory(to)); verdict != Verdict::pass)
    return failed(verdict);
  return next(from, to);
}

}  // extern "C"
