#include "store/database_compact.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "index/file_access.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/record_reader.h"
#include "store/zone_links.h"

namespace {

constexpr const char* kNewSuffix = ".NEW";
constexpr int kSectionCompactRead = 600;
constexpr int kSectionCompactWrite = 601;
constexpr int kSectionCompactRename = 602;

std::string new_data_path(const std::string& directory) { return directory + kDataFileName + kNewSuffix; }
std::string new_links_name() { return std::string(kZoneLinkFileName) + kNewSuffix; }

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

void sync_or_fail(const std::string& directory) {
  if (const int error_number = sync_directory(directory); error_number != 0)
    report_fatal("Sync error", kSectionSyncDirectory, error_number);
}

void rename_or_fail(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) report_fatal("Rename error", kSectionCompactRename, errno);
}

// Writes bytes to a new file at path with mode, synced; a failure ends the
// program (the file is removed first).
void write_new_file(const std::string& path, const std::string& bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) report_fatal("Write error", kSectionCompactWrite, errno);
  if (!write_whole_at(fd, bytes.data(), bytes.size(), 0)) {
    const int error_number = errno;
    ::close(fd);
    ::unlink(path.c_str());
    report_fatal("Write error", kSectionCompactWrite, error_number);
  }
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
    const int error_number = errno;
    ::close(fd);
    ::unlink(path.c_str());
    report_fatal("Write error", kSectionCompactWrite, error_number);
  }
  ::close(fd);
}

}  // namespace

bool compaction_finish(const std::string& directory) {
  const std::string data_new = new_data_path(directory);
  const std::string links_new = directory + new_links_name();
  if (!exists(links_new)) {
    ::unlink(data_new.c_str());  // made, but the compaction never committed
    return false;
  }
  const bool data_replaced = exists(data_new);
  if (data_replaced) rename_or_fail(data_new, database_path(directory, kDataFileName));
  rename_or_fail(links_new, database_path(directory, kZoneLinkFileName));
  sync_or_fail(directory);
  return data_replaced;
}

CompactOutcome PlaceDatabase::compact(bool rename_duplicates) {
  CompactOutcome outcome;
  const int64_t records = data_length_ / kPlaceRecordSize;
  std::vector<PlaceRecord> all;
  all.reserve(static_cast<std::size_t>(records));
  RecordReader reader(data_fd_, records);
  PlaceRecord read;
  for (int32_t position; reader.next(read, position);) all.push_back(read);
  if (reader.failed()) report_fatal("Read error", kSectionCompactRead, reader.error_number());

  // Refusals first, while nothing has changed.
  if (!rename_duplicates) {
    std::unordered_set<std::string> names;
    for (const PlaceRecord& record : all) {
      if (place_is_deleted(record)) continue;
      if (!names.insert(place_key(record, IndexRole::names, 0, KeyForm::rebuilt).key).second) {
        outcome.same_names = true;
        return outcome;
      }
    }
  }
  ZoneLinks links;
  const bool had_links = exists(database_path(directory_, kZoneLinkFileName));
  if (!links.load(directory_, outcome.fault)) return outcome;

  // From here on the database changes; readers wait until the rebuild
  // that follows has made the indexes match it.
  lock_.begin_write();
  mark_open();
  outcome.tail = set_aside_partial_tail();
  std::string kept;
  kept.reserve(all.size() * kPlaceRecordSize);
  ZoneLinks moved;
  for (int64_t k = 0; k < records; ++k) {
    const PlaceRecord& record = all[static_cast<std::size_t>(k)];
    if (place_is_deleted(record)) {
      ++outcome.removed;
      continue;
    }
    const auto old_position = static_cast<int32_t>(k * kPlaceRecordSize);
    const auto new_position = static_cast<int32_t>(kept.size());
    const std::string_view name(record.name, kPlaceNameWidth);
    if (links.carry(old_position, name, moved, new_position, name)) ++outcome.links_moved;
    kept.append(reinterpret_cast<const char*>(&record), kPlaceRecordSize);
  }
  outcome.kept = records - outcome.removed;
  if (outcome.removed == 0) return outcome;  // nothing to leave out

  struct stat status;
  const mode_t mode = fstat(data_fd_, &status) == 0 ? status.st_mode & 07777 : kNewFileMode;
  write_new_file(new_data_path(directory_), kept, mode);
  sync_or_fail(directory_);
  // The link file made whole under its temporary name is the point of no
  // return: from then on an opening finishes the renames.
  std::string error;
  if (!moved.save(directory_, error, true, new_links_name().c_str())) {
    // The link file first: found alone, an opening would take it for
    // the second half of a finished compaction.
    ::unlink((directory_ + new_links_name()).c_str());
    ::unlink(new_data_path(directory_).c_str());
    outcome.fault = error;
    return outcome;
  }
  compaction_finish(directory_);
  // A database that had no link file and has no links keeps having none.
  if (!had_links && moved.links().empty()) {
    ::unlink(database_path(directory_, kZoneLinkFileName).c_str());
    sync_or_fail(directory_);
  }
  reopen_data_file();
  outcome.compacted = true;
  return outcome;
}

void PlaceDatabase::reopen_data_file() {
  const int fd = ::open(database_path(directory_, kDataFileName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) report_fatal("Unable to open data file", kSectionOpenData, errno);
  ::close(std::exchange(data_fd_, fd));
  struct stat status;
  data_length_ = fstat(data_fd_, &status) == 0 ? status.st_size : 0;
  data_unsynced_ = false;
  free_slots_.clear();
  free_slots_known_ = false;
  deleted_links_dropped_ = false;
  listed_.clear();
}
