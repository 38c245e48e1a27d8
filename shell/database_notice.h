// What start-up tells about the database it opens. One that cannot be
// opened (it is read-only, its data file cannot be opened, the program
// that changes it has not put it right) ends the program: the terminal is
// given back first, then the reason goes to standard error and the exit
// status is 1. One that another program changes is read beside it.
// A rebuild of the indexes at opening (after an unclean shutdown, or for a
// partial record) is shown while it runs, and what it did stays on the
// screen until a key is pressed, before the menu appears.
#pragma once

#include "shell/program.h"
#include "store/database.h"

// The progress display of a rebuild at opening, for open_database.
RecoveryProgress recovery_display();

// The wait of a horalis that opens a database for reading while the
// program that changes it puts right what another one left half-changed:
// a notice that names that program, until it is done or Esc gives up.
WriterWait recovery_wait_display();

// When opening rebuilt the indexes of db: what it did, until a key.
void show_recovery(const PlaceDatabase& db);

// Ends the program because db could not be opened.
[[noreturn]] void refuse_database(Program& program, const PlaceDatabase& db);
