/*
 * Keeps HL.JNL. RollbackJournal saves the records and the zone link file before a step changes
 * them, and journal_roll_back puts them back at the next opening. A step is begun by keep_records
 * or keep_links, which call begin and then append. append writes the pending header and the
 * entries at end_ with one sync, and end_step marks the step ended. kept_ and links_kept_ stop
 * anything being kept twice in one step. salt_ changes at every begin, so entries left by an
 * earlier step fail their checks.
 */
#include "store/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "index/file_access.h"
#include "index/index_format.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/zone_links.h"

namespace {

constexpr char kMagic[8] = {'H', 'L', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr int kVersion = 2;
constexpr int kHeaderVersion = 8;
// Header offsets follow the layout in rollback_journal.h; begin leaves bytes 10 and 11 zero.
constexpr int kHeaderDataLength = 12;
constexpr int kHeaderSalt = 20;
constexpr int kHeaderCheck = 24;
constexpr int kJournalHeaderSize = 32;
constexpr int kEntryLength = 1;
constexpr int kEntryPayload = 5;
constexpr int kCheckSize = 8;
constexpr uint8_t kKindRecord = 1;
constexpr uint8_t kKindLinks = 2;
// Rollback puts back only a record entry of exactly this payload length; an entry of another
// length is passed over.
constexpr int kRecordPayload = 4 + kPlaceRecordSize;

void put64(uint8_t* p, uint64_t value) {
  for (int i = 0; i < 8; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

uint64_t get64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// What binds an entry's check to its step: distinct salts give distinct
// values (the factor is odd).
uint64_t salted(uint32_t salt) { return salt * 0x9E3779B97F4A7C15ull; }

// A journal of this size or more is cut back when its step ends, so that
// one large step (a load) does not keep its size for the rest of the run.
constexpr int64_t kKeptJournalSize = 1 << 20;

// Lays out one entry: the kind, the length, the payload, then the check of everything before it
// mixed with the step's salt. A 95-byte record payload makes an entry of 108 bytes.
std::string entry(uint8_t kind, const std::string& payload, uint32_t salt) {
  std::string bytes(kEntryPayload + payload.size() + kCheckSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  p[0] = kind;
  put32(p + kEntryLength, static_cast<int32_t>(payload.size()));
  std::memcpy(p + kEntryPayload, payload.data(), payload.size());
  put64(p + kEntryPayload + payload.size(), check_of(p, kEntryPayload + payload.size()) ^ salted(salt));
  return bytes;
}

std::string link_path(const std::string& directory) {
  return database_path(directory, kZoneLinkFileName);
}

// The whole of the file at path; false with errno when it cannot be read
// (ENOENT: there is none).
bool read_file(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bytes.clear();
  char block[16384];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // close may change errno, so the read's error is saved and put back for the caller.
      const int error_number = errno;
      ::close(fd);
      errno = error_number;
      return false;
    }
    if (count == 0) break;
    bytes.append(block, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return true;
}

[[noreturn]] void roll_back_failed(int error_number) {
  report_fatal("Rollback error", kSectionRollBack, error_number);
}

// Puts the link file back as the journal kept it: replaced whole, or no
// link file at all.
void restore_links(const std::string& directory, const uint8_t* payload, std::size_t length) {
  // An empty payload, or a first byte of 0, means the step began with no link file. The file is
  // then removed, and finding none there already is fine.
  if (length == 0 || payload[0] == 0) {
    if (::unlink(link_path(directory).c_str()) != 0 && errno != ENOENT) roll_back_failed(errno);
    return;
  }
  std::string error;
  if (side_file_replace(directory, kZoneLinkFile, std::vector<uint8_t>(payload + 1, payload + length), error) !=
      SideFileWrite::replaced)
    roll_back_failed(errno);
}

}  // namespace

// FNV-1a 64, using that hash's offset basis and prime, one byte at a time.
uint64_t check_of(const void* bytes, std::size_t length) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= p[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

RollbackJournal::RollbackJournal(RollbackJournal&& other) noexcept { *this = std::move(other); }

RollbackJournal& RollbackJournal::operator=(RollbackJournal&& other) noexcept {
  if (this == &other) return *this;
  close_file();
  directory_ = std::move(other.directory_);
  fd_ = std::exchange(other.fd_, -1);
  in_step_ = std::exchange(other.in_step_, false);
  links_kept_ = std::exchange(other.links_kept_, false);
  end_ = std::exchange(other.end_, 0);
  kept_ = std::move(other.kept_);
  return *this;
}

void RollbackJournal::begin(int64_t data_length) {
  // A step already begun keeps its header, so only its first call sets HL.DAT's length to go back
  // to.
  if (in_step_) return;
  if (fd_ < 0) {
    const std::string path = directory_ + kJournalFileName;
    // The file is opened only at the first step of a run, and truncated then. Later steps write
    // over it from its start.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0) report_fatal("Journal write error", kSectionJournalWrite, errno);
    // Found after a power cut only if its name is on disk too.
    if (const int error_number = sync_directory(directory_); error_number != 0)
      report_fatal("Journal write error", kSectionJournalWrite, error_number);
  }
  // Any number unlike the last step's will do; the clock and the process
  // make the first of a run unlike a journal another run left.
  if (salt_ == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    salt_ = static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) ^
            static_cast<uint32_t>(getpid()) << 16;
  }
  // Incremented at every step, so each step's salt differs from the last one's.
  ++salt_;
  uint8_t header[kJournalHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  put16(header + kHeaderVersion, kVersion);
  put64(header + kHeaderDataLength, static_cast<uint64_t>(data_length));
  put32(header + kHeaderSalt, static_cast<int32_t>(salt_));
  put64(header + kHeaderCheck, check_of(header, kHeaderCheck));
  // The header is held only in memory here. append writes it together with the step's first
  // entries, so both cost one write and one sync.
  header_.assign(reinterpret_cast<const char*>(header), kJournalHeaderSize);
  end_ = 0;
  kept_.clear();
  links_kept_ = false;
  in_step_ = true;
}

void RollbackJournal::append(const std::string& entries) {
  // While header_ is pending it is written first, at end_ 0. After that, only entries are written,
  // at the end of what the step has written so far.
  const std::string bytes = header_ + entries;
  if (bytes.empty()) return;
  if (!write_whole_at(fd_, bytes.data(), bytes.size(), end_) || fdatasync(fd_) != 0)
    report_fatal("Journal write error", kSectionJournalWrite, errno);
  end_ += static_cast<int64_t>(bytes.size());
  header_.clear();
}

void RollbackJournal::keep_records(int data_fd, int64_t data_length, const std::vector<int32_t>& positions) {
  // Records appended need no keeping: the step's start length takes them
  // back. With nothing to keep, a step is begun only when asked for.
  std::vector<int32_t> wanted;
  // Leaves out negative positions, positions outside HL.DAT's length at the step's start, and
  // positions already kept in this step.
  for (int32_t position : positions)
    if (position >= 0 && position + int64_t{kPlaceRecordSize} <= data_length && kept_.count(position) == 0)
      wanted.push_back(position);
  // When positions are given but all are left out, no step is begun. An empty list begins a step
  // and writes just its header.
  if (wanted.empty() && !positions.empty()) return;
  begin(data_length);
  std::string entries;
  for (int32_t position : wanted) {
    // wanted may name a position twice, and the second copy is skipped here because kept_ already
    // holds it.
    if (!kept_.insert(position).second) continue;
    std::string payload(kRecordPayload, '\0');
    auto* p = reinterpret_cast<uint8_t*>(payload.data());
    put32(p, position);
    // The record is read as it is now, before the step writes it. A short read ends the program
    // before anything has been changed.
    if (read_whole_at(data_fd, p + 4, kPlaceRecordSize, position) != kPlaceRecordSize)
      report_fatal("Journal write error", kSectionJournalWrite, errno);
    entries += entry(kKindRecord, payload, salt_);
  }
  append(entries);
}

void RollbackJournal::keep_links(int64_t data_length) {
  begin(data_length);
  if (links_kept_) return;
  std::string bytes;
  std::string payload(1, '\0');
  // A link file that does not exist is kept as absence, with payload byte 0. Any other read
  // failure is fatal.
  if (read_file(link_path(directory_), bytes))
    payload = std::string(1, '\1') + bytes;
  else if (errno != ENOENT)
    report_fatal("Journal write error", kSectionJournalWrite, errno);
  append(entry(kKindLinks, payload, salt_));
  links_kept_ = true;
}

void RollbackJournal::end_step() {
  if (!in_step_) return;
  // A header never written began nothing on disk.
  if (header_.empty()) {
    constexpr uint8_t kNoMagic[sizeof kMagic] = {};
    // A journal of 1 MiB or more is cut to nothing. A smaller one has only its magic zeroed, so it
    // keeps its size for the next step.
    const bool ended = end_ >= kKeptJournalSize ? ftruncate(fd_, 0) == 0
                                                : write_whole_at(fd_, kNoMagic, sizeof kNoMagic, 0);
    if (!ended || fdatasync(fd_) != 0) report_fatal("Journal write error", kSectionJournalWrite, errno);
  }
  header_.clear();
  in_step_ = false;
  end_ = 0;
  kept_.clear();
  links_kept_ = false;
}

void RollbackJournal::close_file() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  // A step left unfinished stays for the next program to put back.
  if (!in_step_) ::unlink((directory_ + kJournalFileName).c_str());
}

bool journal_roll_back(const std::string& directory, int data_fd) {
  const std::string path = database_path(directory, kJournalFileName);
  std::string bytes;
  if (!read_file(path, bytes)) {
    if (errno == ENOENT) return false;
    roll_back_failed(errno);
  }
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // A header that is too short, lacks the magic (its step ended) or fails its check is a journal
  // of nothing. Nothing is put back, but the journal is still removed.
  const bool whole_header = bytes.size() >= kJournalHeaderSize && std::memcmp(p, kMagic, sizeof kMagic) == 0 &&
                            get64(p + kHeaderCheck) == check_of(p, kHeaderCheck);
  bool put_back = false;
  if (whole_header) {
    const auto data_length = static_cast<int64_t>(get64(p + kHeaderDataLength));
    const uint64_t salt = salted(static_cast<uint32_t>(get32(p + kHeaderSalt)));
    // Entries are applied in order until one is cut short, fails its check, or the bytes run out.
    for (std::size_t at = kJournalHeaderSize; at + kEntryPayload <= bytes.size();) {
      const auto length = static_cast<uint32_t>(get32(p + at + kEntryLength));
      if (length > bytes.size() - at - kEntryPayload ||
          bytes.size() - at - kEntryPayload - length < kCheckSize)
        break;
      const uint8_t* payload = p + at + kEntryPayload;
      // The salt is the header's, so entries left over from an earlier, longer step fail here and
      // end the loop.
      if (get64(payload + length) != (check_of(p + at, kEntryPayload + length) ^ salt)) break;
      if (p[at] == kKindRecord && length == kRecordPayload) {
        if (!write_whole_at(data_fd, payload + 4, kPlaceRecordSize, get32(payload))) roll_back_failed(errno);
      } else if (p[at] == kKindLinks) {
        restore_links(directory, payload, length);
      }
      at += kEntryPayload + length + kCheckSize;
    }
    struct stat status;
    if (fstat(data_fd, &status) != 0) roll_back_failed(errno);
    // HL.DAT is cut back to its length at the step's start, dropping the records the step
    // appended. A file that is no longer than that is left as it is.
    if (status.st_size > data_length && ftruncate(data_fd, data_length) != 0) roll_back_failed(errno);
    if (fdatasync(data_fd) != 0) roll_back_failed(errno);
    put_back = true;
  }
  // The journal is removed in every case that reaches here, and the directory is synced so that
  // the removal survives a power cut.
  if (::unlink(path.c_str()) != 0) roll_back_failed(errno);
  if (const int error_number = sync_directory(directory); error_number != 0) roll_back_failed(error_number);
  return put_back;
}
