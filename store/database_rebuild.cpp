// The rebuild of both indexes of an open database (PlaceDatabase::
// rebuild_indexes, database.h), for horafix and for the recovery at
// opening. The new indexes are built in temporary files beside the old
// ones ("HL.IDX.NEW", "HLSZ.IDX.NEW": the lock keeps out every other
// writer, so fixed names cannot clash), synced, and only then renamed over
// the old ones, so that the old indexes stay as they were until the new
// ones are whole on disk. A new index keeps its nodes in its own buffer
// (the rebuild policy of node_buffer.h) and writes each once, in file
// order, when it is finished. Readers of the database read the old indexes
// until the new ones replace them, and then open the new ones (the lock's
// counter tells them). Report lines carry horafix's sections in both
// programs: 105 and 107 when an old index cannot be replaced, 110 when
// HL.DAT cannot be read.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "index/file_access.h"
#include "index/index_file.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/record_reader.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"

namespace {

constexpr int kSectionReplaceNames = 105;
constexpr int kSectionReplaceSounds = 107;
constexpr int kSectionRead = 110;
constexpr const char* kTemporarySuffix = ".NEW";
// Progress is told once per this many records.
constexpr int64_t kProgressStep = 1024;

// The name field as stored, up to its terminator, without trailing spaces.
std::string shown_name(const PlaceRecord& record) {
  std::string name(record.name, strnlen(record.name, sizeof record.name));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The name of a later place of the same name: " (n)" appended, the name
// cut so that both fit in the field.
std::string numbered_name(const std::string& name, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  std::string base = name.substr(0, kPlaceNameWidth - suffix.size());
  base.erase(base.find_last_not_of(' ') + 1);
  return base + suffix;
}

// Places up to which both indexes are built at once, the sound index on a
// thread of its own beside the name index: their nodes together take about
// 100 bytes a place, 26 MiB there. Past it they are built one after the
// other, so that the memory of one index's nodes is given back before the
// other's are taken.
constexpr int64_t kBothAtOnceRecords = 256 * 1024;

// Whether a buffer of slots nodes keeps every node of an index of records
// places to the end, never writing one: true even for nodes a quarter full
// of the longest entries.
constexpr bool nodes_all_kept(int64_t records, int slots) {
  return records * kEntryBufferSize / (kNodeCapacity / 4) < slots;
}
static_assert(nodes_all_kept(kBothAtOnceRecords, kRebuildNodes.slots));

// One new index, built in its temporary file.
class NewIndex {
 public:
  NewIndex(const std::string& directory, IndexRole role)
      : role_(role),
        path_(directory + (role == IndexRole::names ? kNameIndexFileName : kSoundIndexFileName) +
              kTemporarySuffix) {}
  ~NewIndex() {
    if (syncing_.joinable()) syncing_.join();
    if (sync_fd_ >= 0) ::close(sync_fd_);
    discard();
  }

  IndexFile& start() {
    discard();
    index_create(path_.c_str(), file_, role_ == IndexRole::names ? 0 : 1, nodes_);
    open_ = true;
    return file_;
  }
  IndexFile& file() { return file_; }
  // Everything written and closed, which gives back the memory of its
  // nodes; the sync runs on meanwhile, until synced() waits for it (at
  // once, on one thread only).
  void finish() {
    index_flush(file_);
    sync_fd_ = ::dup(file_.fd);
    if (sync_fd_ < 0) report_file_fault(kFaultWrite, 0, path_.c_str());
    open_ = false;
    index_close(file_);
    auto sync = [this] { sync_error_ = fdatasync(sync_fd_) == 0 ? 0 : errno; };
    if (one_thread_only())
      sync();
    else
      syncing_ = std::thread(sync);
  }
  // Waits until the finished file is on disk.
  void synced() {
    if (syncing_.joinable()) syncing_.join();
    ::close(std::exchange(sync_fd_, -1));
    if (sync_error_ != 0) {
      errno = sync_error_;
      report_file_fault(kFaultWrite, 0, path_.c_str());
    }
  }
  void discard() {
    if (open_) {
      open_ = false;
      // The nodes of a file thrown away must not be taken for those of
      // the next file, which may get the same descriptor.
      nodes_.drop(file_);
      ::close(file_.fd);
    }
    ::unlink(path_.c_str());
  }
  // Renames the finished file to target; old, another spelling of the same
  // index, goes after. The canonical spelling wins when both exist, so the
  // index found by name is whole at every moment.
  void replace(const std::string& target, const std::string& old, int section) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      const int error_number = errno;
      ::unlink(path_.c_str());
      report_fatal(role_ == IndexRole::names ? "Unlink error on hl.idx" : "Unlink error on hlsz.idx",
                   section, error_number);
    }
    if (old != target) ::unlink(old.c_str());
  }

 private:
  IndexRole role_;
  std::string path_;
  NodeBuffer nodes_{node_buffer_policies().rebuild};
  IndexFile file_;
  bool open_ = false;
  int sync_fd_ = -1;
  std::thread syncing_;
  int sync_error_ = 0;
  // A report on the way removes the temporary file, whatever it holds.
  ReportCleanup remove_first_{[this] { ::unlink(path_.c_str()); }};
};

// The sound index, built on a thread of its own while the caller builds
// the name index. The thread reads HL.DAT and nothing else, and writes
// nothing: its nodes stay in the index's buffer, which holds them all, until
// the caller finishes the index. It reports no fault itself (that would end
// the program under the caller's feet): a read that fails stops it, and the
// caller reports it once the thread has ended.
class SoundsBeside {
 public:
  SoundsBeside(NewIndex& index, int data_fd, int64_t records) {
    IndexFile& file = index.start();
    // The thread takes no signal: the program's handlers run on its own.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this, &file, data_fd, records] {
      RecordReader reader(data_fd, records);
      PlaceRecord record;
      int32_t position;
      while (!stop_.load(std::memory_order_relaxed) && reader.next(record, position)) {
        if (!place_is_deleted(record)) {
          IndexEntry entry = place_key(record, IndexRole::sounds, position, KeyForm::rebuilt);
          index_insert(entry, file);
        }
        done_.fetch_add(1, std::memory_order_relaxed);
      }
      if (reader.failed()) read_error_ = reader.error_number();
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~SoundsBeside() { stop(); }

  int64_t done() const { return done_.load(std::memory_order_relaxed); }
  // Waits for the thread; a read that failed on it is reported now.
  void wait() {
    if (!thread_.joinable()) return;
    thread_.join();
    if (read_error_ >= 0) report_fatal("Read error", kSectionRead, read_error_);
  }
  // Stops the thread at its next record and waits for it.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_ = false;
  std::atomic<int64_t> done_ = 0;
  int read_error_ = -1;
  // A report on the caller's thread stops this one first.
  ReportCleanup stop_first_{[this] { stop(); }};
};

}  // namespace

RebuildOutcome PlaceDatabase::rebuild_indexes(bool rename_duplicates, const RebuildProgress& progress) {
  RebuildOutcome outcome;
  const int64_t records = data_length_ / kPlaceRecordSize;
  outcome.records = records;
  const int64_t total = 2 * records;
  int64_t done = 0;
  auto tell = [&] {
    if (progress) progress(done, total);
  };
  tell();

  // Enters every complete record into index; in the name index a name met
  // before is noted in same_names (when given) instead. With beside, the
  // sound index is being built at the same time, and its records count in
  // the progress too.
  auto fill = [&](NewIndex& index, IndexRole role, std::vector<SameName>* same_names,
                  const SoundsBeside* beside) {
    IndexFile& file = index.start();
    RecordReader reader(data_fd_, records);
    PlaceRecord record;
    int32_t position;
    auto tell_record = [&] {
      ++done;
      if (progress && done % kProgressStep == 0)
        progress(beside == nullptr ? done : done + beside->done(), total);
    };
    while (reader.next(record, position)) {
      if (place_is_deleted(record)) {
        // A deleted place stays out; counted once, in the name pass.
        if (same_names != nullptr) --outcome.records;
        tell_record();
        continue;
      }
      IndexEntry entry = place_key(record, role, position, KeyForm::rebuilt);
      if (index_insert(entry, file) == 0 && same_names != nullptr) {
        IndexEntry first = place_key(record, role, position, KeyForm::rebuilt);
        index_find(first, file);
        PlaceRecord first_record;
        if (pread(data_fd_, &first_record, kPlaceRecordSize, first.data_position) != kPlaceRecordSize)
          report_fatal("Read error", kSectionRead, errno);
        same_names->push_back(
            {first.data_position, shown_name(first_record), position, shown_name(record), ""});
      }
      tell_record();
    }
    if (reader.failed()) report_fatal("Read error", kSectionRead, reader.error_number());
  };

  NewIndex names(directory_, IndexRole::names);
  NewIndex sounds(directory_, IndexRole::sounds);
  std::optional<SoundsBeside> beside;
  if (!one_thread_only() && records <= kBothAtOnceRecords &&
      nodes_all_kept(records, node_buffer_policies().rebuild.slots))
    beside.emplace(sounds, data_fd_, records);
  fill(names, IndexRole::names, &outcome.same_names, beside ? &*beside : nullptr);
  if (!outcome.same_names.empty()) {
    // The renaming below changes sound keys: the sound index is built
    // again after it.
    beside.reset();
    if (!rename_duplicates) return outcome;  // nothing changed
  }

  // From here on the database changes: readers wait until the new
  // indexes are in place.
  lock_.begin_write();
  mark_open();
  outcome.tail = set_aside_partial_tail();
  if (!outcome.same_names.empty()) {
    // Each later place of a name gets the first numbered name that no place
    // has; the names given go into the index at once, so that no two later
    // places get the same one.
    ZoneLinks links;
    std::string error;
    const bool links_loaded = links.load(directory_, error);
    // The records renamed and the link file are kept in the journal first.
    std::vector<int32_t> renamed;
    for (const SameName& same : outcome.same_names) renamed.push_back(same.position);
    journal_records(renamed);
    if (links_loaded) journal_links();
    IndexFile& file = names.file();  // every name but the later ones of a kind
    for (SameName& same : outcome.same_names) {
      PlaceRecord record;
      if (pread(data_fd_, &record, kPlaceRecordSize, same.position) != kPlaceRecordSize)
        report_fatal("Read error", kSectionRead, errno);
      const std::string old_field(record.name, kPlaceNameWidth);
      IndexEntry entry;
      for (int n = 2;; ++n) {
        same.new_name = numbered_name(same.name, n);
        set_padded(record.name, kPlaceNameWidth, same.new_name.c_str());
        entry = place_key(record, IndexRole::names, same.position, KeyForm::rebuilt);
        if (index_insert(entry, file) == 1) break;
      }
      set_padded(record.sound_key, kSoundKeyLength, "");
      make_sound_key(record.name, record.sound_key, kSoundKeyLength);
      if (!write_whole_at(data_fd_, &record, kPlaceRecordSize, same.position))
        report_fatal("Write error", kSectionWrite, errno);
      if (links_loaded)
        links.carry(same.position, old_field, links, same.position, std::string_view(record.name, kPlaceNameWidth));
    }
    if (fdatasync(data_fd_) != 0) report_fatal("Sync error", kSectionSyncData, errno);
    if (links_loaded && links.changed() && !links.save(directory_, error))
      report_fatal("Write error", kSectionWrite, errno);
    journal_.end_step();
    // Built again from the records as they are now, as a later rebuild
    // would build it.
    done = 0;
    fill(names, IndexRole::names, nullptr, nullptr);
  }
  // The name index reaches the disk while the sound index is built (or
  // finished being built).
  names.finish();
  if (beside) {
    beside->wait();
    done += beside->done();
  } else {
    fill(sounds, IndexRole::sounds, nullptr, nullptr);
  }
  tell();
  sounds.finish();
  names.synced();
  sounds.synced();

  // The spelling of the old files: a new name index is "HL.IDX", and the
  // sound index keeps the spelling it had unless the name index was there
  // too (an old database copied in lower case gets upper-case names).
  const std::string old_names = database_path(directory_, kNameIndexFileName);
  const std::string old_sounds = database_path(directory_, kSoundIndexFileName);
  const bool names_existed = ::access(old_names.c_str(), F_OK) == 0;
  names.replace(directory_ + kNameIndexFileName, old_names, kSectionReplaceNames);
  sounds.replace(names_existed ? directory_ + kSoundIndexFileName : old_sounds, old_sounds,
                 kSectionReplaceSounds);
  if (const int error_number = sync_directory(directory_); error_number != 0)
    report_fatal("Sync error", kSectionSyncDirectory, error_number);
  outcome.replaced = true;
  lock_.end_write();
  return outcome;
}

void PlaceDatabase::discard_rebuild_leftovers() {
  // Under the lock no rebuild runs but this program's: a temporary index
  // that is there is what a stopped rebuild left.
  for (const char* name : {kNameIndexFileName, kSoundIndexFileName})
    ::unlink((directory_ + name + kTemporarySuffix).c_str());
}

PartialTail PlaceDatabase::set_aside_partial_tail() {
  PartialTail tail;
  const int64_t whole = data_length_ / kPlaceRecordSize * kPlaceRecordSize;
  if (whole == data_length_) return tail;
  tail.position = whole;
  tail.size = data_length_ - whole;
  std::string bytes(static_cast<std::size_t>(tail.size), '\0');
  if (read_whole_at(data_fd_, bytes.data(), bytes.size(), whole) != static_cast<ssize_t>(bytes.size()))
    report_fatal("Read error", kSectionRead, errno);
  // A file of its own, never one that is there already.
  const std::string base = directory_ + kDataFileName + ".partial-" + std::to_string(whole);
  int fd = -1;
  for (int n = 0; fd < 0 && n < 100; ++n) {
    tail.kept_in = n == 0 ? base : base + "-" + std::to_string(n);
    fd = ::open(tail.kept_in.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) report_fatal("Write error", kSectionWrite, errno);
  const bool kept = write_whole_at(fd, bytes.data(), bytes.size(), 0) && fsync(fd) == 0;
  const int error_number = errno;
  ::close(fd);
  if (!kept) {
    ::unlink(tail.kept_in.c_str());
    report_fatal("Write error", kSectionWrite, error_number);
  }
  if (const int synced = sync_directory(directory_); synced != 0)
    report_fatal("Sync error", kSectionSyncDirectory, synced);
  // Only once the bytes are safe elsewhere are they cut from HL.DAT.
  if (ftruncate(data_fd_, whole) != 0 || fdatasync(data_fd_) != 0)
    report_fatal("Write error", kSectionWrite, errno);
  data_length_ = whole;
  return tail;
}
