#include "shell/data_directory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "console/drive_check.h"
#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/media.h"
#include "shell/database_notice.h"
#include "store/database.h"
#include "store/database_path.h"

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
                               kMessageBeep | kMessageWait, 2};

constexpr int kDriveCheckWritable = 1;

constexpr const char kNoDirectory[] = "Please specify an existing directory.";
constexpr const char kCannotCreate[] = "Files cannot be created in that directory.";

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

// The directory the field's text names: the text as typed without the
// blanks after it, a leading "~" standing for the home directory.
std::string typed_directory(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  const char* home = std::getenv("HOME");
  if (home != nullptr && !text.empty() && text[0] == '~' && (text.size() == 1 || text[1] == '/'))
    text.replace(0, 1, home);
  return text;
}

// The database for reading beside the program that changes it, waiting
// (with a notice) while that program puts right what another one left
// half-changed.
PlaceDatabase open_for_reading(const std::string& directory) {
  return open_database_for_reading(directory, recovery_wait_display());
}

// The dialog over the main menu, its field filled with offered. Returns
// the open database, new when the user agreed to create it; leaving the
// dialog ends the program.
PlaceDatabase ask_for_directory(Program& program, const std::string& offered) {
  std::string field = offered;
  // The menu's clocks keep running under the dialog, until it goes.
  const int hour_format = program.hour_format;
  const KeyEachSecond clocks([hour_format] { show_menu_clocks(hour_format); });
  show_menu_clocks(program.hour_format);
  save_page(kPage, program.save_buffer.data());
  show_page(kPage);
  // The menu as it was, its clocks at the present second.
  auto restore_menu = [&program] {
    restore_page(kPage, program.save_buffer.data());
    show_menu_clocks(program.hour_format);
  };
  for (;;) {
    draw_frame(kPage, kDirectoryBox);
    draw_text(kPage, kDirectoryLabel);
    const int result = edit_long_field(kPage, kDirectoryField.foreground, kDirectoryField.background,
                                       kDirectoryField.row, kDirectoryField.column,
                                       kDirectoryField.width, field, kEscOnlyKeys.text());
    if (result == kResultEsc || field.empty() || field[0] == ' ') shutdown(program, 0);
    const std::string directory = typed_directory(field);

    // The directory as given (a file named with a trailing "/" is no
    // directory); the root "/" stays itself.
    if (!is_directory(directory)) {
      refuse(kNoDirectory);
      continue;
    }
    const std::string working = directory_text(directory);

    if (platform::media().removable(working)) {
      char message[kDriveMessageSize];
      if (!check_drive(working.c_str(), kDriveCheckWritable, message)) {
        refuse(message);
        continue;
      }
    }

    if (!database_exists(working)) {
      draw_frame(kPage, kCreateBox);
      draw_text(kPage, kCreateQuestion);
      char answer[2] = {'Y', '\0'};
      if (edit_field_at(kPage, kCreateAnswer, answer, kEscOnlyKeys.text(), kRuleYesNo) ==
          kResultEsc)
        shutdown(program, 0);
      restore_menu();
      if (answer[0] == 'N') continue;
      if (creation_refused(working) != 0) {
        refuse(kCannotCreate);
        continue;
      }
      PlaceDatabase db = create_database(working);
      if (!db.is_open()) refuse_database(program, db);
      return db;
    }
    PlaceDatabase db = open_existing_database(working, recovery_display());
    if (!db.is_open() && db.fault() == OpenFault::in_use) db = open_for_reading(working);
    if (!db.is_open()) refuse_database(program, db);
    restore_menu();
    return db;
  }
}

}  // namespace

int open_data_directory(Program& program, std::string& directory) {
  // The dialog offers the directory given, as it was given.
  const std::string given = directory;
  if (!directory.empty()) directory = directory_text(directory);
  PlaceDatabase db = open_database(directory, recovery_display());
  // Another program changes it: this one reads it beside that one.
  if (!db.is_open() && db.fault() == OpenFault::in_use) db = open_for_reading(directory);
  // Only a directory without a database leads to the dialog.
  if (!db.is_open() && !db.missing()) refuse_database(program, db);
  program.db = db.is_open() ? std::move(db) : ask_for_directory(program, given);
  // Told once the database is the program's, so that a hang-up while the
  // notice waits for its key still closes it in order.
  show_recovery(program.db);
  return 1;
}
