// The entry of horalis: the command line, then start-up and the menu.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/program.h"

namespace {

constexpr const char kHelp[] =
    "horalis [directory | /?]\n"
    "\tUse horalis to store and display the time in various places\n"
    "\taround the world.  The horalis data files are loaded automatically\n"
    "\tif they exist in the directory from which you run horalis.  If the\n"
    "\tdata files are not in that directory, you will be prompted for a\n"
    "\tdirectory name.  You may type the directory name after horalis on\n"
    "\tthe command line (example:  horalis ~/timedata  loads the data files\n"
    "\tfrom the directory ~/timedata).  The /? flag may be passed to see\n"
    "\tthis message.\n";

bool asks_for_help(const char* argument) {
  return std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "-h") == 0 ||
         std::strcmp(argument, "--help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Characters only: numbers and times keep the C locale's forms.
  std::setlocale(LC_CTYPE, "");
  if (argc > 2) {
    std::fputs("horalis: invalid number of parameters - use /? for help\n", stdout);
    return 1;
  }
  if (argc == 2 && asks_for_help(argv[1])) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("horalis " HORALIS_VERSION "\n", stdout);
    return 0;
  }
  // Not static: a file fault ends the program through exit, which must not
  // close the database (its index headers stay as they are on disk).
  Program program;
  // Without an argument, HORALIS_DIR names the directory when it is set.
  const char* preset = std::getenv("HORALIS_DIR");
  return run_horalis(program, argc == 2 ? argv[1] : preset != nullptr ? preset : "");
}
