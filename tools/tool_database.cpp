#include "tools/tool_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "store/database.h"
#include "store/database_path.h"

namespace {

// One writer per database: horalis takes no lock yet. When it does, a tool
// takes the same lock here, before anything is read, and refuses a
// database in use with the process that holds it.
bool lock_database(const std::string& /*directory*/, std::string& /*error*/) { return true; }

}  // namespace

bool tool_open_database(ToolDatabase& db, const std::string& directory, bool may_create,
                        bool& created, std::string& error) {
  created = false;
  error.clear();
  db.directory = directory_text(directory);
  struct stat status;
  if (stat(db.directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = directory + " is not a directory";
    return false;
  }
  if (!lock_database(db.directory, error)) return false;

  // HL.DAT first, checked before the indexes are opened.
  const std::string data_path = database_path(db.directory, kDataFileName);
  PlaceDatabase files = open_data_file(db.directory, may_create);
  if (!files.is_open()) {
    const int error_number = files.error_number();
    error = error_number == ENOENT ? "no Horalis database in " + db.directory
                                   : "cannot open " + data_path + ": " + std::strerror(error_number);
    return false;
  }
  created = files.is_new();
  // Places are appended at the end; after a partial record there they
  // would lie off the 91-byte grid.
  if (fstat(files.data_fd(), &status) != 0 || !S_ISREG(status.st_mode))
    error = data_path + " is not a regular file";
  else if (const long partial = static_cast<long>(status.st_size % kPlaceRecordSize); partial != 0)
    error = data_path + " ends in a partial record (its last " + std::to_string(partial) +
            " bytes), after which no place can be added";
  if (!error.empty()) return false;  // files closes HL.DAT
  files.open_indexes();
  db.files = std::move(files);
  db.open = true;
  return true;
}

void tool_checkpoint(ToolDatabase& db) { db.files.checkpoint(); }

void tool_close_database(ToolDatabase& db) {
  if (!db.open) return;
  db.open = false;
  db.files.close();
}

namespace {
volatile std::sig_atomic_t stop_signal_caught = 0;
void catch_stop_signal(int signal_number) { stop_signal_caught = signal_number; }
}  // namespace

void tool_catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = catch_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  // A reader that goes away costs the tool its output, not its work.
  signal(SIGPIPE, SIG_IGN);
}

int tool_stop_signal() { return stop_signal_caught; }

long tool_data_length(const ToolDatabase& db) {
  struct stat status;
  return fstat(db.files.data_fd(), &status) == 0 ? static_cast<long>(status.st_size) : 0;
}
