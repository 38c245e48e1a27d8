// horadump: writes the places of a Horalis database to standard output as
// CSV, in name order, for a backup as text, version control or a
// spreadsheet; horaload DIRECTORY FILE reads such a file back.
#include <cstdio>
#include <string>

#include "tools/place_csv.h"

namespace {

// Matches the status 2 that the usage text promises for wrong arguments.
constexpr int kUsageError = 2;

constexpr const char kUsage[] =
    "Usage: horadump DIRECTORY\n"
    "       horadump --help | --version\n"
    "\n"
    "Writes every place of the Horalis database in DIRECTORY to standard\n"
    "output as CSV (RFC 4180, UTF-8), in name order: a header line, then one\n"
    "line per place with its name, short name, GMT adjust, whether daylight\n"
    "saving applies (Y or N), the rules of its start and end, its Master\n"
    "Clock screen and the time zone it is linked to (empty when none).\n"
    "horaload DIRECTORY FILE reads such a file into a database.\n"
    "\n"
    "horadump only reads: it dumps a database that horalis or another program\n"
    "is changing, and a change made meanwhile is in the dump whole or not at\n"
    "all. A database that a program left half-changed when it ended is put\n"
    "right first, as horalis would (by the program that changes it now, which\n"
    "horadump then waits for).\n"
    "\n"
    "  -h, --help\n"
    "        Show this text.\n"
    "  --version\n"
    "        Show the name and version.\n"
    "\n"
    "Example:\n"
    "  horadump ~/clocks > clocks.csv\n"
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  // Options are handled in order, so "horadump DIR --help" still shows help. "horadump A B --help"
  // stops at B with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("horadump " HORALIS_VERSION "\n", stdout);
      return 0;
    }
    // A second operand, or anything that looks like an option, is refused. A lone "-" has size 1,
    // so it is taken as a directory.
    if (!directory.empty() || (arg.size() > 1 && arg[0] == '-')) {
      std::fprintf(stderr, "horadump: give one DIRECTORY\nTry 'horadump --help'.\n");
      return kUsageError;
    }
    directory = arg;
  }
  // With no arguments the whole usage text goes to standard error.
  if (directory.empty()) {
    std::fputs(kUsage, stderr);
    return kUsageError;
  }
  // dump_places' status is the exit status: 0 or 1.
  return dump_places(directory);
}
