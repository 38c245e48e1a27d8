// horaload: adds places to a Horalis database from outside the program:
// every zone of the time zone database at once (--zones), the world's
// cities (--cities), or the places of a CSV file such as horadump writes. It works through the store, as
// horalis does, and holds the database's lock in both modes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/city_load.h"
#include "tools/place_csv.h"
#include "tools/tool_database.h"
#include "tools/zone_load.h"

namespace {

constexpr int kUsageError = 2;

constexpr const char kUsage[] =
    "Usage: horaload [--wait] --zones [--update] DIRECTORY\n"
    "       horaload [--wait] --cities [--population N] [--update] DIRECTORY\n"
    "       horaload [--wait] DIRECTORY FILE\n"
    "       horaload --help | --version\n"
    "\n"
    "Adds places to the Horalis database in DIRECTORY.\n"
    "\n"
    "  --zones DIRECTORY\n"
    "        Add a place for every zone of the time zone database's zone1970.tab\n"
    "        whose name is not a place yet: named after the zone's last part\n"
    "        (America/New_York is \"New York\"), with the nearest GMT adjust and\n"
    "        daylight-saving rules a place can hold, on a Master Clock screen of\n"
    "        its region, and linked to its zone so that its clock shows the\n"
    "        zone's exact time. Zones whose name is already a place are listed\n"
    "        and left alone. A directory without a database gets a new one.\n"
    "\n"
    "  --cities [--population N] DIRECTORY\n"
    "        Add a place for every city of at least N people (1000000 when not\n"
    "        given) among GeoNames' cities of libgeonames, and for every zone of\n"
    "        zone1970.tab whose offsets and changes over the next year those\n"
    "        cities do not show, its largest city (or the zone's own name). Each\n"
    "        is linked to its zone and keeps its country, on Master Clock screens\n"
    "        named after its region (\"Europe west\", \"East Asia 2\"); a name\n"
    "        taken gets the city's state (\"Taizhou, Jiangsu\"). Places already\n"
    "        there are listed and left alone; those for which no screen is left\n"
    "        are listed on standard error and not added.\n"
    "\n"
    "  --zones --update DIRECTORY, --cities --update DIRECTORY\n"
    "        Refresh the GMT adjust and daylight-saving rules of the places\n"
    "        linked to a zone from the current time zone database, and list\n"
    "        what changed.\n"
    "\n"
    "  DIRECTORY FILE\n"
    "        Add the places of a CSV file (- for standard input), as horadump\n"
    "        writes it: a header line, then one line per place with its name,\n"
    "        short name, GMT adjust, DST applies (Y or N), DST start, DST end,\n"
    "        Master Clock screen and time zone link (empty for none). A place\n"
    "        whose name is already there is updated in place. Every line is\n"
    "        checked as the place form checks a place before anything is\n"
    "        changed, its zone against the time zone database: each bad line\n"
    "        is reported with its number and reason, and then nothing is\n"
    "        changed. On a linked line, a blank GMT adjust, DST applies or\n"
    "        rule is taken from the zone. A directory without a database\n"
    "        gets a new one.\n"
    "\n"
    "  --wait\n"
    "        While another program changes the database (horalis, say), say so\n"
    "        once and wait for it to end, rather than end at once. Programs that\n"
    "        only read the database see the places once the load is whole.\n"
    "\n"
    "  -h, --help\n"
    "        Show this text.\n"
    "  --version\n"
    "        Show the name and version.\n"
    "\n"
    "Environment:\n"
    "  TZDIR   the time zone database; /usr/share/zoneinfo when unset.\n"
    "\n"
    "Exit status:\n"
    "  0      done\n"
    "  1      failed, and the message says why (a CSV file with a bad line:\n"
    "         nothing was changed); after a fault on a file of the\n"
    "         database the next program to open it takes back the places\n"
    "         the run added or changed, with their links\n"
    "  2      wrong arguments\n"
    "  128+N  stopped by signal N between two places; the places added so\n"
    "         far stay, each in both indexes and linked\n";

// Returns 2, so each caller can return its result straight from main.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "horaload: %s\nTry 'horaload --help'.\n", text.c_str());
  return kUsageError;
}

}  // namespace

// A population as typed: digits alone, at most 4294967295.
bool read_population(const std::string& text, uint32_t& population) {
  // Ten digits at most keeps stoull within range and away from its overflow exception. An empty
  // string is also refused, so stoull never sees text it cannot convert. Leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long value = std::stoull(text);
  // "4294967296" passes the length test but is refused here as above UINT32_MAX.
  if (value > UINT32_MAX) return false;
  population = static_cast<uint32_t>(value);
  return true;
}

int main(int argc, char** argv) {
  // options_end turns every later argument into an operand, even one such as "--zones".
  bool zones = false, cities = false, update = false, population_given = false, options_end = false;
  uint32_t population = kDefaultCityPopulation;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The next argument is taken as the number even if it begins with "-". "--population -5"
    // therefore fails as "'-5' is not a number of people".
    if (!options_end && arg == "--population") {
      if (i + 1 == argc) return usage_error("--population takes a number of people");
      if (!read_population(argv[++i], population))
        return usage_error("'" + std::string(argv[i]) + "' is not a number of people");
      population_given = true;
    } else if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs("horaload " HORALIS_VERSION "\n", stdout);
      return 0;
    } else if (arg == "--zones") {
      zones = true;
    } else if (arg == "--cities") {
      cities = true;
    } else if (arg == "--update") {
      update = true;
    } else if (arg == "--wait") {
      // The wait setting takes effect as soon as it is read, before the mode is known.
      tool_wait_for_writer(true);
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (zones && cities) return usage_error("give --zones or --cities, not both");
  if (update && !zones && !cities) return usage_error("--update goes with --zones or --cities");
  // --population is refused with --update, since an update uses no population.
  if (population_given && (!cities || update)) return usage_error("--population goes with --cities");
  if (zones || cities) {
    const char* mode = zones ? "--zones" : "--cities";
    if (operands.size() != 1) return usage_error(std::string(mode) + " takes one DIRECTORY");
    // Stop signals are caught only once the arguments are known to be right, just before any work
    // on the database.
    tool_catch_stop_signals();
    // --update takes the same path for --zones and --cities.
    if (update) return update_zones(operands[0]);
    return zones ? load_zones(operands[0]) : load_cities(operands[0], population);
  }
  if (operands.size() != 2) {
    // Giving no operand at all shows the full usage on standard error. Any other count gets a
    // one-line message.
    if (operands.empty()) {
      std::fputs(kUsage, stderr);
      return kUsageError;
    }
    return usage_error("give --zones DIRECTORY, --cities DIRECTORY, or DIRECTORY and FILE");
  }
  tool_catch_stop_signals();
  // With neither mode given, the two operands are DIRECTORY and FILE.
  return load_places(operands[0], operands[1]);
}
