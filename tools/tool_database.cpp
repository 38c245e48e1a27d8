#include "tools/tool_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "store/database.h"
#include "store/database_path.h"
#include "store/recovery_text.h"

namespace {

// What opening did to the indexes, told on standard error.
void tell_recovery(const PlaceDatabase& files) {
  const RecoveryReport& report = files.recovery();
  if (report.reason == RecoveryReason::none) return;
  std::fflush(stdout);
  for (const std::string& line : recovery_lines(report))
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

bool waiting_wanted = false;

volatile std::sig_atomic_t stop_signal_caught = 0;

// Says once what the tool waits for.
WriterWait say_once(const std::string& text_before_holder, const std::string& text_after_holder) {
  return [said = false, text_before_holder, text_after_holder](const LockHolder& holder) mutable {
    if (stop_signal_caught != 0) return false;
    if (!said) {
      std::string who = holder.pid > 0 ? "process " + std::to_string(holder.pid) : std::string("another process");
      if (!holder.program.empty() && holder.pid > 0) who += " (" + holder.program + ")";
      std::fflush(stdout);
      std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, text_before_holder.c_str(), who.c_str(),
                   text_after_holder.c_str());
      said = true;
    }
    return true;
  };
}

}  // namespace

void tool_wait_for_writer(bool wait) { waiting_wanted = wait; }

WriterWait tool_writer_wait(const std::string& directory) {
  if (!waiting_wanted) return {};
  return say_once("the database in " + directory_text(directory) + " is in use by ", "; waiting for it to end.");
}

namespace {

// Sets db's directory text; false, with error, when it is no directory.
bool take_directory(ToolDatabase& db, const std::string& directory, std::string& error) {
  error.clear();
  db.directory = directory_text(directory);
  struct stat status;
  if (stat(db.directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
  error = directory + " is not a directory";
  return false;
}

// files as db's database, what its opening did told; false, with error,
// when it is not open.
bool take_files(ToolDatabase& db, PlaceDatabase files, std::string& error) {
  if (!files.is_open()) {
    error = files.missing() ? "no Horalis database in " + db.directory : open_fault_text(files);
    return false;
  }
  tell_recovery(files);
  db.files = std::move(files);
  db.open = true;
  return true;
}

}  // namespace

bool tool_open_for_reading(ToolDatabase& db, const std::string& directory, std::string& error) {
  if (!take_directory(db, directory, error)) return false;
  return take_files(db,
                    open_database_for_reading(
                        db.directory, say_once("the database in " + db.directory +
                                                   " was left half-changed; waiting for ",
                                               " to put it right.")),
                    error);
}

bool tool_open_database(ToolDatabase& db, const std::string& directory, bool may_create,
                        bool& created, std::string& error) {
  created = false;
  if (!take_directory(db, directory, error)) return false;
  // HL.DAT and the lock first: nothing is read before this tool is the
  // database's one writer.
  PlaceDatabase files = open_data_file(db.directory, may_create, tool_writer_wait(db.directory));
  if (files.is_open()) {
    created = files.is_new();
    // A partial record at the end is set aside before anything is added,
    // and the indexes rebuilt, as after a program that did not close it.
    files.open_indexes();
  }
  return take_files(db, std::move(files), error);
}

void tool_checkpoint(ToolDatabase& db) { db.files.flush(); }

void tool_close_database(ToolDatabase& db) {
  if (!db.open) return;
  db.open = false;
  db.files.close();
}

namespace {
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
