// Start-up, the main menu with its two live clocks, and shutdown.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include <unistd.h>

#include "console/break_guard.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/session.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screens/screens.h"
#include "shell/data_directory.h"
#include "shell/program.h"
#include "store/file_access.h"
#include "store/index_format.h"
#include "store/text_util.h"
#include "timerules/master_clock.h"
#include "timerules/set_clock.h"

namespace {

struct MenuText {
  int row, column, foreground;
  const char* text;
};

constexpr MenuText kMenu[] = {
    {5, 27, kBrightWhite, "1. Add New Place Entry"},
    {6, 27, kBrightWhite, "2. Scan Place Entries"},
    {7, 27, kBrightWhite, "3. Edit Existing Place Entry"},
    {8, 27, kBrightWhite, "4. List Place Entries"},
    {9, 27, kBrightWhite, "5. Print Place Entries"},
    {10, 27, kBrightWhite, "6. Master Clock"},
    {11, 27, kBrightWhite, "7. Set Local Date/Time"},
    {12, 27, kBrightWhite, "8. Quit"},
    {14, 27, kBrightWhite, "Enter your choice:"},
    {16, 27, kLightCyan, "F2=Toggle 12/24 hour time"},
    {23, 25, kYellow, "Current local time: 00:00:00"},
    {24, 25, kYellow, "Current GMT time..: 00:00:00"},
};

constexpr int kChoiceRow = 14, kChoiceColumn = 46;
constexpr int kClockColumn = 45, kLocalRow = 23, kGmtRow = 24;
constexpr const char kChoices[] = "1 2 3 4 5 6 7 8";

const char* menu_clock_format(int hour_format) {
  return hour_format == 12 ? "%I:%M:%S %p" : "%H:%M:%S   ";
}

Program* g_program = nullptr;

// SIGHUP and SIGTERM end the program as choice 8 does, with 128 + signal.
[[noreturn]] void end_on_signal(int signal_number) {
  if (g_program) shutdown(*g_program, 1);
  std::fflush(stdout);
  std::exit(128 + signal_number);
}

// A fatal report closes everything first, as choice 8 does.
void before_fatal_report() {
  if (g_program) shutdown(*g_program, 1);
}

// A file fault leaves the index files as they are (horafix rebuilds them)
// but gives the terminal back, so that the report can be read.
void before_fault_report() {
  restore_video_mode(0);
  break_guard_off();
}

void draw_menu() {
  draw_title(0, "Horalis Version 1.21");
  for (const MenuText& line : kMenu)
    put_text(0, line.foreground, kBlue, line.row, line.column, line.text);
}

void write_choice_cell(const char* text) {
  put_text(0, kLightGrey, kBlack, kChoiceRow, kChoiceColumn, text);
}

void show_clocks(std::time_t now, int hour_format) {
  char text[80];
  std::tm fields{};
  localtime_r(&now, &fields);
  std::strftime(text, sizeof text, menu_clock_format(hour_format), &fields);
  put_text(0, kYellow, kBlue, kLocalRow, kClockColumn, text);
  gmtime_r(&now, &fields);
  std::strftime(text, sizeof text, menu_clock_format(hour_format), &fields);
  put_text(0, kYellow, kBlue, kGmtRow, kClockColumn, text);
}

void open_choice(Program& program, char choice) {
  switch (choice) {
    case '1': add_place(program); break;
    case '2': scan_edit_places(program, 0); break;
    case '3': scan_edit_places(program, 1); break;
    case '4': list_places(program); break;
    case '5': print_places(program); break;
    case '6': master_clock(program); break;
    case '7': set_clock(program); break;
    case '8': shutdown(program, 0); break;
    default: break;
  }
}

void menu_loop(Program& program, std::time_t last_shown) {
  for (;;) {
    set_cursor(1);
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
    set_cursor(0);
    open_choice(program, word[0]);
    write_choice_cell(" ");
    show_page(0);
  }
}

}  // namespace

void shutdown(Program& program, int flag) {
  if (program.files_open) {
    program.files_open = 0;
    close(program.db.data_fd);
    index_close(program.db.names);
    index_close(program.db.sounds);
  }
  clear_page(0, kLightGrey, kBlack);
  set_border_colour(0);
  show_page(0);
  restore_video_mode(program.saved_rows);
  break_guard_off();
  if (flag == 0) {
    std::fflush(stdout);
    std::exit(0);
  }
}

int run_horalis(Program& program, std::string directory) {
  // The one session of the run; every way out ends the program before
  // this function returns, so it lasts as long as the program.
  TerminalSession session(platform::terminal());
  program.saved_rows = select_text_mode();
  if (program.saved_rows == 0) {
    std::fputs("horalis: could not set video mode - must have at least CGA color\n", stdout);
    return 2;
  }
  program.save_buffer = new (std::nothrow) std::uint8_t[screen::kPageBytes]();
  if (program.save_buffer == nullptr) {
    std::fputs("horalis: could not allocate screen buffer (4K) - free some memory and retry\n",
               stdout);
    return 3;
  }
  g_program = &program;
  report_configure(ReportWording::horalis, before_fatal_report, before_fault_report);
  tzset();
  break_guard_on_terminate(end_on_signal);
  break_guard_on();
  show_page(1);
  clear_page(0, kBrightWhite, kBlue);
  clear_page(1, kBrightWhite, kBlack);
  set_cursor(0);
  draw_menu();
  std::time_t last_shown = platform::clock_now();
  write_choice_cell(" ");
  set_border_colour(1);
  open_data_directory(program, directory);
  show_page(0);
  menu_loop(program, last_shown);
  return 0;
}
