// horafix: throws both index files of a database away and builds them again
// from HL.DAT, the name index in a first pass over the records and the sound
// index in a second. It never changes HL.DAT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_format.h"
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

// Where each pass takes its key from: the record's bytes from key_offset up
// to the first NUL, with a NUL forced at key_end first (so a damaged record
// gives at most a 41-character name or an 11-character sound key).
struct Pass {
  const char* index_name;
  int allow_duplicates;
  int key_offset;
  int key_end;
};
constexpr Pass kPasses[] = {
    {kNameIndexFileName, 0, 0, 41},
    {kSoundIndexFileName, 1, 52, 63},
};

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

int open_data(const std::string& directory) {
  return open(database_path(directory, kDataFileName).c_str(), O_RDONLY | O_CLOEXEC);
}

[[noreturn]] void data_not_found() {
  say("Data file not found in path specified.");
  std::exit(1);
}

bool at_end_of_file(int fd) {
  struct stat status;
  const off_t here = lseek(fd, 0, SEEK_CUR);
  return here != -1 && fstat(fd, &status) == 0 && here >= status.st_size;
}

// Reads every record from the data file's current position to its end and
// enters each into file with the key of pass.
void index_records(int data_fd, IndexFile& file, const Pass& pass) {
  uint8_t record[kPlaceRecordSize];
  for (;;) {
    const off_t position = lseek(data_fd, 0, SEEK_CUR);
    if (position == -1) report_fatal("Tell error", kSectionTell, errno);
    const ssize_t count = read(data_fd, record, kPlaceRecordSize);
    if (count != kPlaceRecordSize) {
      if (!at_end_of_file(data_fd)) report_fatal("Read error", kSectionRead, errno);
      return;  // a trailing part shorter than a record is not indexed
    }
    record[pass.key_end] = '\0';
    IndexEntry entry{};
    entry.data_position = static_cast<int32_t>(position);
    std::snprintf(entry.key, sizeof entry.key, "%s", reinterpret_cast<char*>(record) + pass.key_offset);
    key_upper(entry.key);
    if (index_insert(entry, file) == 0) {
      const std::string text =
          std::string("Failed to index \"names\": ") + reinterpret_cast<char*>(record) + "\n";
      report_fatal(text.c_str(), kSectionDuplicateName, errno);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  report_configure(ReportWording::horafix, nullptr, nullptr);
  std::string directory = "./";
  int data_fd;
  if (argc == 2) {
    directory = directory_text(argv[1]);
    data_fd = open_data(directory);
    if (data_fd < 0) data_not_found();
  } else {
    if (argc > 2) {
      say("horafix: too many parameters\n");
      say("usage: horafix [directory]");
    }
    data_fd = open_data(directory);
    if (data_fd < 0) {
      say("Horalis Data file not in current path.\n");
      say("Enter path for data file: ");
      const std::string typed = read_line();
      if (typed.empty()) return 1;
      directory = directory_text(typed);
      data_fd = open_data(directory);
      if (data_fd < 0) data_not_found();
    }
  }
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

  for (const Pass& pass : kPasses) {
    IndexFile file;
    // Resolved only now, so that an old sound index of any spelling is the
    // one truncated when the name index did not exist.
    index_create(database_path(directory, pass.index_name).c_str(), file, pass.allow_duplicates);
    index_records(data_fd, file, pass);
    if (&pass == &kPasses[0]) {
      index_close(file);
      lseek(data_fd, 0, SEEK_SET);
    } else {
      close(data_fd);
      index_close(file);
    }
  }
  say("Done.\n");
  return 0;
}
