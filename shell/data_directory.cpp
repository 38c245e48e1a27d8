#include "shell/data_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include "store/database_path.h"
#include "store/index_format.h"

namespace {

// The index files of the database in working: new and empty with a new
// data file, else the ones beside it (missing or damaged ones end the
// program with a file fault, and nothing on disk is changed).
void open_indexes(Program& program, const std::string& working, int created) {
  PlaceDatabase& db = program.db;
  if (created) {
    index_create((working + kNameIndexFileName).c_str(), db.names, 0);
    index_create((working + kSoundIndexFileName).c_str(), db.sounds, 1);
  } else {
    index_open(database_path(working, kNameIndexFileName).c_str(), db.names, 0);
    index_open(database_path(working, kSoundIndexFileName).c_str(), db.sounds, 1);
  }
}

}  // namespace

int open_data_directory(Program& program, std::string& directory) {
  if (!directory.empty()) directory = directory_text(directory);
  const std::string working = directory;
  int created = 0;
  const int fd = open(database_path(working, kDataFileName).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;  // the dialog comes here
  program.db.data_fd = fd;
  open_indexes(program, working, created);
  program.files_open = 1;
  return 1;
}
