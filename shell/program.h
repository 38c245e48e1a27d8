// The program-wide state of horalis, one instance from start-up to exit:
// the hour format of every clock, the row count to restore at the end, the
// screen save buffer, and (once the data directory is open) the database
// and the one place record buffer the screens share. main() owns it; the
// screens are handed only the parts they use, never the program itself,
// so the way out of the program stays in the shell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "store/database.h"
#include "store/place_record.h"

struct Program {
  int hour_format = 12;  // 12 or 24, flipped by F2 on the menu
  int saved_rows = 0;    // from select_text_mode, for shutdown
  // One page of cells: the menu page kept while the directory dialog and
  // its create prompt are drawn over it.
  std::array<std::uint8_t, screen::kPageBytes> save_buffer{};
  PlaceDatabase db;      // HL.DAT and both indexes, once open
  PlaceRecord record{};  // the record buffer the screens share
};

// Runs horalis on the data directory text (empty: the current directory)
// and returns the exit status.
int run_horalis(Program& program, std::string directory);

// Shows the main menu's two clocks (local and GMT) at the present second.
void show_menu_clocks(int hour_format);

// Ends the program in order: files closed, screen cleared and given back,
// break guard off. Flag 0 exits with status 0; flag 1 returns.
void shutdown(Program& program, int flag);
