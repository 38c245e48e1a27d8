// A writer of its own for tests and benchmarks: a process that opens a
// database as its one writer and then does what it is told, one command at
// a time, as a program that changes the database would, so that the test
// (a reader, in its own process) sees its saves from the side.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/place_db.h"

namespace e2e {

class WriterProcess {
 public:
  // Opens the database in directory; holding() tells whether it could.
  explicit WriterProcess(const std::string& directory);
  // Closes the database in order, when the process still runs.
  ~WriterProcess();
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }

  // A place added as the add screen adds it, committed; false when the
  // writer refused it (the name is there) or is gone.
  bool add(const Place& place);
  // Places added one after another, all in one commit.
  bool add_all(const std::vector<Place>& places);
  // The place of this name (as typed) deleted, committed.
  bool remove(const std::string& name);
  // The place of this name given another GMT adjust, committed.
  bool edit_gmt(const std::string& name, const std::string& gmt);
  // A place added and left in the middle of its save: its record is
  // written, nothing is committed, and readers wait. commit() ends it.
  bool begin_add(const Place& place);
  bool commit();
  // Ends at once, as kill -9 would, wherever it is.
  void crash();
  // Closes the database in order and ends.
  void close();

 private:
  bool ask(const std::string& command);

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool holding_ = false;
};

}  // namespace e2e
