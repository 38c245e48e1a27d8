// What start-up tells about the database it opens. One that cannot be
// opened for changes (another program has it, it is read-only, its data
// file cannot be opened) ends the program: the terminal is given back
// first, then the reason goes to standard error and the exit status is 1.
// A rebuild of the indexes at opening (after an unclean shutdown, or for a
// partial record) is shown while it runs, and what it did stays on the
// screen until a key is pressed, before the menu appears.
#pragma once

#include "shell/program.h"
#include "store/database.h"

// The progress display of a rebuild at opening, for open_database.
RecoveryProgress recovery_display();

// When opening rebuilt the indexes of db: what it did, until a key.
void show_recovery(const PlaceDatabase& db);

// Ends the program because db could not be opened.
[[noreturn]] void refuse_database(Program& program, const PlaceDatabase& db);
