// A database open for reading beside its one writer (database.h): opening
// as a reader, the batches of reads under the lock's read lock, bringing
// the view up to date when the writer committed, following the changes
// through inotify, and a reader becoming the writer. A reader that finds
// a change cut short by a writer that ended (the counter odd, or the
// state "open" with no writer at opening) waits for the writer that holds
// the lock now to put it right, or, when there is none, puts it right
// itself by opening the database as the writer for a moment and closing
// it in order.
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "index/file_access.h"
#include "index/index_check.h"
#include "index/index_file.h"
#include "index/index_search.h"
#include "store/database.h"
#include "store/database_path.h"

namespace {

constexpr int kSectionRecovery = 506;
constexpr long kWaitStepNanoseconds = 100'000'000;

void pause_a_little() {
  timespec step{0, kWaitStepNanoseconds};
  while (nanosleep(&step, &step) != 0 && errno == EINTR) {
  }
}

// Opens a database file for reading without waiting (a pipe of that name
// would hold the open); -1 and errno when it cannot be, EISDIR standing
// for "not a regular file".
int open_for_reading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Whether the file at path is another than the one open as fd (a rename
// put a new one in its place).
bool replaced(const std::string& path, int fd) {
  struct stat named, opened;
  if (stat(path.c_str(), &named) != 0 || fstat(fd, &opened) != 0) return false;
  return named.st_dev != opened.st_dev || named.st_ino != opened.st_ino;
}

bool alive(const LockHolder& writer) { return writer.pid != 0 || !writer.program.empty(); }

// Whether an event of the directory's names a file that the database's
// commits do not cover (the zone links, files beside them) rather than
// one of the three files, the lock, the journal or a rebuild's work.
bool beside_the_files(const char* name) {
  for (const char* own : {kDataFileName, kNameIndexFileName, kSoundIndexFileName, kLockFileName, "HL.JNL",
                          "HL.IDX.NEW", "HLSZ.IDX.NEW", "HL.DAT.NEW"})
    if (strcasecmp(name, own) == 0) return false;
  return true;
}

}  // namespace

std::string read_only_text(const PlaceDatabase& db) {
  const LockHolder& writer = db.holder();
  std::string text = "Read-only: the database is open for changes in ";
  text += writer.program.empty() ? std::string("another program") : writer.program;
  if (writer.pid > 0) text += ", process " + std::to_string(writer.pid);
  return text + ".";
}

PlaceDatabase::ReaderStart PlaceDatabase::start_reading(bool may_ask_recovery) {
  lock_.share(true);
  const LockState state = lock_.state();
  writer_ = lock_.writer();
  const LockHolder& writer = writer_;
  // Readable when no change is half written, and the database was closed
  // in order or is held by the writer that marked it open (a writer that
  // took over from one that crashed marks it once it has put it right).
  const bool readable = lockless_ || ((state.commits & 1) == 0 &&
                                      (!state.open || (alive(writer) && (writer.pid == 0 || writer.pid == state.pid))));
  if (!readable) {
    lock_.unshare();
    return alive(writer) ? ReaderStart::wait_for_writer : ReaderStart::needs_recovery;
  }
  // HL.DAT as the indexes see it: its length under the lock.
  struct stat status;
  data_length_ = fstat(data_fd_, &status) == 0 ? status.st_size : 0;
  // The rest of what a writer's opening would put right.
  if (!alive(writer) && data_length_ % kPlaceRecordSize != 0 && may_ask_recovery && !lockless_) {
    lock_.unshare();
    return ReaderStart::needs_recovery;
  }
  for (const IndexRole role : {IndexRole::names, IndexRole::sounds}) {
    const char* name = role == IndexRole::names ? kNameIndexFileName : kSoundIndexFileName;
    index_open_for_reading(database_path(directory_, name).c_str(), index(role),
                           role == IndexRole::names ? 0 : 1, *nodes_);
    (role == IndexRole::names ? names_open_ : sounds_open_) = true;
  }
  const int64_t names = check_index(IndexRole::names);
  const int64_t sounds = check_index(IndexRole::sounds);
  const int64_t places = data_length_ / kPlaceRecordSize - static_cast<int64_t>(deleted_slots().size());
  // Entries that do not match the places are a writer's to mend, as its
  // opening would; beside a writer, the writer's view holds.
  if (opening_checks().entry_count && (names != places || sounds != places) && !alive(writer) &&
      may_ask_recovery && !lockless_) {
    close_indexes_unwritten();
    lock_.unshare();
    return ReaderStart::needs_recovery;
  }
  seen_commits_ = state.commits;
  lock_.unshare();
  return ReaderStart::ready;
}

PlaceDatabase open_database_for_reading(const std::string& directory, const WriterWait& wait) {
  const std::string path = database_path(directory, kDataFileName);
  RecoveryReport recovered;
  bool asked_recovery = false;
  for (int recoveries = 0;;) {
    const int fd = open_for_reading(path);
    if (fd < 0) {
      const int error_number = errno;
      if (error_number == EISDIR) return PlaceDatabase::refused(directory, OpenFault::not_regular, 0, path);
      return PlaceDatabase::refused(directory, OpenFault::data_file, error_number, path);
    }
    PlaceDatabase db(directory, fd);
    db.reader_ = true;
    db.set_write_hook();
    const LockOutcome outcome = db.lock_.attach(directory);
    // No lock file, and the directory takes none: no writer can hold one.
    if (outcome == LockOutcome::read_only) db.lockless_ = true;
    else if (outcome != LockOutcome::held) return PlaceDatabase::refused(directory, outcome, db.lock_);

    const PlaceDatabase::ReaderStart start = db.start_reading(!asked_recovery);
    if (start == PlaceDatabase::ReaderStart::ready) {
      db.recovery_ = recovered;
      return db;
    }
    if (start == PlaceDatabase::ReaderStart::wait_for_writer) {
      const LockHolder writer = db.writer_;
      db.close();
      if (!wait || !wait(writer)) {
        PlaceDatabase refused = PlaceDatabase::refused(directory, OpenFault::unrecovered, 0, path);
        refused.reader_ = true;
        refused.writer_ = writer;
        return refused;
      }
      pause_a_little();
      continue;
    }
    // Nobody is there to put it right: this program does, as the writer.
    db.close();
    asked_recovery = true;
    // A writer's opening leaves it right; one that did not cannot be trusted.
    if (++recoveries > 3) report_fatal("Recovery error", kSectionRecovery, 0);
    PlaceDatabase writer = open_database(directory);
    if (!writer.is_open()) {
      if (writer.fault() == OpenFault::in_use) continue;  // another one came first
      return writer;
    }
    recovered = writer.recovery();
    writer.close();
  }
}

bool PlaceDatabase::read_begin(bool wait) {
  if (!reader_) return true;
  if (read_depth_ > 0) {
    ++read_depth_;
    return true;
  }
  for (int recoveries = 0;;) {
    if (!lock_.share(wait)) return false;
    const LockState state = lock_.state();
    if (lockless_ || state.commits == seen_commits_) break;
    if ((state.commits & 1) == 0) {
      refresh_view();
      seen_commits_ = state.commits;
      break;
    }
    // A change was cut short: its writer ended while writing it.
    lock_.unshare();
    writer_ = lock_.writer();
    if (alive(writer_)) {
      // The writer there now puts it right (at its opening).
      if (!wait) return false;
      pause_a_little();
      continue;
    }
    if (!recover_as_writer() && !wait) return false;
    if (++recoveries > 3) report_fatal("Recovery error", kSectionRecovery, 0);
  }
  ++read_depth_;
  return true;
}

void PlaceDatabase::read_end() {
  if (!reader_ || read_depth_ == 0) return;
  if (--read_depth_ == 0) lock_.unshare();
}

bool PlaceDatabase::recover_as_writer() {
  lock_.release();
  {
    PlaceDatabase writer = open_database(directory_);
    if (!writer.is_open() && writer.fault() != OpenFault::in_use)
      report_fatal("Recovery error: the database cannot be opened for writing", kSectionRecovery,
                   writer.error_number());
    if (writer.is_open()) {
      recovery_ = writer.recovery();
      writer.close();
    }
  }
  if (lock_.attach(directory_) != LockOutcome::held)
    report_fatal("Lock error", kSectionLockTake, lock_.error_number());
  return lock_.writer().pid == 0;
}

void PlaceDatabase::refresh_view() {
  for (const IndexRole role : {IndexRole::names, IndexRole::sounds}) {
    IndexFile& file = index(role);
    const std::string path =
        database_path(directory_, role == IndexRole::names ? kNameIndexFileName : kSoundIndexFileName);
    if (replaced(path, file.fd)) {
      nodes_->drop(file);
      ::close(file.fd);
      index_open_for_reading(path.c_str(), file, role == IndexRole::names ? 0 : 1, *nodes_);
    } else {
      index_reread(file);
    }
  }
  const std::string data_path = database_path(directory_, kDataFileName);
  if (replaced(data_path, data_fd_)) {
    const int fd = open_for_reading(data_path);
    if (fd < 0) report_fatal("Unable to open data file", kSectionOpenData, errno);
    ::close(std::exchange(data_fd_, fd));
  }
  struct stat status;
  data_length_ = fstat(data_fd_, &status) == 0 ? status.st_size : 0;
  free_slots_.clear();
  free_slots_known_ = false;
  ++view_;
}

int PlaceDatabase::change_fd() {
  if (!reader_ || !is_open()) return -1;
  if (watch_fd_ >= 0) return watch_fd_;
  watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd_ < 0) return -1;
  // The lock file tells of every commit (the counter) and of a writer
  // that ends (its descriptor closed); the directory of files replaced.
  if (!lockless_) inotify_add_watch(watch_fd_, lock_.path().c_str(), IN_MODIFY | IN_CLOSE_WRITE);
  inotify_add_watch(watch_fd_, directory_.empty() ? "." : directory_.c_str(), IN_MOVED_TO);
  return watch_fd_;
}

bool PlaceDatabase::take_changes() {
  if (watch_fd_ < 0) return false;
  bool beside = false;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t count = read(watch_fd_, events, sizeof events);
    if (count <= 0) break;
    for (ssize_t at = 0; at < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && (event->mask & IN_MOVED_TO) != 0 && beside_the_files(event->name)) beside = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  const uint64_t before = view_;
  change_pending_ = !read_begin(false);
  if (!change_pending_) read_end();
  return beside || view_ != before;
}

bool PlaceDatabase::writer_present() {
  if (!reader_ || lockless_) return false;
  const LockHolder writer = lock_.writer();
  if (!alive(writer)) return false;
  writer_ = writer;
  return true;
}

bool PlaceDatabase::take_writer(const RecoveryProgress& progress) {
  if (!reader_) return is_open();
  if (lockless_) return false;
  // A writer that is there keeps this program a reader, with nothing closed.
  const LockHolder writer = lock_.writer();
  if (alive(writer)) {
    writer_ = writer;
    return false;
  }
  const std::string directory = directory_;
  const uint64_t view = view_;
  lock_.release();
  PlaceDatabase opened = open_database(directory, progress);
  if (!opened.is_open()) {
    if (opened.fault() == OpenFault::in_use) writer_ = opened.holder();
    if (lock_.attach(directory) != LockOutcome::held)
      report_fatal("Lock error", kSectionLockTake, lock_.error_number());
    return false;
  }
  *this = std::move(opened);
  view_ = view + 1;
  return true;
}
