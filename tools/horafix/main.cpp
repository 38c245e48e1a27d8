// horafix: builds both index files of a database again from HL.DAT, the
// name index in a first pass over the records and the sound index in a
// second. The new indexes replace the old ones only once they are whole on
// disk (PlaceDatabase::rebuild_indexes), and horafix holds the database's
// lock while it works, so that it never rebuilds a database that horalis
// has open. HL.DAT changes only to set aside a partial record at its end
// and, when asked, to give places of the same name names of their own or
// to leave out the records of deleted places (--compact).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "index/file_access.h"
#include "store/database.h"
#include "store/database_path.h"
#include "store/place_record.h"
#include "store/recovery_text.h"

namespace {

constexpr int kSectionDuplicateName = 200;

constexpr const char kHelp[] =
    "Usage: horafix [--rename-duplicates] [--compact] [--wait] [DIRECTORY]\n"
    "       horafix -h | --help | /? | --version\n"
    "\n"
    "Builds the two index files of the Horalis database in DIRECTORY again\n"
    "from its data file, HL.DAT: after horalis ended on a file fault, when an\n"
    "index file is lost or damaged, or whenever the places found no longer\n"
    "match the places stored. Without DIRECTORY the current directory is\n"
    "used, and when it holds no database horafix asks for one. The new\n"
    "indexes are built beside the old ones and replace them only once they\n"
    "are complete, so a rebuild that fails leaves the old ones as they were.\n"
    "A database that another program changes is left alone (horafix says which\n"
    "and ends), unless --wait is given; programs that only read it (horadump,\n"
    "horalis when it is read-only) see the new indexes once they are in place.\n"
    "\n"
    "  --rename-duplicates\n"
    "        Two places whose names differ only in letter case cannot both be\n"
    "        indexed. Without this option horafix names them and changes\n"
    "        nothing; with it, each later one gets a name of its own (\"Lima\"\n"
    "        becomes \"Lima (2)\"), and the indexes are rebuilt.\n"
    "  --compact\n"
    "        Write HL.DAT anew without the records of deleted places (which\n"
    "        keep their slots until a new place takes them), moving the zone\n"
    "        links with their places, then rebuild both indexes. The new files\n"
    "        replace the old ones only once they are complete.\n"
    "  --wait\n"
    "        While another program changes the database, say so once and wait\n"
    "        for it to end, rather than end at once.\n"
    "  -h, --help, /?\n"
    "        Show this text.\n"
    "  --version\n"
    "        Show the name and version.\n"
    "\n"
    "Examples:\n"
    "  horafix ~/timedata\n"
    "  horafix --rename-duplicates /srv/horalis/world\n"
    "\n"
    "Exit status: 0 when both indexes are rebuilt (\"Done.\"), 1 otherwise.\n";

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// One line of standard input without its line end; empty at end of input.
std::string read_line() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool file_exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool asks_for_help(const std::string& argument) {
  return argument == "-h" || argument == "--help" || argument == "/?";
}

// A database that is there but cannot be rebuilt now: in use, read-only,
// not a regular file.
[[noreturn]] void refuse(const PlaceDatabase& db) {
  std::string text = "horafix: " + open_fault_text(db);
  if (db.fault() == OpenFault::in_use)
    text += "; run horafix again once that program has ended, or with --wait to wait for it";
  say(text + ".\n");
  std::exit(1);
}

bool wait_for_writer = false;

// Says once whom horafix waits for.
WriterWait writer_wait(const std::string& directory) {
  if (!wait_for_writer) return {};
  return [said = false, directory](const LockHolder& holder) mutable {
    if (!said) {
      std::string who = holder.pid > 0 ? "process " + std::to_string(holder.pid) : std::string("another process");
      if (!holder.program.empty() && holder.pid > 0) who += " (" + holder.program + ")";
      say("horafix: the database in " + directory + " is in use by " + who + "; waiting for it to end.\n");
      said = true;
    }
    return true;
  };
}

// Opens the database in directory; missing is set when it holds none.
PlaceDatabase open_for_rebuild(const std::string& directory, bool& missing) {
  PlaceDatabase db = open_database_for_rebuild(directory, writer_wait(directory));
  missing = !db.is_open() && db.missing();
  if (!db.is_open() && !missing) refuse(db);
  return db;
}

[[noreturn]] void data_not_found() {
  say("Data file not found in path specified.\n");
  std::exit(1);
}

// Two places of one name: the report line of the first such place, as the
// rebuild has always given it, then every pair, then the way out.
[[noreturn]] void refuse_same_names(const PlaceDatabase& db, const std::string& directory,
                                    const std::vector<SameName>& same_names) {
  const int error_number = errno;
  PlaceRecord record{};
  std::string name = same_names.front().name;
  if (pread(db.data_fd(), &record, sizeof record, same_names.front().position) ==
      static_cast<ssize_t>(sizeof record))
    name.assign(record.name, strnlen(record.name, sizeof record.name));
  std::printf("Failed to index \"names\": %s\n, section %d, error number %d\n", name.c_str(),
              kSectionDuplicateName, error_number);
  for (const SameName& same : same_names) say(same_name_text(same) + "\n");
  say("The indexes were left as they were. \"horafix --rename-duplicates " + directory +
      "\" gives each later place of a name a name of its own, such as \"" + same_names.front().name +
      " (2)\", and rebuilds them.\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  report_configure(ReportWording::horafix, nullptr, nullptr);
  bool rename_duplicates = false;
  bool compact = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (asks_for_help(argument)) {
      say(kHelp);
      return 0;
    }
    if (argument == "--version") {
      say("horafix " HORALIS_VERSION "\n");
      return 0;
    }
    if (argument == "--rename-duplicates")
      rename_duplicates = true;
    else if (argument == "--compact")
      compact = true;
    else if (argument == "--wait")
      wait_for_writer = true;
    else
      arguments.push_back(argument);
  }

  std::string directory = "./";
  PlaceDatabase db;
  bool missing = false;
  if (arguments.size() == 1) {
    directory = directory_text(arguments[0]);
    db = open_for_rebuild(directory, missing);
    if (missing) data_not_found();
  } else {
    if (arguments.size() > 1) {
      say("horafix: too many parameters\n");
      say("usage: horafix [directory]\n");
    }
    db = open_for_rebuild(directory, missing);
    if (missing) {
      say("Horalis Data file not in current path.\n");
      say("Enter path for data file: ");
      const std::string typed = read_line();
      if (typed.empty()) return 1;
      directory = directory_text(typed);
      db = open_for_rebuild(directory, missing);
      if (missing) data_not_found();
    }
  }

  if (file_exists(database_path(directory, kNameIndexFileName))) {
    say("One or more index files already exist.  Do you wish to \n");
    say("overwrite them? (Y to continue, any other to abort): ");
    const std::string answer = read_line();
    if (answer.empty() || (answer[0] != 'Y' && answer[0] != 'y')) return 1;
  }

  CompactOutcome compacted;
  if (compact) {
    // Places of one name are reported by the rebuild below, which then
    // changes nothing either.
    compacted = db.compact(rename_duplicates);
    if (!compacted.fault.empty()) {
      say("horafix: " + compacted.fault + " Nothing was changed.\n");
      return 1;
    }
  }
  const RebuildOutcome outcome = db.rebuild_indexes(rename_duplicates);
  if (!outcome.replaced) refuse_same_names(db, directory, outcome.same_names);
  for (const PartialTail& tail : {compacted.tail, outcome.tail})
    if (tail.position >= 0) say(partial_tail_text(tail) + "\n");
  if (compact && !compacted.same_names)
    say("Compacted: " + std::to_string(compacted.removed) + " deleted place" +
        (compacted.removed == 1 ? "" : "s") + " left out; " + std::to_string(compacted.kept) +
        " places and " + std::to_string(compacted.links_moved) + " zone links kept.\n");
  for (const SameName& same : outcome.same_names) say(renamed_text(same) + "\n");
  db.close();
  say("Done.\n");
  return 0;
}
