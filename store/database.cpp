#include "store/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_file.h"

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

}  // namespace

PlaceDatabase::PlaceDatabase(const std::string& directory, int data_fd)
    : directory_(directory), nodes_(std::make_unique<NodeBuffer>()), data_fd_(data_fd) {}

PlaceDatabase PlaceDatabase::refused(int error_number) {
  PlaceDatabase db;
  db.fault_ = OpenFault::data_file;
  db.error_number_ = error_number;
  return db;
}

PlaceDatabase::PlaceDatabase(PlaceDatabase&& other) noexcept { *this = std::move(other); }

PlaceDatabase& PlaceDatabase::operator=(PlaceDatabase&& other) noexcept {
  if (this == &other) return *this;
  close();
  directory_ = std::move(other.directory_);
  nodes_ = std::move(other.nodes_);
  data_fd_ = std::exchange(other.data_fd_, -1);
  names_ = other.names_;
  sounds_ = other.sounds_;
  names_open_ = std::exchange(other.names_open_, false);
  sounds_open_ = std::exchange(other.sounds_open_, false);
  new_ = other.new_;
  fault_ = other.fault_;
  error_number_ = other.error_number_;
  // The engine may still point at the handles just left behind.
  if (nodes_) nodes_->forget_current();
  return *this;
}

void PlaceDatabase::close() {
  if (data_fd_ < 0) return;
  // Marked closed first: a fault while closing must not close again.
  ::close(std::exchange(data_fd_, -1));
  if (std::exchange(names_open_, false)) index_close(names_);
  if (std::exchange(sounds_open_, false)) index_close(sounds_);
}

void PlaceDatabase::open_indexes() {
  if (new_) {
    create_index(IndexRole::names);
    create_index(IndexRole::sounds);
  } else {
    open_index(IndexRole::names);
    open_index(IndexRole::sounds);
  }
}

void PlaceDatabase::checkpoint() {
  close_index(IndexRole::names);
  close_index(IndexRole::sounds);
  open_index(IndexRole::names);
  open_index(IndexRole::sounds);
}

void PlaceDatabase::open_index(IndexRole role) {
  const IndexKind kind = kind_of(role);
  index_open(database_path(directory_, kind.file_name).c_str(), index(role), kind.allow_duplicates,
             *nodes_);
  (role == IndexRole::names ? names_open_ : sounds_open_) = true;
}

IndexFile& PlaceDatabase::create_index(IndexRole role) {
  const IndexKind kind = kind_of(role);
  // Resolved now, so that an old index of any spelling is the one emptied.
  index_create(database_path(directory_, kind.file_name).c_str(), index(role),
               kind.allow_duplicates, *nodes_);
  (role == IndexRole::names ? names_open_ : sounds_open_) = true;
  return index(role);
}

void PlaceDatabase::close_index(IndexRole role) {
  if (std::exchange(role == IndexRole::names ? names_open_ : sounds_open_, false))
    index_close(index(role));
}

bool database_exists(const std::string& directory) {
  struct stat status;
  return stat(database_path(directory, kDataFileName).c_str(), &status) == 0;
}

PlaceDatabase open_data_file(const std::string& directory, bool may_create) {
  int fd = open(database_path(directory, kDataFileName).c_str(), O_RDWR | O_CLOEXEC);
  bool made = false;
  if (fd < 0 && errno == ENOENT && may_create) {
    fd = open((directory + kDataFileName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
              kNewFileMode);
    made = fd >= 0;
  }
  if (fd < 0) return PlaceDatabase::refused(errno);
  PlaceDatabase db(directory, fd);
  db.new_ = made;
  return db;
}

PlaceDatabase open_database(const std::string& directory) {
  PlaceDatabase db = open_data_file(directory, false);
  if (db.is_open()) db.open_indexes();
  return db;
}

PlaceDatabase open_existing_database(const std::string& directory) {
  PlaceDatabase db = open_database(directory);
  if (!db.is_open()) report_fatal(kUnableToOpen, kSectionOpenData, db.error_number());
  return db;
}

PlaceDatabase create_database(const std::string& directory) {
  // The canonical name: the caller has seen that no spelling of it exists.
  const int fd =
      open((directory + kDataFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
  if (fd < 0) report_fatal(kUnableToOpen, kSectionCreateData, errno);
  PlaceDatabase db(directory, fd);
  db.new_ = true;
  db.open_indexes();
  return db;
}

PlaceDatabase open_database_for_rebuild(const std::string& directory) {
  const int fd = open(database_path(directory, kDataFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PlaceDatabase::refused(errno);
  return PlaceDatabase(directory, fd);
}
