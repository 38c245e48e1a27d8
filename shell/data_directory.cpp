#include "shell/data_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/drive_check.h"
#include "console/field_editor.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/media.h"
#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_file.h"

namespace {

// The dialog and its create prompt, drawn over the menu on page 0.
constexpr int kPage = 0;
constexpr Frame kDirectoryBox{8, 5, 10, 75, kBrightWhite, kCyan, kDoubleLine, true};
constexpr ScreenText kDirectoryLabel{9, 7, kBrightWhite, kCyan, "Horalis Directory: "};
constexpr FieldPlace kDirectoryField{9, 24, 50, kLightGrey, kBlack};
constexpr Frame kCreateBox{6, 20, 8, 59, kBrightWhite, kRed, kDoubleLine, true};
constexpr ScreenText kCreateQuestion{7, 22, kBrightWhite, kRed,
                                     "Data file does not exist.  Create?"};
constexpr FieldPlace kCreateAnswer{7, 57, 1, kLightGrey, kBlack};
// A refusal, with a beep and a wait for a key.
constexpr MessageLine kRefusal{21, screen::kCentre, kRed, kBlack, kBlue,
                               kMessageBeep | kMessageWait};

constexpr int kFieldSize = kDirectoryField.width + 1;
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

void refuse(const char* text) { show_message(kPage, kRefusal, text); }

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
  fill_chars(field, kDirectoryField.width, ' ');
  field[kDirectoryField.width] = '\0';
  save_page(kPage, program.save_buffer.data());
  show_page(kPage);
  for (;;) {
    draw_frame(kPage, kDirectoryBox);
    draw_text(kPage, kDirectoryLabel);
    const int result = edit_field_at(kPage, kDirectoryField, field, kEscOnlyKeys.text(), kRuleAny);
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
      draw_frame(kPage, kCreateBox);
      draw_text(kPage, kCreateQuestion);
      char answer[2] = {'Y', '\0'};
      if (edit_field_at(kPage, kCreateAnswer, answer, kEscOnlyKeys.text(), kRuleYesNo) ==
          kResultEsc)
        shutdown(program, 0);
      restore_page(kPage, program.save_buffer.data());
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
    restore_page(kPage, program.save_buffer.data());
    return fd;
  }
}

// The index files of the database in working: new and empty with a new
// data file, else the ones beside it (missing or damaged ones end the
// program with a file fault, and nothing on disk is changed).
void open_indexes(PlaceDatabase& db, const std::string& working, int created) {
  if (created) {
    // Old index files, whatever the case of their names, are emptied.
    index_create(database_path(working, kNameIndexFileName).c_str(), db.names, 0, db.nodes);
    index_create(database_path(working, kSoundIndexFileName).c_str(), db.sounds, 1, db.nodes);
  } else {
    index_open(database_path(working, kNameIndexFileName).c_str(), db.names, 0, db.nodes);
    index_open(database_path(working, kSoundIndexFileName).c_str(), db.sounds, 1, db.nodes);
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
