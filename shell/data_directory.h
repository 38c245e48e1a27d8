// Opening the database at start-up. The directory text (the command-line
// argument, or empty for the current directory) is tried first; when it
// holds no data file, a dialog over the main menu asks for a directory,
// may create a new, empty database there, and loops until one is open.
// The three file names are matched without regard to letter case; the
// directory is taken exactly as typed. Leaving the dialog ends the program.
// A database that another program changes is opened for reading beside it:
// this horalis is then read-only until it becomes the writer (menu.cpp).
#pragma once

#include <string>

#include "shell/program.h"

// Opens the database into program.db; directory gets its trailing "/"
// appended. Returns 1; every other way out ends the program (shutdown or a
// fatal report).
int open_data_directory(Program& program, std::string& directory);
