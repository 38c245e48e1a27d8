/*
 * Runs a database writer in a forked child and drives it over two pipes: command lines go down
 * one, and each command is answered by a single 'y' or 'n' byte on the other. The child's first
 * byte tells whether the database opened, and the constructor stores it as holding_. Parent
 * methods build tab-separated lines and ask sends them one at a time, waiting for each answer
 * before the next. Closing the command pipe makes the child close the database and exit, which the
 * destructor relies on before it waits.
 */
#include "support/writer_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "index/index_search.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/text_util.h"

namespace e2e {
namespace {

// Bounds every wait for an answer, including the first one from open.
constexpr int kAnswerMs = 30000;

// Commands, one a line, fields apart by tabs: "add", then name, GMT and
// screen for each place; "remove" and a name; "gmt", a name and a GMT;
// "begin" and one place; "commit"; "crash"; "close".
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Looks the name up in the names index; only exactly one hit counts as found. The record is then
// read from its data position, so every field is filled.
bool find_place(PlaceDatabase& db, const std::string& name, PlaceRecord& record, int32_t& position) {
  record = make_record({name});
  IndexEntry entry = place_key(record, IndexRole::names, 0);
  if (index_find(entry, db.names()) != 1) return false;
  position = entry.data_position;
  place_read_at(db, record, position, "Read error", 999);
  return true;
}

// Takes fields in groups of three from first; an incomplete last group is ignored.
// "add\tA\t0\tX\tB\t1\tY" stores two places. The first failed store returns false, and places
// stored before it stay.
bool store_new(PlaceDatabase& db, const std::vector<std::string>& fields, std::size_t first) {
  for (std::size_t i = first; i + 2 < fields.size(); i += 3) {
    PlaceRecord record = make_record({fields[i], "", fields[i + 1], 'N', "", "", fields[i + 2][0]});
    place_add_position(db);
    if (place_store(db, record, 1) != 0) return false;
  }
  return true;
}

// Runs the commands of in on the database and answers each on out: 'y'
// done, 'n' refused.
[[noreturn]] void serve(const std::string& directory, int in, int out) {
  PlaceDatabase db = open_database(directory_text(directory));
  auto answer = [out](bool done) {
    const char byte = done ? 'y' : 'n';
    if (write(out, &byte, 1) != 1) _exit(2);
  };
  // The first answer reports whether the database opened; a database that did not open ends the
  // child with status 1.
  answer(db.is_open());
  if (!db.is_open()) _exit(1);
  std::string line;
  char byte;
  // Reads one byte at a time until end of file, which comes when the parent closes its end; then
  // the database is closed and the child exits with 0.
  while (read(in, &byte, 1) == 1) {
    if (byte != '\n') {
      line += byte;
      continue;
    }
    const std::vector<std::string> fields = fields_of(line);
    line.clear();
    const std::string& command = fields.at(0);
    // A command not listed below changes nothing and is answered 'y'.
    bool done = true;
    if (command == "add") {
      done = store_new(db, fields, 1);
      db.commit();
    } else if (command == "begin") {
      // Stores without committing, leaving the save open until "commit".
      done = store_new(db, fields, 1);
    } else if (command == "commit") {
      db.commit();
    } else if (command == "remove" || command == "gmt") {
      PlaceRecord record;
      int32_t position;
      done = find_place(db, fields.at(1), record, position);
      if (done && command == "remove") place_delete(db, record, position);
      if (done && command == "gmt") {
        set_padded(record.gmt_adjust, 7, fields.at(2).c_str());
        // The data file is set to the record's position before place_store is called with 0, where
        // new places use 1.
        lseek(db.data_fd(), position, SEEK_SET);
        place_store(db, record, 0);
        db.commit();
      }
    } else if (command == "crash") {
      // Kills itself with no answer and no close.
      kill(getpid(), SIGKILL);
    } else if (command == "close") {
      db.close();
      // Answers only after the close, so a 'y' means the database is already closed.
      answer(true);
      _exit(0);
    }
    answer(done);
  }
  db.close();
  _exit(0);
}

std::string place_fields(const Place& place) {
  return "\t" + place.name + "\t" + (place.gmt.empty() ? "0" : place.gmt) + "\t" + std::string(1, place.screen);
}

}  // namespace

WriterProcess::WriterProcess(const std::string& directory) {
  int commands[2], answers[2];
  // If a pipe fails, pid_ and both descriptors stay -1 and holding_ stays false, so every ask
  // returns false.
  if (pipe(commands) != 0 || pipe(answers) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    ::close(commands[1]);
    ::close(answers[0]);
    // serve never returns, so the child never reaches the parent's code below.
    serve(directory, commands[0], answers[1]);
  }
  ::close(commands[0]);
  ::close(answers[1]);
  to_child_ = commands[1];
  from_child_ = answers[0];
  pollfd answer{from_child_, POLLIN, 0};
  char held = 'n';
  if (poll(&answer, 1, kAnswerMs) == 1 && read(from_child_, &held, 1) == 1) holding_ = held == 'y';
}

WriterProcess::~WriterProcess() {
  // Closing the command pipe first gives the child end of file so it can exit; waiting first would
  // block for good.
  if (to_child_ >= 0) ::close(to_child_);
  if (from_child_ >= 0) ::close(from_child_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool WriterProcess::ask(const std::string& command) {
  // False with no pipe, on a short write, when no answer comes within kAnswerMs, or on an 'n'.
  if (to_child_ < 0) return false;
  const std::string line = command + "\n";
  if (write(to_child_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  pollfd answer{from_child_, POLLIN, 0};
  char done = 'n';
  if (poll(&answer, 1, kAnswerMs) != 1 || read(from_child_, &done, 1) != 1) return false;
  return done == 'y';
}

bool WriterProcess::add(const Place& place) { return ask("add" + place_fields(place)); }

bool WriterProcess::add_all(const std::vector<Place>& places) {
  std::string command = "add";
  for (const Place& place : places) command += place_fields(place);
  return ask(command);
}

bool WriterProcess::remove(const std::string& name) { return ask("remove\t" + name); }

bool WriterProcess::edit_gmt(const std::string& name, const std::string& gmt) {
  return ask("gmt\t" + name + "\t" + gmt);
}

bool WriterProcess::begin_add(const Place& place) { return ask("begin" + place_fields(place)); }

bool WriterProcess::commit() { return ask("commit"); }

void WriterProcess::crash() {
  const std::string line = "crash\n";
  // After the child has died, pid_ is set to -1 so the destructor does not wait again.
  if (to_child_ >= 0 && write(to_child_, line.data(), line.size()) > 0 && pid_ > 0) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

void WriterProcess::close() {
  // The child is only waited for after it answers 'y'.
  if (ask("close") && pid_ > 0) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

}  // namespace e2e
