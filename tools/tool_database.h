// The database as a command-line tool opens it: HL.DAT, its lock and both
// indexes of one directory, created when the directory has none and the
// tool may make one. A tool that changes the database holds the writer's
// lock as horalis does, so that it never changes a database another
// program changes (it says so and ends, or with --wait waits for that
// program to end); a tool that only reads it (horadump) reads beside the
// writer, each read whole (store/database.h). A tool that changes
// the database writes both indexes after each change (checkpoint), so that
// a tool stopped between two changes leaves every place it added in both
// indexes; one stopped by SIGKILL leaves the database marked open, and the
// next program rebuilds its indexes anyway. Failures of the files
// themselves end the program through the store's reports, as in horalis.
#pragma once

#include <string>

#include "store/database_lock.h"
#include "store/place_record.h"

struct ToolDatabase {
  std::string directory;  // ends in "/"
  PlaceDatabase files;
  bool open = false;
};

// Opens the database in directory. With may_create, a directory without a
// data file gets a new, empty database and created is set. False, with
// error saying why, when the directory does not exist, has no database
// (without may_create), or its database is in use, read-only or cannot be
// opened; nothing is changed then. A database that was not closed in order
// or ends in a partial record has its indexes rebuilt first, as horalis
// does, which is told on standard error.
bool tool_open_database(ToolDatabase& db, const std::string& directory, bool may_create,
                        bool& created, std::string& error);

// With --wait: a database that another program changes is waited for
// rather than refused, and standard error says once for whom the tool
// waits ("horaload: the database in DIR/ is in use by process 1234
// (horalis); waiting for it to end.").
void tool_wait_for_writer(bool wait);
// The wait of tool_wait_for_writer, for a tool that opens the database
// through the store itself (horafix); empty without --wait.
WriterWait tool_writer_wait(const std::string& directory);

// The database of directory for reading beside its writer (horadump). A
// database that a program left half-changed is waited for while the
// writer that holds it now puts it right (standard error says so once),
// or put right by this tool when there is none, which is told as for
// tool_open_database. False, with error saying why, as tool_open_database.
bool tool_open_for_reading(ToolDatabase& db, const std::string& directory, std::string& error);

// Both index headers and every changed node written; the indexes stay open.
void tool_checkpoint(ToolDatabase& db);

// Closes the three files (the index headers reach the disk); nothing when
// the database is not open.
void tool_close_database(ToolDatabase& db);

// The length of HL.DAT in bytes.
long tool_data_length(const ToolDatabase& db);

// SIGINT, SIGTERM and SIGHUP ask the tool to stop: they are noted, and the
// tool stops at its next pause between two changes. SIGPIPE is ignored.
void tool_catch_stop_signals();

// The stop signal caught, or 0.
int tool_stop_signal();
