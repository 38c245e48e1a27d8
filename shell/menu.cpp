// Start-up, the main menu with its two live clocks, and shutdown.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "console/break_guard.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/screen.h"
#include "console/session.h"
#include "index/file_access.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screens/master_clock.h"
#include "screens/screens.h"
#include "screens/set_clock.h"
#include "shell/data_directory.h"
#include "shell/database_notice.h"
#include "shell/program.h"
#include "store/text_util.h"

namespace {

// The menu is drawn on page 0 while page 1, blank, is shown; the screens
// it opens draw on page 1.
constexpr int kMenuPage = 0;
constexpr int kStartPage = 1;

constexpr ScreenText kMenu[] = {
    {5, 27, kBrightWhite, kBlue, "1. Add New Place Entry"},
    {6, 27, kBrightWhite, kBlue, "2. Scan Place Entries"},
    {7, 27, kBrightWhite, kBlue, "3. Edit Existing Place Entry"},
    {8, 27, kBrightWhite, kBlue, "4. List Place Entries"},
    {9, 27, kBrightWhite, kBlue, "5. Print Place Entries"},
    {10, 27, kBrightWhite, kBlue, "6. Master Clock"},
    {11, 27, kBrightWhite, kBlue, "7. Set Local Date/Time"},
    {12, 27, kBrightWhite, kBlue, "8. Quit"},
    {14, 27, kBrightWhite, kBlue, "Enter your choice:"},
    {16, 27, kLightCyan, kBlue, "F2=Toggle 12/24 hour time"},
    {23, 25, kYellow, kBlue, "Current local time: 00:00:00"},
    {24, 25, kYellow, kBlue, "Current GMT time..: 00:00:00"},
};

constexpr int kChoiceRow = 14, kChoiceColumn = 46;
// Why this horalis only reads the database, while it does.
constexpr Area kReadOnlyLine{20, 3, 1, 76, kYellow, kBlue};
constexpr std::size_t kReadOnlyWidth = 76;
constexpr int kClockColumn = 45, kLocalRow = 23, kGmtRow = 24;
constexpr const char kChoices[] = "1 2 3 4 5 6 7 8";

const char* menu_clock_format(int hour_format) {
  return hour_format == 12 ? "%I:%M:%S %p" : "%H:%M:%S   ";
}

// The ways out that do not pass the menu, set up once the program runs.
void set_ways_out(Program& program) {
  // A fatal report closes everything first, as choice 8 does. A file fault
  // leaves the index files as they are (horafix rebuilds them) but gives
  // the terminal back, so that the report can be read.
  report_configure(
      ReportWording::horalis, [&program] { shutdown(program, 1); },
      [] {
        restore_video_mode(0);
        break_guard_off();
      });
  // SIGHUP and SIGTERM end the program as choice 8 does, with 128 + signal.
  break_guard_on_terminate([&program](int signal_number) {
    shutdown(program, 1);
    std::fflush(stdout);
    std::exit(128 + signal_number);
  });
}

void draw_menu() {
  draw_title(kMenuPage, "Horalis Version " HORALIS_VERSION);
  draw_texts(kMenuPage, kMenu);
}

void write_choice_cell(const char* text) {
  put_text(kMenuPage, kLightGrey, kBlack, kChoiceRow, kChoiceColumn, text);
}

void show_clocks(std::time_t now, int hour_format) {
  char text[80];
  std::tm fields{};
  localtime_r(&now, &fields);
  std::strftime(text, sizeof text, menu_clock_format(hour_format), &fields);
  put_text(kMenuPage, kYellow, kBlue, kLocalRow, kClockColumn, text);
  gmtime_r(&now, &fields);
  std::strftime(text, sizeof text, menu_clock_format(hour_format), &fields);
  put_text(kMenuPage, kYellow, kBlue, kGmtRow, kClockColumn, text);
}

// The menu's notice of a horalis that only reads its database: the reason,
// while another program changes it; nothing once none does (the next add
// or edit makes this one the writer).
void show_read_only_notice(Program& program) {
  blank(kMenuPage, kReadOnlyLine);
  if (program.db.writable() || !program.db.writer_present()) return;
  const std::string text = read_only_text(program.db);
  put_text(kMenuPage, kReadOnlyLine.foreground, kReadOnlyLine.background, kReadOnlyLine.row, screen::kCentre,
           text.substr(0, kReadOnlyWidth).c_str());
}

// Add and edit change the database: a horalis that only reads it becomes
// its writer first when no other program is (the screen opens anyway, and
// refuses its changes with the reason, when another one still is).
void become_writer_for_changes(Program& program) {
  if (program.db.writable() || !program.db.take_writer(recovery_display())) return;
  show_recovery(program.db);
}

void open_choice(Program& program, char choice) {
  PlaceDatabase& db = program.db;
  PlaceRecord& record = program.record;
  if (choice == '1' || choice == '3') become_writer_for_changes(program);
  switch (choice) {
    case '1': add_place(db, record); break;
    case '2': scan_edit_places(db, record, 0, program.hour_format); break;
    case '3': scan_edit_places(db, record, 1, program.hour_format); break;
    case '4': list_places(db, record, program.hour_format); break;
    case '5': print_places(db, record); break;
    case '6': master_clock(db, record, program.hour_format); break;
    case '7': set_clock(); break;
    case '8': shutdown(program, 0); break;
    default: break;
  }
}

// Shows the menu page with its clocks at the present second, so that no
// frame shows them stale; gives that second.
std::time_t show_menu(Program& program) {
  show_read_only_notice(program);
  const std::time_t now = platform::clock_now();
  show_clocks(now, program.hour_format);
  show_page(kMenuPage);
  return now;
}

void menu_loop(Program& program, std::time_t last_shown) {
  for (;;) {
    set_cursor(kCursorUnderline);
    std::time_t now = platform::clock_now();
    if (now != last_shown) {
      show_clocks(now, program.hour_format);
      last_shown = now;
    }
    move_cursor(kChoiceRow, kChoiceColumn);
    if (!key_wait(platform::clock_ms_to_next_second())) continue;

    int key = key_read();
    if (key == 0) {
      if (key_read() == keys::kF2) program.hour_format = program.hour_format == 12 ? 24 : 12;
      continue;
    }
    if (key > 31 && key != 127) {
      char shown[2] = {static_cast<char>(key), '\0'};
      write_choice_cell(shown);
    }
    move_cursor(kChoiceRow, kChoiceColumn);
    char word[2] = {static_cast<char>(key), '\0'};
    if (!in_word_list(word, kChoices)) continue;
    set_cursor(kCursorHidden);
    open_choice(program, word[0]);
    write_choice_cell(" ");
    last_shown = show_menu(program);
  }
}

}  // namespace

void show_menu_clocks(int hour_format) { show_clocks(platform::clock_now(), hour_format); }

void shutdown(Program& program, int flag) {
  program.db.close();
  clear_page(kMenuPage, kLightGrey, kBlack);
  set_border_colour(kBlack);
  show_page(kMenuPage);
  restore_video_mode(program.saved_rows);
  break_guard_off();
  if (flag == 0) {
    std::fflush(stdout);
    std::exit(0);
  }
}

int run_horalis(Program& program, std::string directory) {
  // The one terminal session of the run. Once the menu runs, every way out
  // ends the program inside this function, so the session outlives every
  // drawing.
  TerminalSession session(platform::terminal());
  program.saved_rows = select_text_mode();
  if (program.saved_rows == 0) {
    std::fprintf(stderr, "horalis: %s.\n", text_mode_refusal().c_str());
    return 2;
  }
  set_ways_out(program);
  tzset();
  break_guard_on();
  show_page(kStartPage);
  clear_page(kMenuPage, kBrightWhite, kBlue);
  clear_page(kStartPage, kBrightWhite, kBlack);
  set_cursor(kCursorHidden);
  draw_menu();
  write_choice_cell(" ");
  set_border_colour(kBlue);
  open_data_directory(program, directory);
  menu_loop(program, show_menu(program));
  return 0;
}
