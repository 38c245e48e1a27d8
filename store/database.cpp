#include "store/database.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "index/file_access.h"
#include "index/index_check.h"
#include "index/index_file.h"
#include "store/database_compact.h"
#include "store/database_path.h"
#include "store/zone_links.h"

namespace {

constexpr const char kUnableToOpen[] = "Unable to open data file";

struct IndexKind {
  const char* file_name;
  int allow_duplicates;
};

IndexKind kind_of(IndexRole role) {
  return role == IndexRole::names ? IndexKind{kNameIndexFileName, 0}
                                  : IndexKind{kSoundIndexFileName, 1};
}

// Name keys are the 40 characters of the name field, sound keys the 10 of
// the sound key field; a record whose terminator was overwritten gives one
// more in the rebuild's key form.
constexpr int kNameKeyLengths[] = {40, 41};
constexpr int kSoundKeyLengths[] = {10, 11};

int64_t keys_of(const IndexCensus& census, const int (&lengths)[2]) {
  return census.keys_of_length[lengths[0]] + census.keys_of_length[lengths[1]];
}

bool refused_for_permission(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// Whether an open failed on the name or the permissions, which a message
// says in words, rather than on the device, which the section report keeps.
bool refused_by_name_or_permission(int error_number) {
  return refused_for_permission(error_number) || error_number == ENOENT || error_number == ENOTDIR ||
         error_number == ELOOP || error_number == ENAMETOOLONG;
}

}  // namespace

PlaceDatabase::PlaceDatabase(const std::string& directory, int data_fd)
    : directory_(directory), nodes_(std::make_unique<NodeBuffer>(node_buffer_policies().database)), data_fd_(data_fd) {
  journal_.attach(directory);
  set_write_hook();
  struct stat status;
  if (fstat(data_fd, &status) == 0) data_length_ = status.st_size;
}

void PlaceDatabase::set_write_hook() {
  if (!nodes_) return;
  if (reader_) {
    nodes_->before_write([] {
      errno = EBADF;
      report_file_fault(kFaultWrite, 0);
    });
  } else {
    nodes_->before_write([this] { lock_.begin_write(); });
  }
}

PlaceDatabase PlaceDatabase::refused(const std::string& directory, OpenFault fault,
                                     int error_number, const std::string& path) {
  PlaceDatabase db;
  db.directory_ = directory;
  db.fault_ = fault;
  db.error_number_ = error_number;
  db.fault_path_ = path;
  return db;
}

PlaceDatabase PlaceDatabase::refused(const std::string& directory, LockOutcome outcome,
                                     DatabaseLock& lock) {
  const OpenFault fault = outcome == LockOutcome::in_use        ? OpenFault::in_use
                          : outcome == LockOutcome::read_only   ? OpenFault::read_only
                          : outcome == LockOutcome::not_regular ? OpenFault::not_regular
                                                                : OpenFault::lock_failed;
  PlaceDatabase db = refused(directory, fault, lock.error_number(), lock.path());
  // Not held: kept for the holder it names.
  db.lock_ = std::move(lock);
  return db;
}

PlaceDatabase::PlaceDatabase(PlaceDatabase&& other) noexcept { *this = std::move(other); }

PlaceDatabase& PlaceDatabase::operator=(PlaceDatabase&& other) noexcept {
  if (this == &other) return *this;
  close();
  directory_ = std::move(other.directory_);
  nodes_ = std::move(other.nodes_);
  lock_ = std::move(other.lock_);
  journal_ = std::move(other.journal_);
  rolled_back_ = std::exchange(other.rolled_back_, false);
  data_fd_ = std::exchange(other.data_fd_, -1);
  data_length_ = other.data_length_;
  names_ = other.names_;
  sounds_ = other.sounds_;
  names_open_ = std::exchange(other.names_open_, false);
  sounds_open_ = std::exchange(other.sounds_open_, false);
  new_ = other.new_;
  marked_open_ = std::exchange(other.marked_open_, false);
  data_unsynced_ = std::exchange(other.data_unsynced_, false);
  fault_ = other.fault_;
  error_number_ = other.error_number_;
  fault_path_ = std::move(other.fault_path_);
  recovery_ = std::move(other.recovery_);
  listed_ = std::move(other.listed_);
  listing_view_ = other.listing_view_;
  listing_key_ = std::move(other.listing_key_);
  listing_again_ = std::exchange(other.listing_again_, false);
  free_slots_ = std::move(other.free_slots_);
  free_slots_known_ = std::exchange(other.free_slots_known_, false);
  deleted_links_dropped_ = std::exchange(other.deleted_links_dropped_, false);
  reader_ = std::exchange(other.reader_, false);
  lockless_ = std::exchange(other.lockless_, false);
  writer_ = std::move(other.writer_);
  seen_commits_ = other.seen_commits_;
  read_depth_ = std::exchange(other.read_depth_, 0);
  view_ = other.view_;
  watch_fd_ = std::exchange(other.watch_fd_, -1);
  change_pending_ = std::exchange(other.change_pending_, false);
  // The engine may still point at the handles just left behind, and the
  // hook at the database they belonged to.
  if (nodes_) nodes_->forget_current();
  set_write_hook();
  return *this;
}

void PlaceDatabase::close() {
  if (watch_fd_ >= 0) ::close(std::exchange(watch_fd_, -1));
  if (data_fd_ < 0) return;
  // A program that ends on a fault leaves the database as the fault found
  // it, marked open, so that the next program rebuilds its indexes: no
  // commit, no header written, no "closed".
  if (report_under_way()) {
    abandon();
    return;
  }
  // What was marked open is closed in order only once everything it
  // changed is on disk; a fault on the way leaves it marked open.
  if (marked_open_) commit();
  // Marked closed first: a fault while closing must not close again.
  if (::close(std::exchange(data_fd_, -1)) != 0)
    report_file_fault(kFaultWrite, 0, database_path(directory_, kDataFileName).c_str());
  const bool names_were_open = std::exchange(names_open_, false);
  const bool sounds_were_open = std::exchange(sounds_open_, false);
  if (names_were_open) index_close(names_);
  if (sounds_were_open) index_close(sounds_);
  journal_.close_file();
  if (std::exchange(marked_open_, false) && !lock_.mark_closed())
    report_fatal("Write error on lock file", kSectionMarkClosed, lock_.error_number());
  lock_.release();
}

void PlaceDatabase::abandon() {
  if (watch_fd_ >= 0) ::close(std::exchange(watch_fd_, -1));
  if (data_fd_ >= 0) ::close(data_fd_);
  data_fd_ = -1;
  close_indexes_unwritten();
  journal_.close_file();
  marked_open_ = false;
  lock_.release();
}

void PlaceDatabase::note_record_written(int64_t end) {
  if (end > data_length_) data_length_ = end;
  data_unsynced_ = true;
  if (free_slots_known_ && !free_slots_.empty()) {
    const auto slot = std::lower_bound(free_slots_.begin(), free_slots_.end(), end - kPlaceRecordSize);
    if (slot != free_slots_.end() && *slot == end - kPlaceRecordSize) free_slots_.erase(slot);
  }
}

void PlaceDatabase::mark_open() {
  if (marked_open_) return;
  if (!lock_.mark_open()) report_fatal("Write error on lock file", kSectionMarkOpen, lock_.error_number());
  marked_open_ = true;
}

void PlaceDatabase::open_indexes(const RecoveryProgress& progress) {
  discard_rebuild_leftovers();
  if (new_) {
    create_index(IndexRole::names);
    create_index(IndexRole::sounds);
    mark_open();
    lock_.end_write();
    return;
  }
  const bool partial = data_length_ % kPlaceRecordSize != 0;
  if (lock_.left_open() || partial || rolled_back_) {
    const RecoveryReason reason = rolled_back_         ? RecoveryReason::rolled_back
                                  : lock_.left_open() ? RecoveryReason::unclean_shutdown
                                                      : RecoveryReason::partial_record;
    recovery_.reason = reason;
    // A rebuild that renames duplicates never refuses.
    recovery_.rebuild = rebuild_indexes(true, [&](int64_t done, int64_t total) {
      if (progress) progress(reason, done, total);
    });
    open_index(IndexRole::names);
    open_index(IndexRole::sounds);
    mark_open();
    lock_.end_write();
    return;
  }
  open_index(IndexRole::names);
  const int64_t names = check_index(IndexRole::names);
  open_index(IndexRole::sounds);
  const int64_t sounds = check_index(IndexRole::sounds);
  // One entry in each index for each place of HL.DAT: a count that differs
  // (an entry lost to a rename refused elsewhere, a record written by
  // another program) is mended as a database left open is.
  const int64_t places = data_length_ / kPlaceRecordSize - static_cast<int64_t>(deleted_slots().size());
  if (opening_checks().entry_count && (names != places || sounds != places)) {
    close_indexes_unwritten();
    recovery_.reason = RecoveryReason::entry_count;
    recovery_.rebuild = rebuild_indexes(true, [&](int64_t done, int64_t total) {
      if (progress) progress(RecoveryReason::entry_count, done, total);
    });
    open_index(IndexRole::names);
    open_index(IndexRole::sounds);
  }
  mark_open();
  lock_.end_write();
}

void PlaceDatabase::close_indexes_unwritten() {
  for (auto [open, file] : {std::pair{&names_open_, &names_}, std::pair{&sounds_open_, &sounds_}}) {
    if (!std::exchange(*open, false)) continue;
    nodes_->drop(*file);
    ::close(file->fd);
  }
}

void PlaceDatabase::keep_nodes_for_load() { nodes_->keep_up_to(node_buffer_policies().rebuild.slots); }

void PlaceDatabase::flush() {
  if (names_open_) index_flush(names_);
  if (sounds_open_) index_flush(sounds_);
}

void PlaceDatabase::commit() {
  flush();
  // Only what was written since the last commit: a file the disk already
  // holds whole would cost a flush of the disk all the same.
  std::vector<int> written;
  if (std::exchange(data_unsynced_, false)) written.push_back(data_fd_);
  for (const auto& [open, file] : {std::pair{names_open_, &names_}, std::pair{sounds_open_, &sounds_}})
    if (open && nodes_->take_written(file->fd)) written.push_back(file->fd);
  const int failed = file_sync_all(written);
  if (failed == data_fd_) report_fatal("Sync error", kSectionSyncData, errno);
  if (failed >= 0)
    report_file_fault(kFaultWrite, 0, (failed == names_.fd ? names_ : sounds_).file_name.c_str());
  journal_.end_step();
  // The change is whole on disk: the readers may come in and see it.
  lock_.end_write();
}

// Every step begins here before it writes HL.DAT: the readers are waited
// for and kept out until its commit.
void PlaceDatabase::journal_records(const std::vector<int32_t>& positions) {
  lock_.begin_write();
  journal_.keep_records(data_fd_, data_length_, positions);
}

void PlaceDatabase::journal_links() {
  lock_.begin_write();
  journal_.keep_links(data_length_);
}

void PlaceDatabase::open_index(IndexRole role) {
  const IndexKind kind = kind_of(role);
  index_open(database_path(directory_, kind.file_name).c_str(), index(role), kind.allow_duplicates,
             *nodes_);
  (role == IndexRole::names ? names_open_ : sounds_open_) = true;
}

int64_t PlaceDatabase::check_index(IndexRole role) {
  const IndexCensus census = index_check(index(role));
  // An index of the other kind in this one's place (the sound index copied
  // over the name index) holds keys of the other kind's length alone.
  const bool names = role == IndexRole::names;
  const int64_t own = keys_of(census, names ? kNameKeyLengths : kSoundKeyLengths);
  const int64_t other = keys_of(census, names ? kSoundKeyLengths : kNameKeyLengths);
  if (own == 0 && other > 0) report_file_fault(kFaultRead, 0);
  return census.entries;
}

void PlaceDatabase::create_index(IndexRole role) {
  const IndexKind kind = kind_of(role);
  // Resolved now, so that an old index of any spelling is the one emptied.
  index_create(database_path(directory_, kind.file_name).c_str(), index(role),
               kind.allow_duplicates, *nodes_);
  (role == IndexRole::names ? names_open_ : sounds_open_) = true;
}

void PlaceDatabase::listing_start() {
  listed_.assign(static_cast<std::size_t>(data_length_ / kPlaceRecordSize), false);
  listing_view_ = view_;
  listing_key_.clear();
  listing_again_ = false;
}

void PlaceDatabase::listing_note(int32_t position, const char* key) {
  const auto slot = static_cast<std::size_t>(position / kPlaceRecordSize);
  if (slot >= listed_.size()) listed_.resize(slot + 1, false);
  if (listed_[slot]) report_file_fault(kFaultRead, names_.path[names_.depth].node_position);
  listed_[slot] = true;
  listing_key_ = key;
}

void PlaceDatabase::listing_again_after(const std::string& key) {
  listing_key_ = key;
  listing_again_ = true;
}

bool PlaceDatabase::listing_after(std::string& key) {
  if (listing_view_ == view_ && !listing_again_) return false;
  listing_view_ = view_;
  listing_again_ = false;
  listed_.assign(static_cast<std::size_t>(data_length_ / kPlaceRecordSize), false);
  key = listing_key_;
  return true;
}

OpeningChecks& opening_checks() {
  static OpeningChecks checks;
  return checks;
}

bool database_exists(const std::string& directory) {
  struct stat status;
  return stat(database_path(directory, kDataFileName).c_str(), &status) == 0;
}

std::string open_fault_text(const PlaceDatabase& db) {
  const std::string& where = db.fault_path();
  const std::string reason = std::strerror(db.error_number());
  const std::string database =
      "the database in " + (db.directory().empty() ? std::string("./") : db.directory());
  switch (db.fault()) {
    case OpenFault::none:
      return database + " is open";
    case OpenFault::data_file:
      return where + " cannot be opened: " + reason;
    case OpenFault::not_regular:
      return where + " is not a regular file";
    case OpenFault::read_only:
      return database + " is read-only: " + where + " cannot be written (" + reason + ")";
    case OpenFault::in_use: {
      const LockHolder& holder = db.holder();
      std::string text = database + " is in use by ";
      text += holder.pid > 0 ? "process " + std::to_string(holder.pid) : "another process";
      if (!holder.program.empty()) text += " (" + holder.program + ")";
      return text;
    }
    case OpenFault::lock_failed:
      return database + " cannot be locked: " + where + ": " + reason;
    case OpenFault::unrecovered: {
      const LockHolder& holder = db.holder();
      std::string text = database + " was left half-changed, and ";
      text += holder.pid > 0 ? "process " + std::to_string(holder.pid) : std::string("the program");
      if (!holder.program.empty()) text += " (" + holder.program + ")";
      return text + ", which may change it now, has not yet put it right";
    }
  }
  return {};
}

namespace {

// Removes the temporary files that a zone link save stopped midway left
// (".HLZONES.LNK.XXXXXX"): under the lock, no save is under way.
void discard_link_leftovers(const std::string& directory) {
  const std::string prefix = std::string(".") + kZoneLinkFileName + ".";
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> leftovers;
  while (const dirent* item = readdir(dir))
    if (std::strncmp(item->d_name, prefix.c_str(), prefix.size()) == 0) leftovers.push_back(item->d_name);
  closedir(dir);
  for (const std::string& name : leftovers) ::unlink((directory + name).c_str());
}

// Opens HL.DAT for reading and writing without waiting (a pipe of that name
// would hold the open); -1 and errno when it cannot be.
int open_data(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EISDIR;  // stands for "not a regular file" below
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

PlaceDatabase open_data_file(const std::string& directory, bool may_create, const WriterWait& wait) {
  const std::string path = database_path(directory, kDataFileName);
  DatabaseLock lock;
  int fd = open_data(path, O_RDWR);
  bool made = false;
  if (fd < 0 && errno == ENOENT && may_create) {
    // The lock first, so that two programs never both make a database.
    if (const LockOutcome outcome = lock.take(directory, wait); outcome != LockOutcome::held)
      return PlaceDatabase::refused(directory, outcome, lock);
    fd = open_data(directory + kDataFileName, O_RDWR | O_CREAT | O_EXCL);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open_data(path, O_RDWR);
  }
  if (fd < 0) {
    const int error_number = errno;
    if (error_number == EISDIR) return PlaceDatabase::refused(directory, OpenFault::not_regular, 0, path);
    // A data file that can be read but not written is a read-only database.
    if (refused_for_permission(error_number)) {
      const int readable = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (readable >= 0) {
        ::close(readable);
        return PlaceDatabase::refused(directory, OpenFault::read_only, error_number, path);
      }
    }
    return PlaceDatabase::refused(directory, OpenFault::data_file, error_number, path);
  }
  if (!lock.held()) {
    if (const LockOutcome outcome = lock.take(directory, wait); outcome != LockOutcome::held) {
      ::close(fd);
      return PlaceDatabase::refused(directory, outcome, lock);
    }
  }
  // What a program that did not live to close the database left (it says
  // "open") is put right while the readers wait: the counter stays odd
  // until the indexes are rebuilt (open_indexes, rebuild_indexes), so that
  // a reader never reads the indexes that program left, and puts them
  // right itself should this program end before it has.
  if (lock.left_open()) lock.begin_write();
  // What a stopped compaction left is finished or thrown away before
  // anything is read; a data file replaced then is opened anew.
  if (!made && compaction_finish(directory)) {
    ::close(fd);
    fd = open_data(path, O_RDWR);
    if (fd < 0) return PlaceDatabase::refused(directory, OpenFault::data_file, errno, path);
  }
  // A step that a program did not live to end is taken back.
  const bool rolled_back = journal_roll_back(directory, fd);
  discard_link_leftovers(directory);
  PlaceDatabase db(directory, fd);
  db.lock_ = std::move(lock);
  db.new_ = made;
  db.rolled_back_ = rolled_back;
  return db;
}

PlaceDatabase open_database(const std::string& directory, const RecoveryProgress& progress,
                            const WriterWait& wait) {
  PlaceDatabase db = open_data_file(directory, false, wait);
  if (db.is_open()) db.open_indexes(progress);
  return db;
}

PlaceDatabase open_existing_database(const std::string& directory, const RecoveryProgress& progress) {
  PlaceDatabase db = open_database(directory, progress);
  if (!db.is_open() && db.fault() == OpenFault::data_file &&
      !refused_by_name_or_permission(db.error_number()))
    report_fatal(kUnableToOpen, kSectionOpenData, db.error_number());
  return db;
}

PlaceDatabase create_database(const std::string& directory) {
  DatabaseLock lock;
  if (const LockOutcome outcome = lock.take(directory); outcome != LockOutcome::held) {
    // A directory that cannot take the lock file cannot take the data file.
    if (outcome == LockOutcome::failed || outcome == LockOutcome::read_only)
      report_fatal(kUnableToOpen, kSectionCreateData, lock.error_number());
    return PlaceDatabase::refused(directory, outcome, lock);
  }
  // The canonical name: the caller has seen that no spelling of it exists.
  const int fd =
      open((directory + kDataFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
  if (fd < 0) report_fatal(kUnableToOpen, kSectionCreateData, errno);
  PlaceDatabase db(directory, fd);
  db.lock_ = std::move(lock);
  db.new_ = true;
  db.open_indexes();
  return db;
}

PlaceDatabase open_database_for_rebuild(const std::string& directory, const WriterWait& wait) {
  return open_data_file(directory, false, wait);
}
