#include "store/database_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

#include "index/file_access.h"
#include "index/index_format.h"
#include "store/database_path.h"

namespace {

constexpr const char kClosed[] = "closed\n";
// A writer that another process holds is tried again this often.
constexpr long kWaitStepNanoseconds = 100'000'000;

// The lock files this process has open. fcntl locks belong to the process,
// so a second open of a lock file would succeed, and closing it would end
// the locks the first one holds: the second is refused before it opens. A
// child process holds none of its parent's locks, and starts with none.
std::set<std::pair<dev_t, ino_t>>& held_here() {
  static std::set<std::pair<dev_t, ino_t>> files;
  static const int forgotten_in_children = pthread_atfork(nullptr, nullptr, [] { files.clear(); });
  static_cast<void>(forgotten_in_children);
  return files;
}

bool refused_for_permission(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

bool refused_as_held(int error_number) { return error_number == EACCES || error_number == EAGAIN; }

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

flock byte_lock(short type, off_t start, off_t length = 1) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

// Sets a lock, waiting for it with wait; false with errno when it is held
// elsewhere (without wait) or cannot be set.
bool set_lock(int fd, short type, off_t start, bool wait, off_t length = 1) {
  flock lock = byte_lock(type, start, length);
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void pause_a_little() {
  timespec step{0, kWaitStepNanoseconds};
  while (nanosleep(&step, &step) != 0 && errno == EINTR) {
  }
}

std::string open_content() {
  return "open " + std::to_string(getpid()) + " " + program_invocation_short_name + "\n";
}

}  // namespace

LockState lock_state_of(const std::string& content) {
  LockState state;
  std::string text = content;
  if (content.size() >= static_cast<std::size_t>(kLockFileSize)) {
    text = content.substr(0, kLockStateSize);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data()) + kLockCommits;
    state.commits = static_cast<uint32_t>(get32(bytes)) | static_cast<uint64_t>(static_cast<uint32_t>(get32(bytes + 4))) << 32;
  }
  state.open = !text.empty() && text != kClosed;
  long pid = 0;
  int end = 0;
  if (std::sscanf(text.c_str(), "open %ld %n", &pid, &end) == 1 && end > 0) {
    state.pid = pid;
    state.program = text.substr(static_cast<std::size_t>(end));
    while (!state.program.empty() && state.program.back() == '\n') state.program.pop_back();
  }
  return state;
}

DatabaseLock::DatabaseLock(DatabaseLock&& other) noexcept { *this = std::move(other); }

DatabaseLock& DatabaseLock::operator=(DatabaseLock&& other) noexcept {
  if (this == &other) return *this;
  release();
  fd_ = std::exchange(other.fd_, -1);
  device_ = other.device_;
  inode_ = other.inode_;
  writer_ = std::exchange(other.writer_, false);
  writing_ = std::exchange(other.writing_, false);
  shared_ = std::exchange(other.shared_, false);
  commits_ = other.commits_;
  left_open_ = other.left_open_;
  holder_ = std::move(other.holder_);
  error_number_ = other.error_number_;
  path_ = std::move(other.path_);
  return *this;
}

LockOutcome DatabaseLock::open_file(const std::string& directory, bool writable) {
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
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    error_number_ = errno;
    if (error_number_ == EISDIR) return LockOutcome::not_regular;
    if (!refused_for_permission(error_number_)) return LockOutcome::failed;
    // A reader takes a lock file it may only read: read locks need no more.
    if (!writable) fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      // No lock file yet: it is the directory that takes no new file.
      if (stat(path_.c_str(), &status) != 0) path_ = directory.empty() ? "./" : directory;
      return LockOutcome::read_only;
    }
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return LockOutcome::not_regular;
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  held_here().insert({device_, inode_});
  fd_ = fd;
  return LockOutcome::held;
}

bool DatabaseLock::try_writer() {
  if (!set_lock(fd_, F_WRLCK, kWriterByte, false)) return false;
  writer_ = true;
  const LockState found = state();
  // An odd counter is a change that its writer did not live to finish,
  // whatever the state says (the state is written before the change).
  left_open_ = found.open || (found.commits & 1) != 0;
  commits_ = found.commits;
  return true;
}

LockOutcome DatabaseLock::take(const std::string& directory, const WriterWait& wait) {
  if (const LockOutcome outcome = open_file(directory, true); outcome != LockOutcome::held) return outcome;
  // A holder may let go between the refusal and the question who it is;
  // then the lock is simply tried again.
  for (int attempt = 0; attempt < 3 || wait;) {
    if (try_writer()) return LockOutcome::held;
    if (!refused_as_held(errno)) break;
    holder_ = writer();
    if (holder_.pid == 0 && holder_.program.empty()) {
      ++attempt;
      continue;
    }
    if (!wait || !wait(holder_)) {
      release();
      return LockOutcome::in_use;
    }
    pause_a_little();
  }
  error_number_ = errno;
  release();
  return LockOutcome::failed;
}

LockOutcome DatabaseLock::attach(const std::string& directory) { return open_file(directory, false); }

LockOutcome DatabaseLock::take_attached() {
  if (fd_ < 0) return LockOutcome::failed;
  if (try_writer()) return LockOutcome::held;
  error_number_ = errno;
  if (!refused_as_held(errno)) return LockOutcome::failed;
  holder_ = writer();
  return LockOutcome::in_use;
}

LockHolder DatabaseLock::writer() const {
  LockHolder holder;
  if (fd_ < 0) return holder;
  flock lock = byte_lock(F_WRLCK, kWriterByte);
  if (fcntl(fd_, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return holder;
  holder.pid = lock.l_pid > 0 ? static_cast<long>(lock.l_pid) : 0;
  const LockState recorded = state();
  if (holder.pid == 0) holder.pid = recorded.pid;
  // The program a session marked open names itself; one that only holds
  // the lock yet (horafix at its question) is named by the system.
  holder.program = recorded.pid == holder.pid ? recorded.program : program_of(holder.pid);
  if (holder.pid == 0 && holder.program.empty()) holder.program = "another program";
  return holder;
}

LockState DatabaseLock::state() const {
  char content[kLockFileSize];
  const ssize_t count = fd_ < 0 ? 0 : read_whole_at(fd_, content, sizeof content, 0);
  return lock_state_of(std::string(content, count > 0 ? static_cast<std::size_t>(count) : 0));
}

std::string DatabaseLock::content_of(const std::string& state) const {
  std::string content(kLockFileSize, '\0');
  state.copy(content.data(), kLockStateSize - 1);
  auto* bytes = reinterpret_cast<uint8_t*>(content.data()) + kLockCommits;
  put32(bytes, static_cast<int32_t>(commits_ & 0xffffffffu));
  put32(bytes + 4, static_cast<int32_t>(commits_ >> 32));
  return content;
}

bool DatabaseLock::write_content(const std::string& state) {
  const std::string content = content_of(state);
  if (!write_whole_at(fd_, content.data(), content.size(), 0)) {
    error_number_ = errno;
    return false;
  }
  // Cut after the new content: a longer old one would leave its tail.
  if (ftruncate(fd_, kLockFileSize) != 0 || fdatasync(fd_) != 0) {
    error_number_ = errno;
    return false;
  }
  return true;
}

void DatabaseLock::write_commits() {
  uint8_t bytes[8];
  put32(bytes, static_cast<int32_t>(commits_ & 0xffffffffu));
  put32(bytes + 4, static_cast<int32_t>(commits_ >> 32));
  // Read only by the readers of this machine, which the page cache serves:
  // after a crash the state line, synced, tells what to do.
  if (!write_whole_at(fd_, bytes, sizeof bytes, kLockCommits))
    report_fatal("Write error on lock file", kSectionLockCommits, errno);
}

void DatabaseLock::begin_write() {
  if (!held() || writing_) return;
  if (!set_lock(fd_, F_WRLCK, kPendingByte, true) || !set_lock(fd_, F_WRLCK, kReadByte, true))
    report_fatal("Lock error", kSectionLockTake, errno);
  writing_ = true;
  commits_ |= 1;
  write_commits();
}

void DatabaseLock::end_write() {
  if (!writing_) return;
  ++commits_;
  write_commits();
  writing_ = false;
  set_lock(fd_, F_UNLCK, kPendingByte, false, 2);
}

bool DatabaseLock::share(bool wait) {
  if (fd_ < 0 || shared_) return true;
  if (!set_lock(fd_, F_RDLCK, kPendingByte, wait)) {
    if (!wait && refused_as_held(errno)) return false;
    report_fatal("Lock error", kSectionLockTake, errno);
  }
  // Past the pending byte no writer is writing: the read byte is free.
  if (!set_lock(fd_, F_RDLCK, kReadByte, true)) report_fatal("Lock error", kSectionLockTake, errno);
  set_lock(fd_, F_UNLCK, kPendingByte, false);
  shared_ = true;
  return true;
}

void DatabaseLock::unshare() {
  if (!std::exchange(shared_, false)) return;
  set_lock(fd_, F_UNLCK, kReadByte, false);
}

bool DatabaseLock::mark_open() { return held() && write_content(open_content()); }

bool DatabaseLock::mark_closed() {
  if (!held()) return true;
  if (write_content(kClosed)) return true;
  // Whatever part of "closed" reached the file must not pass for it.
  const int error_number = error_number_;
  const std::string content = content_of(open_content());
  static_cast<void>(pwrite(fd_, content.data(), content.size(), 0));
  error_number_ = error_number;
  return false;
}

void DatabaseLock::release() {
  if (fd_ < 0) return;
  held_here().erase({device_, inode_});
  close(std::exchange(fd_, -1));
  writer_ = writing_ = shared_ = false;
}
