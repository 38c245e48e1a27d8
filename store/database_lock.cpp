#include "store/database_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include "index/file_access.h"
#include "store/database_path.h"

namespace {

constexpr const char kClosed[] = "closed\n";
constexpr std::size_t kLongestContent = 256;

// The lock files this process holds. fcntl locks belong to the process, so
// a second open of a held lock file would succeed, and closing it would end
// the lock the first one holds: the second is refused before it opens.
std::set<std::pair<dev_t, ino_t>>& held_here() {
  static std::set<std::pair<dev_t, ino_t>> files;
  return files;
}

bool refused_for_permission(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

std::string read_content(int fd) {
  char text[kLongestContent];
  const ssize_t count = pread(fd, text, sizeof text, 0);
  return count > 0 ? std::string(text, static_cast<std::size_t>(count)) : std::string();
}

// "open <pid> <program>\n": the pid and the program, or pid 0.
LockHolder holder_in(const std::string& content) {
  LockHolder holder;
  long pid = 0;
  int end = 0;
  if (std::sscanf(content.c_str(), "open %ld %n", &pid, &end) == 1 && end > 0) {
    holder.pid = pid;
    holder.program = content.substr(static_cast<std::size_t>(end));
    while (!holder.program.empty() && holder.program.back() == '\n') holder.program.pop_back();
  }
  return holder;
}

// The name of a process of this machine, or empty.
std::string program_of(long pid) {
  if (pid <= 0) return {};
  char text[64] = {};
  const int fd = open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t count = read(fd, text, sizeof text - 1);
  close(fd);
  std::string name(text, count > 0 ? static_cast<std::size_t>(count) : 0);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

flock whole_file(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

DatabaseLock::DatabaseLock(DatabaseLock&& other) noexcept { *this = std::move(other); }

DatabaseLock& DatabaseLock::operator=(DatabaseLock&& other) noexcept {
  if (this == &other) return *this;
  release();
  fd_ = std::exchange(other.fd_, -1);
  device_ = other.device_;
  inode_ = other.inode_;
  left_open_ = other.left_open_;
  holder_ = std::move(other.holder_);
  error_number_ = other.error_number_;
  path_ = std::move(other.path_);
  return *this;
}

LockOutcome DatabaseLock::take(const std::string& directory) {
  release();
  left_open_ = false;
  holder_ = LockHolder{};
  error_number_ = 0;
  path_ = database_path(directory, kLockFileName);

  struct stat status;
  if (stat(path_.c_str(), &status) == 0 && held_here().count({status.st_dev, status.st_ino}) != 0) {
    holder_ = {static_cast<long>(getpid()), program_invocation_short_name};
    return LockOutcome::in_use;
  }
  // Not blocking: a pipe named HL.LCK must not hold the program at its open.
  const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    error_number_ = errno;
    if (error_number_ == EISDIR) return LockOutcome::not_regular;
    if (!refused_for_permission(error_number_)) return LockOutcome::failed;
    // No lock file yet: it is the directory that takes no new file.
    if (stat(path_.c_str(), &status) != 0) path_ = directory.empty() ? "./" : directory;
    return LockOutcome::read_only;
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return LockOutcome::not_regular;
  }

  // A holder may let go between the refusal and the question who it is;
  // then the lock is simply tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    flock lock = whole_file(F_WRLCK);
    if (fcntl(fd, F_SETLK, &lock) == 0) {
      device_ = status.st_dev;
      inode_ = status.st_ino;
      held_here().insert({device_, inode_});
      fd_ = fd;
      const std::string content = read_content(fd);
      left_open_ = !content.empty() && content != kClosed;
      return LockOutcome::held;
    }
    if (errno != EACCES && errno != EAGAIN) break;
    flock holder = whole_file(F_WRLCK);
    if (fcntl(fd, F_GETLK, &holder) != 0) break;
    if (holder.l_type == F_UNLCK) continue;
    holder_.pid = holder.l_pid > 0 ? static_cast<long>(holder.l_pid) : 0;
    const LockHolder recorded = holder_in(read_content(fd));
    if (holder_.pid == 0) holder_.pid = recorded.pid;
    // The program a session marked open names itself; one that only holds
    // the lock yet (horafix at its question) is named by the system.
    holder_.program = recorded.pid == holder_.pid ? recorded.program : program_of(holder_.pid);
    close(fd);
    return LockOutcome::in_use;
  }
  error_number_ = errno;
  close(fd);
  return LockOutcome::failed;
}

bool DatabaseLock::write_content(const std::string& content) {
  if (!write_whole_at(fd_, content.data(), content.size(), 0)) {
    error_number_ = errno;
    return false;
  }
  // Cut after the new content: a longer old one would leave its tail.
  if (ftruncate(fd_, static_cast<off_t>(content.size())) != 0 || fdatasync(fd_) != 0) {
    error_number_ = errno;
    return false;
  }
  return true;
}

namespace {

std::string open_content() {
  return "open " + std::to_string(getpid()) + " " + program_invocation_short_name + "\n";
}

}  // namespace

bool DatabaseLock::mark_open() { return held() && write_content(open_content()); }

bool DatabaseLock::mark_closed() {
  if (!held()) return true;
  if (write_content(kClosed)) return true;
  // Whatever part of "closed" reached the file must not pass for it.
  const int error_number = error_number_;
  const std::string content = open_content();
  if (pwrite(fd_, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size()))
    static_cast<void>(ftruncate(fd_, static_cast<off_t>(content.size())));
  error_number_ = error_number;
  return false;
}

void DatabaseLock::release() {
  if (fd_ < 0) return;
  held_here().erase({device_, inode_});
  close(std::exchange(fd_, -1));
}
