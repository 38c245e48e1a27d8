#include "shell/data_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/drive_check.h"
#include "console/field_editor.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/media.h"
#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_format.h"

namespace {

constexpr int kFieldLast = 49;  // the directory field is 50 wide
constexpr int kFieldSize = kFieldLast + 2;
constexpr int kMessageRow = 21;
constexpr int kDriveCheckWritable = 1;
constexpr mode_t kNewFileMode = 0666;

constexpr const char kNoDirectory[] = "Please specify an existing directory.";
constexpr const char kCannotCreate[] = "Files cannot be created in that directory.";
constexpr const char kUnableToOpen[] = "Unable to open data file";
constexpr int kSectionCreateData = 500;
constexpr int kSectionOpenData = 501;

bool exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

bool is_directory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether a new file can be made in working: a probe file is created and
// removed at once, so that a refusal comes before anything of the database
// exists. 0 or the errno of the refusal.
int creation_refused(const std::string& working) {
  std::string probe = working + ".horalis-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

// A refusal on row 21 of the menu page, with a beep and a wait for a key.
void refuse(const char* text) {
  char message[80];
  std::snprintf(message, sizeof message, "%s", text);
  message_box(0, kRed, kBlack, kMessageRow, screen::kCentre, message, kBlue,
              kMessageBeep | kMessageWait);
}

// The directory typed into the field: the text before its first space.
std::string typed_directory(const char* field) {
  const char* space = std::strchr(field, ' ');
  return std::string(field, space != nullptr ? static_cast<size_t>(space - field)
                                             : std::strlen(field));
}

// The dialog over the main menu. Returns the open data file and sets
// working and created; leaving it ends the program.
int ask_for_directory(Program& program, std::string& working, int& created) {
  char field[kFieldSize];
  char saved[kFieldSize];
  fill_chars(field, kFieldLast + 1, ' ');
  field[kFieldLast + 1] = '\0';
  save_page(0, program.save_buffer.data());
  show_page(0);
  for (;;) {
    draw_box(0, kBrightWhite, kCyan, 8, 5, 10, 75, 2, 1);
    put_text(0, kBrightWhite, kCyan, 9, 7, "Horalis Directory: ");
    const int result =
        edit_field(0, kLightGrey, kBlack, 9, 24, field, kFieldLast, kEscOnlyKeys.text(), kRuleAny);
    if (result == kResultEsc || field[0] == ' ') shutdown(program, 0);
    std::memcpy(saved, field, sizeof saved);
    const std::string directory = typed_directory(field);

    // The directory as given (a file named with a trailing "/" is no
    // directory); the root "/" stays itself.
    if (!is_directory(directory)) {
      refuse(kNoDirectory);
      std::memcpy(field, saved, sizeof field);
      continue;
    }
    working = directory_text(directory);

    if (platform::media().removable(working)) {
      char message[kDriveMessageSize];
      if (!check_drive(working.c_str(), kDriveCheckWritable, message)) {
        refuse(message);
        std::memcpy(field, saved, sizeof field);
        continue;
      }
    }

    const std::string data_path = database_path(working, kDataFileName);
    if (!exists(data_path)) {
      draw_box(0, kBrightWhite, kRed, 6, 20, 8, 59, 2, 1);
      put_text(0, kBrightWhite, kRed, 7, 22, "Data file does not exist.  Create?");
      char answer[2] = {'Y', '\0'};
      if (edit_field(0, kLightGrey, kBlack, 7, 57, answer, 0, kEscOnlyKeys.text(), kRuleYesNo) == kResultEsc)
        shutdown(program, 0);
      restore_page(0, program.save_buffer.data());
      if (answer[0] == 'N') {
        std::memcpy(field, saved, sizeof field);
        continue;
      }
      if (creation_refused(working) != 0) {
        refuse(kCannotCreate);
        std::memcpy(field, saved, sizeof field);
        continue;
      }
      const int fd = open((working + kDataFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC,
                          kNewFileMode);
      if (fd < 0) report_fatal(kUnableToOpen, kSectionCreateData, errno);
      created = 1;
      return fd;
    }
    const int fd = open(data_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) report_fatal(kUnableToOpen, kSectionOpenData, errno);
    restore_page(0, program.save_buffer.data());
    return fd;
  }
}

// The index files of the database in working: new and empty with a new
// data file, else the ones beside it (missing or damaged ones end the
// program with a file fault, and nothing on disk is changed).
void open_indexes(PlaceDatabase& db, const std::string& working, int created) {
  if (created) {
    // Old index files, whatever the case of their names, are emptied.
    index_create(database_path(working, kNameIndexFileName).c_str(), db.names, 0);
    index_create(database_path(working, kSoundIndexFileName).c_str(), db.sounds, 1);
  } else {
    index_open(database_path(working, kNameIndexFileName).c_str(), db.names, 0);
    index_open(database_path(working, kSoundIndexFileName).c_str(), db.sounds, 1);
  }
}

}  // namespace

int open_data_directory(Program& program, std::string& directory) {
  if (!directory.empty()) directory = directory_text(directory);
  std::string working = directory;
  int created = 0;
  int fd = open(database_path(working, kDataFileName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ask_for_directory(program, working, created);
  open_indexes(program.db, working, created);
  // The data file comes in last: the database counts as open (and is
  // closed at the end) once all three files are.
  program.db.data_fd = fd;
  return 1;
}
