#include "tools/tool_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "store/database_path.h"
#include "store/file_access.h"
#include "store/index_file.h"

namespace {

constexpr mode_t kNewFileMode = 0666;

// One writer per database: horalis takes no lock yet. When it does, a tool
// takes the same lock here, before anything is read, and refuses a
// database in use with the process that holds it.
bool lock_database(const std::string& /*directory*/, std::string& /*error*/) { return true; }

void open_indexes(ToolDatabase& db, bool create) {
  const std::string names = database_path(db.directory, kNameIndexFileName);
  const std::string sounds = database_path(db.directory, kSoundIndexFileName);
  if (create) {
    index_create(names.c_str(), db.files.names, 0, db.files.nodes);
    index_create(sounds.c_str(), db.files.sounds, 1, db.files.nodes);
  } else {
    index_open(names.c_str(), db.files.names, 0, db.files.nodes);
    index_open(sounds.c_str(), db.files.sounds, 1, db.files.nodes);
  }
}

void close_indexes(ToolDatabase& db) {
  index_close(db.files.names);
  index_close(db.files.sounds);
}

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

  // The store's open call, once it has one, replaces what follows.
  const std::string data_path = database_path(db.directory, kDataFileName);
  int fd = open(data_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && may_create) {
    fd = open((db.directory + kDataFileName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    created = fd >= 0;
  }
  if (fd < 0) {
    error = errno == ENOENT ? "no Horalis database in " + db.directory
                            : "cannot open " + data_path + ": " + std::strerror(errno);
    return false;
  }
  // Places are appended at the end; after a partial record there they
  // would lie off the 91-byte grid.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    error = data_path + " is not a regular file";
  else if (const long partial = static_cast<long>(status.st_size % kPlaceRecordSize); partial != 0)
    error = data_path + " ends in a partial record (its last " + std::to_string(partial) +
            " bytes), after which no place can be added";
  if (!error.empty()) {
    close(fd);
    return false;
  }
  db.files.data_fd = fd;
  open_indexes(db, created);
  db.open = true;
  return true;
}

void tool_checkpoint(ToolDatabase& db) {
  close_indexes(db);
  open_indexes(db, false);
}

void tool_close_database(ToolDatabase& db) {
  if (!db.open) return;
  db.open = false;
  close_indexes(db);
  close(db.files.data_fd);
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
  return fstat(db.files.data_fd, &status) == 0 ? static_cast<long>(status.st_size) : 0;
}
