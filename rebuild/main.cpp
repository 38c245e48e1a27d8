// horafix: throws both index files of a database away and builds them again
// from HL.DAT, the name index in a first pass over the records and the sound
// index in a second. It never changes HL.DAT.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "store/database.h"
#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_update.h"
#include "store/place_record.h"

namespace {

// Section numbers of horafix's report lines.
constexpr int kSectionRewind = 100;
constexpr int kSectionUnlinkNames = 105;
constexpr int kSectionUnlinkSounds = 107;
constexpr int kSectionTell = 108;
constexpr int kSectionRead = 110;
constexpr int kSectionDuplicateName = 200;

// The name index in the first pass, the sound index in the second, each
// with keys in the rebuild's form (a damaged record gives at most a
// 41-character name or an 11-character sound key).
constexpr IndexRole kPasses[] = {IndexRole::names, IndexRole::sounds};

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// One line of standard input without its line end; empty at end of input.
std::string read_line() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool file_exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

[[noreturn]] void data_not_found() {
  say("Data file not found in path specified.");
  std::exit(1);
}

// Reads HL.DAT record by record through a buffer of its own, so that a pass
// costs a read call per 64 KiB rather than a seek and a read per record. The
// position of each record is counted from the position taken at the start.
class RecordReader {
 public:
  explicit RecordReader(int fd) : fd_(fd) {
    const off_t start = lseek(fd_, 0, SEEK_CUR);
    if (start == -1) report_fatal("Tell error", kSectionTell, errno);
    position_ = start;
  }

  // Copies the next whole record and its position; false at the end of the
  // file, where a trailing part shorter than a record is left alone.
  bool next(PlaceRecord& record, off_t& position) {
    if (filled_ - taken_ < kPlaceRecordSize && !at_end_) refill();
    if (filled_ - taken_ < kPlaceRecordSize) return false;
    std::memcpy(&record, buffer_ + taken_, kPlaceRecordSize);
    taken_ += kPlaceRecordSize;
    position = position_;
    position_ += kPlaceRecordSize;
    return true;
  }

 private:
  void refill() {
    std::memmove(buffer_, buffer_ + taken_, filled_ - taken_);
    filled_ -= taken_;
    taken_ = 0;
    while (filled_ < sizeof buffer_) {
      const ssize_t count = read(fd_, buffer_ + filled_, sizeof buffer_ - filled_);
      if (count < 0) report_fatal("Read error", kSectionRead, errno);
      if (count == 0) {
        at_end_ = true;
        return;
      }
      filled_ += static_cast<std::size_t>(count);
    }
  }

  int fd_;
  off_t position_ = 0;
  uint8_t buffer_[64 * 1024 / kPlaceRecordSize * kPlaceRecordSize];
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
  bool at_end_ = false;
};

// Reads every record from the data file's current position to its end and
// enters each into the index of role.
void index_records(int data_fd, IndexFile& file, IndexRole role) {
  RecordReader reader(data_fd);
  PlaceRecord record;
  off_t position;
  while (reader.next(record, position)) {
    IndexEntry entry =
        place_key(record, role, static_cast<int32_t>(position), KeyForm::rebuilt);
    if (index_insert(entry, file) == 0) {
      // The name as the key was cut from it, before upper-casing.
      const std::string name(record.name, strnlen(record.name, sizeof record.name));
      const std::string text = "Failed to index \"names\": " + name + "\n";
      report_fatal(text.c_str(), kSectionDuplicateName, errno);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  report_configure(ReportWording::horafix, nullptr, nullptr);
  std::string directory = "./";
  PlaceDatabase db;
  if (argc == 2) {
    directory = directory_text(argv[1]);
    db = open_database_for_rebuild(directory);
    if (!db.is_open()) data_not_found();
  } else {
    if (argc > 2) {
      say("horafix: too many parameters\n");
      say("usage: horafix [directory]");
    }
    db = open_database_for_rebuild(directory);
    if (!db.is_open()) {
      say("Horalis Data file not in current path.\n");
      say("Enter path for data file: ");
      const std::string typed = read_line();
      if (typed.empty()) return 1;
      directory = directory_text(typed);
      db = open_database_for_rebuild(directory);
      if (!db.is_open()) data_not_found();
    }
  }
  const int data_fd = db.data_fd();
  if (lseek(data_fd, 0, SEEK_SET) == -1) report_fatal("Seek error", kSectionRewind, errno);

  const std::string names_path = database_path(directory, kNameIndexFileName);
  if (file_exists(names_path)) {
    say("One or more index files already exist.  Do you wish to \n");
    say("overwrite them? (Y to continue, any other to to abort): ");
    const std::string answer = read_line();
    if (answer.empty() || (answer[0] != 'Y' && answer[0] != 'y')) return 1;
    if (unlink(names_path.c_str()) != 0)
      report_fatal("Unlink error on hl.idx", kSectionUnlinkNames, errno);
    const std::string sounds_path = database_path(directory, kSoundIndexFileName);
    if (file_exists(sounds_path) && unlink(sounds_path.c_str()) != 0)
      report_fatal("Unlink error on hlsz.idx", kSectionUnlinkSounds, errno);
  }

  for (const IndexRole& pass : kPasses) {
    // Each index file is made only when its pass starts, so that an old
    // sound index of any spelling is the one truncated when the name index
    // did not exist.
    index_records(data_fd, db.create_index(pass), pass);
    if (&pass == &kPasses[0]) {
      db.close_index(pass);
      lseek(data_fd, 0, SEEK_SET);
    } else {
      db.close();
    }
  }
  say("Done.\n");
  return 0;
}
