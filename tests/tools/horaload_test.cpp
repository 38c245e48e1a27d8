// horaload end to end: the real program on scratch databases, with the
// system's time zone database or a fixture one (TZDIR) made of copies of
// system zone files under names of the test's own. Records, links, screens
// and both indexes are read back after every run, also after runs stopped
// half-way by a signal or a file that can take no more.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "store/database.h"
#include "store/database_path.h"
#include "store/place_delete.h"
#include "store/screen_names.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "tests/store/store_fixture.h"
#include "tests/time/system_zones.h"
#include "time/gazetteer.h"
#include "time/zone_place.h"
#include "time/zone_table.h"
#include "tools/city_load.h"
#include "tools/zone_load.h"

namespace {

using time_test::system_zones;

using store_test::ScratchDirectory;

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out, err;
};

struct Launch {
  std::vector<std::string> args;
  std::string tzdir;                    // empty: TZDIR unset
  rlim_t file_limit = RLIM_INFINITY;    // largest file the program may write
  int stdout_fd = -1;                   // standard output, else a file
};

std::string read_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

pid_t start(const Launch& launch, const std::string& out_path, const std::string& err_path) {
  const char* program = std::getenv("HORALOAD_BIN");
  EXPECT_NE(program, nullptr) << "HORALOAD_BIN names the program under test";
  const pid_t child = fork();
  if (child != 0) return child;
  const int out = launch.stdout_fd >= 0 ? launch.stdout_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(out, 1);
  dup2(err, 2);
  if (launch.tzdir.empty())
    unsetenv("TZDIR");
  else
    setenv("TZDIR", launch.tzdir.c_str(), 1);
  if (launch.file_limit != RLIM_INFINITY) {
    // A write past the limit then fails with EFBIG instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{launch.file_limit, launch.file_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  _exit(127);
}

int wait_status(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome run(const Launch& launch) {
  ScratchDirectory io;
  const pid_t child = start(launch, io.file("out"), io.file("err"));
  Outcome outcome;
  outcome.status = wait_status(child);
  outcome.out = read_text(io.file("out"));
  outcome.err = read_text(io.file("err"));
  return outcome;
}

char process_state(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Runs horaload with its standard output on a pipe of one page that is not
// read, so that it stops, blocked, after writing the progress line of a
// place (all of whose files are then complete); sends signal_number there,
// then drains the pipe and waits for the end.
Outcome run_stopped(Launch launch, int signal_number) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
  const int capacity = fcntl(pipe_fds[1], F_GETPIPE_SZ);
  launch.stdout_fd = pipe_fds[1];
  ScratchDirectory io;
  const pid_t child = start(launch, "", io.file("err"));
  close(pipe_fds[1]);

  // Blocked: the pipe has no room for another line and the program sleeps,
  // twice in a row with nothing read in between.
  int seen_blocked = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen_blocked < 2 && std::chrono::steady_clock::now() < deadline) {
    int waiting = 0;
    ioctl(pipe_fds[0], FIONREAD, &waiting);
    seen_blocked = waiting > capacity - 120 && process_state(child) == 'S' ? seen_blocked + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen_blocked, 2) << "horaload never blocked on its output";
  kill(child, signal_number);

  Outcome outcome;
  char buffer[4096];
  for (ssize_t count; (count = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) outcome.out.append(buffer, count);
  close(pipe_fds[0]);
  outcome.status = wait_status(child);
  outcome.err = read_text(io.file("err"));
  return outcome;
}

std::string trimmed(const char* field) {
  std::string text = field;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The time fields of a record as one text: "-5 Y MAR2SUN NOVFSUN".
std::string time_fields(const PlaceRecord& record) {
  return trimmed(record.gmt_adjust) + ' ' + record.dst_applies + ' ' + trimmed(record.dst_start) + ' ' +
         trimmed(record.dst_end);
}

struct Loaded {
  std::map<std::string, PlaceRecord> by_name;  // trimmed names
  std::map<std::string, std::string> zone_of;  // place name -> zone of its link
  std::map<char, int> places_on;               // places per screen
};

// Reads the database back: records, links (each must name its record) and
// both indexes, which must hold exactly the records of HL.DAT.
Loaded read_back(const std::string& directory) {
  Loaded loaded;
  EXPECT_EQ(e2e::check_indexes(directory), "");
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  for (std::size_t k = 0; k < records.size(); ++k) {
    loaded.by_name[trimmed(records[k].name)] = records[k];
    ++loaded.places_on[records[k].master_screen[0]];
  }
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(directory, error)) << error;
  for (const ZoneLink& link : links.links()) {
    const std::size_t k = static_cast<std::size_t>(link.record_position / kPlaceRecordSize);
    if (k >= records.size()) continue;  // a slot that holds no place yet
    EXPECT_EQ(link.name_key, zone_link_name_key(std::string_view(records[k].name, 40)));
    loaded.zone_of[trimmed(records[k].name)] = link.zone;
  }
  return loaded;
}

// A time zone database of the test's own: zone files copied from the
// system's under chosen names, and a zone1970.tab listing them.
class ZoneFixture {
 public:
  void zone(const std::string& name, const std::string& system_zone) {
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    std::filesystem::copy_file("/usr/share/zoneinfo/" + system_zone, dir_.file(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void table(const std::vector<ZoneTableEntry>& rows) {
    std::ofstream file(dir_.file("zone1970.tab"));
    file << "#codes\tcoordinates\tTZ\tcomments\n";
    for (const ZoneTableEntry& row : rows) file << row.country << "\t+0000+00000\t" << row.zone << "\n";
  }
  std::string path() const { return dir_.path(); }

 private:
  ScratchDirectory dir_;
};

// ---- The command line -------------------------------------------------------------

TEST(HoraloadCommandLine, HelpUsageAndWrongArguments) {
  const Outcome help = run({{"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: horaload [--wait] --zones [--update] DIRECTORY\n"
                           "       horaload [--wait] --cities [--population N] [--update] DIRECTORY\n"
                           "       horaload [--wait] DIRECTORY FILE\n",
                           0),
            0u)
      << help.out;
  EXPECT_EQ(run({{"-h"}}).out, help.out);

  const Outcome bare = run({{}});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, help.out);

  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--zone", "x"}, "horaload: unknown option '--zone'\nTry 'horaload --help'.\n"},
      {{"--update", "x"}, "horaload: --update goes with --zones or --cities\nTry 'horaload --help'.\n"},
      {{"--zones"}, "horaload: --zones takes one DIRECTORY\nTry 'horaload --help'.\n"},
      {{"--zones", "a", "b"}, "horaload: --zones takes one DIRECTORY\nTry 'horaload --help'.\n"},
      {{"--cities"}, "horaload: --cities takes one DIRECTORY\nTry 'horaload --help'.\n"},
      {{"--zones", "--cities", "x"}, "horaload: give --zones or --cities, not both\nTry 'horaload --help'.\n"},
      {{"--population", "5", "x"}, "horaload: --population goes with --cities\nTry 'horaload --help'.\n"},
      {{"--cities", "--update", "--population", "5", "x"},
       "horaload: --population goes with --cities\nTry 'horaload --help'.\n"},
      {{"--cities", "x", "--population"}, "horaload: --population takes a number of people\nTry 'horaload --help'.\n"},
      {{"--cities", "--population", "-5", "x"}, "horaload: '-5' is not a number of people\nTry 'horaload --help'.\n"},
      {{"--cities", "--population", "1e6", "x"}, "horaload: '1e6' is not a number of people\nTry 'horaload --help'.\n"},
      {{"--cities", "--population", "4294967296", "x"},
       "horaload: '4294967296' is not a number of people\nTry 'horaload --help'.\n"},
      {{"a"}, "horaload: give --zones DIRECTORY, --cities DIRECTORY, or DIRECTORY and FILE\nTry 'horaload --help'.\n"},
  };
  for (const auto& [args, message] : wrong) {
    const Outcome outcome = run({args});
    EXPECT_EQ(outcome.status, 2) << args[0];
    EXPECT_EQ(outcome.err, message);
    EXPECT_EQ(outcome.out, "");
  }
}

// ---- Every zone of the system ---------------------------------------------------------

struct Expected {
  const char* name;
  const char* zone;
  const char* time_fields;
  char screen;
};

// The screens follow the region table: A Europe west, B Europe east, C and
// D Africa west and east, E Middle East, G South Asia, K Australia and New
// Zealand, M North America east, Q South America, R Antarctica.
constexpr Expected kExpected[] = {
    {"New York", "America/New_York", "-5 Y MAR2SUN NOVFSUN", 'M'},
    {"Dublin", "Europe/Dublin", "0 Y MARLSUN OCTLSUN", 'A'},  // winter is standard time
    {"Lord Howe", "Australia/Lord_Howe", "10.5 Y OCTFSUN APRFSUN", 'K'},
    {"Troll", "Antarctica/Troll", "0 Y MARLSUN OCTLSUN", 'R'},
    {"Casablanca", "Africa/Casablanca", "1 N  ", 'C'},
    {"Kathmandu", "Asia/Kathmandu", "5.75 N  ", 'G'},
    {"Chatham", "Pacific/Chatham", "12.75 Y SEPLSUN APRFSUN", 'K'},
    {"St Johns", "America/St_Johns", "-3.5 Y MAR2SUN NOVFSUN", 'M'},
    {"Buenos Aires", "America/Argentina/Buenos_Aires", "-3 N  ", 'Q'},
    {"Jerusalem", "Asia/Jerusalem", "2 Y MAR4FRI OCTLSUN", 'E'},
};

TEST(HoraloadZones, EveryZoneOnAnEmptyDatabase) {
  ScratchDirectory dir;
  const Outcome outcome = run({{"--zones", dir.path()}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::vector<ZoneTableEntry> zones = system_zones();
  EXPECT_NE(outcome.out.find("Created a new database in " + dir.path() + ".\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("Added " + std::to_string(zones.size()) + " places, each linked to its zone"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  A  Europe west "), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("Skipped"), std::string::npos) << outcome.out;

  const Loaded loaded = read_back(dir.path());
  ASSERT_EQ(loaded.by_name.size(), zones.size());
  std::map<char, std::set<std::string>> short_names;
  for (const ZoneTableEntry& entry : zones) {
    const std::string name = zone_place_name(entry.zone);
    ASSERT_TRUE(loaded.by_name.count(name)) << name;
    const PlaceRecord& record = loaded.by_name.at(name);
    EXPECT_EQ(loaded.zone_of.at(name), entry.zone);
    // As the add screen completes a place: sound key too; the short name
    // one that can be read, of its own on its screen.
    const PlaceRecord expected = zone_place_record(name, trimmed(record.short_name),
                                                   zone_place_rules(*TimeZone::load(entry.zone)), record.master_screen[0]);
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << name;
    if (name.size() <= 10) {
      EXPECT_EQ(trimmed(record.short_name), name);
    }
    EXPECT_TRUE(short_names[record.master_screen[0]].insert(trimmed(record.short_name)).second)
        << name << ": short name " << record.short_name << " twice on screen " << record.master_screen[0];
  }
  for (const Expected& e : kExpected) {
    const PlaceRecord& record = loaded.by_name.at(e.name);
    EXPECT_EQ(time_fields(record), e.time_fields) << e.name;
    EXPECT_EQ(record.master_screen[0], e.screen) << e.name;
    EXPECT_EQ(loaded.zone_of.at(e.name), e.zone);
  }
  EXPECT_EQ(e2e::field(loaded.by_name.at("New York").sound_key), "NYRK      ");
  // Each screen named after its region, every region but Other on one.
  ScreenNames names;
  std::string error;
  ASSERT_TRUE(names.load(dir.path(), error)) << error;
  const std::vector<const char*> regions = world_regions();
  for (const auto& [screen, count] : loaded.places_on) {
    EXPECT_LE(count, kPlacesPerScreen) << screen;
    ASSERT_GE(screen_index(screen), 0);
    ASSERT_LT(screen_index(screen), static_cast<int>(regions.size()) - 1);
    EXPECT_EQ(names.name_of(screen), regions[screen_index(screen)]);
  }
}

TEST(HoraloadZones, ASecondRunSkipsEveryZoneAndChangesNothing) {
  ScratchDirectory dir;
  ASSERT_EQ(run({{"--zones", dir.path()}}).status, 0);
  const std::vector<uint8_t> data = store_test::read_file(dir.file("HL.DAT"));
  const std::vector<uint8_t> links = store_test::read_file(dir.file("HLZONES.LNK"));
  const Outcome again = run({{"--zones", dir.path()}});
  EXPECT_EQ(again.status, 0) << again.err;
  const std::size_t zones = system_zones().size();
  EXPECT_NE(again.out.find("Skipped " + std::to_string(zones) + " zones whose name is already a place:\n"),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("\n  New York             America/New_York\n"), std::string::npos);
  EXPECT_EQ(again.out.find("Added"), std::string::npos);
  EXPECT_EQ(store_test::read_file(dir.file("HL.DAT")), data);
  EXPECT_EQ(store_test::read_file(dir.file("HLZONES.LNK")), links);
  read_back(dir.path());
}

TEST(HoraloadZones, PlacesAlreadyThereKeepTheirRecordAndTheirScreens) {
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"london", "", "0", 'N', "", "", 'A'},
                                  {"My Home", "", "3", 'N', "", "", 'B'},
                                  {"Lima", "LIM", "-5", 'N', "", "", 'A'}});
  const std::vector<PlaceRecord> before = e2e::read_records(dir.path());
  const Outcome outcome = run({{"--zones", dir.path()}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Skipped 2 zones whose name is already a place:\n"
                             "  Lima                 America/Lima\n"
                             "  London               Europe/London\n"),
            std::string::npos)
      << outcome.out;
  const std::vector<PlaceRecord> after = e2e::read_records(dir.path());
  ASSERT_EQ(after.size(), before.size() + system_zones().size() - 2);
  EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(PlaceRecord)), 0);
  const Loaded loaded = read_back(dir.path());
  EXPECT_EQ(loaded.zone_of.count("london"), 0u);  // a place of the user's own is not linked
  EXPECT_EQ(loaded.zone_of.count("Lima"), 0u);
  // Screens A and B hold the user's places; the zones start at C.
  EXPECT_EQ(loaded.places_on.at('A'), 2);
  EXPECT_EQ(loaded.places_on.at('B'), 1);
  EXPECT_EQ(loaded.by_name.at("Zurich").master_screen[0], 'C');
  EXPECT_EQ(loaded.by_name.at("Troll").master_screen[0], 'T');
}

// The slots of deleted places are taken first, each zone's link with it;
// a link a stopped delete left in such a slot does not survive.
TEST(HoraloadZones, DeletedPlacesLeaveTheirSlotsToTheFirstZones) {
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"My Home", "", "3", 'N', "", "", 'B'}, {"Gone", "", "1", 'N', "", "", 'A'},
                                  {"Also Gone", "", "2", 'N', "", "", 'A'}});
  e2e::link_places(dir.path(), {{"Gone", "Europe/Zurich"}});
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  {
    PlaceDatabase db = open_database(dir.path());
    place_delete(db, records[2], 2 * kPlaceRecordSize);
  }
  // A delete stopped after its record was marked, before its link went:
  // the database is left open, the link stays.
  const pid_t child = fork();
  if (child == 0) {
    PlaceDatabase db = open_database(dir.path());
    PlaceRecord gone = records[1];
    place_mark_deleted(gone, kPlaceRecordSize);
    _exit(db.is_open() && pwrite(db.data_fd(), &gone, sizeof gone, kPlaceRecordSize) == kPlaceRecordSize ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  const Outcome outcome = run({{"--zones", dir.path()}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<PlaceRecord> after = e2e::read_records(dir.path());
  ASSERT_EQ(after.size(), 1 + system_zones().size());
  const Loaded loaded = read_back(dir.path());  // every record a place, every link its own
  EXPECT_EQ(loaded.by_name.size(), after.size());
  EXPECT_EQ(loaded.zone_of.size(), system_zones().size());
}

// ---- The world's cities ----------------------------------------------------------------
// Relations that hold for any release of GeoNames' data: every zone of
// zone1970.tab covered by a place that keeps its offsets and changes, no
// screen over 57, no name or short name twice, each screen named after the
// region of its places, the cities of the population all there.

// Each place's zone and country, as the link file holds them.
std::map<std::string, std::pair<std::string, std::string>> links_by_name(const std::string& directory) {
  std::map<std::string, std::pair<std::string, std::string>> by_name;
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(directory, error)) << error;
  for (const ZoneLink& link : links.links()) {
    const std::size_t k = static_cast<std::size_t>(link.record_position / kPlaceRecordSize);
    if (k < records.size()) by_name[trimmed(records[k].name)] = {link.zone, link.country};
  }
  return by_name;
}

TEST(HoraloadCities, TheBigCitiesCoverEveryZoneOnNamedScreens) {
  ScratchDirectory dir;
  const Outcome outcome = run({{"--cities", dir.path()}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const Loaded loaded = read_back(dir.path());
  const auto links = links_by_name(dir.path());
  ScreenNames names;
  std::string error;
  ASSERT_TRUE(names.load(dir.path(), error)) << error;

  // Every place linked, with its country; its zone the system's.
  ASSERT_EQ(links.size(), loaded.by_name.size());
  std::set<std::string> zones_taken;
  for (const auto& [name, link] : links) {
    EXPECT_TRUE(TimeZone::load(link.first).has_value()) << name << ": " << link.first;
    EXPECT_EQ(link.second.size(), 2u) << name;
    zones_taken.insert(link.first);
  }
  // Every city of a million people or more is a place of its zone and
  // country; a name that was taken has the state or country after it.
  std::size_t big = 0;
  for (const City& city : Gazetteer::world().cities()) {
    if (city.population < kDefaultCityPopulation) continue;
    ++big;
    const bool found = std::any_of(links.begin(), links.end(), [&](const auto& place) {
      return place.first.compare(0, std::min<std::size_t>(city.name.size(), 40), city.name, 0, 40) == 0 &&
             place.second.second == city.country_code;
    });
    EXPECT_TRUE(found) << city.name;
  }
  EXPECT_GE(loaded.by_name.size(), big);
  EXPECT_NE(outcome.out.find(std::to_string(big) + " cities of 1000000 people or more"), std::string::npos)
      << outcome.out;
  EXPECT_EQ(links.at("Los Angeles").first, "America/Los_Angeles");

  // Every zone of the table covered by a place whose zone keeps its
  // offsets and changes over the months to come.
  const std::time_t now = std::time(nullptr);
  std::vector<TimeZone::Course> courses;
  for (const std::string& zone : zones_taken) courses.push_back(TimeZone::load(zone)->course(now, now + 300 * 86400));
  for (const ZoneTableEntry& entry : system_zones()) {
    const std::optional<TimeZone> zone = TimeZone::load(entry.zone);
    ASSERT_TRUE(zone) << entry.zone;
    EXPECT_NE(std::find(courses.begin(), courses.end(), zone->course(now, now + 300 * 86400)), courses.end())
        << entry.zone << " is covered by no place";
  }

  // Screens of at most 57, each named after the region of all its places,
  // no short name twice on one.
  std::map<char, std::set<std::string>> short_names;
  for (const auto& [name, record] : loaded.by_name) {
    const char screen = record.master_screen[0];
    const auto& link = links.at(name);
    EXPECT_TRUE(screen_name_of_region(names.name_of(screen), world_region(link.second, link.first)))
        << name << " on " << screen << " (" << names.name_of(screen) << ")";
    EXPECT_TRUE(short_names[screen].insert(trimmed(record.short_name)).second) << name;
  }
  for (const auto& [screen, count] : loaded.places_on) EXPECT_LE(count, kPlacesPerScreen) << screen;
}

// A run with the default population after one with a larger one adds
// what a single run would and skips what is there; a second run adds
// nothing; an update finds every rule in place.
TEST(HoraloadCities, PlacesAlreadyThereAreSkippedAndTheRestAdded) {
  ScratchDirectory dir, whole;
  ASSERT_EQ(run({{"--cities", "--population", "5000000", dir.path()}}).status, 0);
  std::set<std::string> first_names, names_of_two, names_of_one;
  for (const auto& [name, record] : read_back(dir.path()).by_name) first_names.insert(name);
  const Outcome rest = run({{"--cities", dir.path()}});
  ASSERT_EQ(rest.status, 0) << rest.err;
  ASSERT_EQ(run({{"--cities", whole.path()}}).status, 0);
  for (const auto& [name, record] : read_back(dir.path()).by_name) names_of_two.insert(name);
  for (const auto& [name, record] : read_back(whole.path()).by_name) names_of_one.insert(name);
  EXPECT_TRUE(std::includes(names_of_two.begin(), names_of_two.end(), names_of_one.begin(), names_of_one.end()));
  std::size_t there_before = 0;
  for (const std::string& name : names_of_one) there_before += first_names.count(name);
  EXPECT_NE(rest.out.find("Skipped " + std::to_string(there_before) + " cities whose name is already a place:\n"),
            std::string::npos)
      << rest.out;
  EXPECT_NE(rest.out.find("Added " + std::to_string(names_of_one.size() - there_before) + " places"), std::string::npos)
      << rest.out;

  const std::vector<uint8_t> data = store_test::read_file(dir.file("HL.DAT"));
  const Outcome again = run({{"--cities", "--population", "2000000", dir.path()}});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("Added"), std::string::npos) << again.out;
  EXPECT_EQ(store_test::read_file(dir.file("HL.DAT")), data);

  const Outcome update = run({{"--cities", "--update", dir.path()}});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_NE(update.out.find("Updated 0 places; " + std::to_string(names_of_two.size()) +
                            " already held their zone's rules.\n"),
            std::string::npos)
      << update.out;
}

// With six screens left, the first regions fill them and the rest of the
// places are listed on standard error; a screen its user named is left
// alone.
TEST(HoraloadCities, PlacesBeyondTheLastScreenAreListedAndNotAdded) {
  ScratchDirectory dir;
  std::vector<e2e::Place> mine;
  for (char screen : std::string("ABCDEFGHIJKLMNOPQRSTUVWXY0123"))
    mine.push_back({std::string("Mine ") + screen, "", "1", 'N', "", "", screen});
  e2e::make_database(dir.path(), mine);
  ScreenNames names;
  ASSERT_TRUE(names.set_name('Z', "Kept for later"));
  std::string error;
  ASSERT_TRUE(names.save(dir.path(), error)) << error;
  const Outcome outcome = run({{"--cities", dir.path()}});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("horaload: every Master Clock screen from A to 9 is taken; these "), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(" cities were not added:\n"), std::string::npos) << outcome.err;
  const Loaded loaded = read_back(dir.path());
  ASSERT_TRUE(names.load(dir.path(), error)) << error;
  EXPECT_EQ(names.name_of('Z'), "Kept for later");
  EXPECT_EQ(loaded.places_on.count('Z'), 0u);
  EXPECT_EQ(names.name_of('4'), "Europe west");
  for (char screen : std::string("45678")) EXPECT_GT(loaded.places_on.count(screen), 0u) << screen;
  for (const auto& [screen, count] : loaded.places_on) EXPECT_LE(count, kPlacesPerScreen) << screen;
  // Every place not added is named on standard error, one a line.
  const std::size_t listed = static_cast<std::size_t>(std::count(outcome.err.begin(), outcome.err.end(), '\n')) - 1;
  const std::size_t offered = choose_city_places(Gazetteer::world(), system_zones(), read_zone_aliases(),
                                                 kDefaultCityPopulation, std::time(nullptr)).size();
  EXPECT_EQ(loaded.by_name.size() - mine.size() + listed, offered);
}

// ---- A fixture zone database ------------------------------------------------------------

TEST(HoraloadUpdate, RefreshesTheRulesOfLinkedPlacesAfterAZoneChangesItsRules) {
  ZoneFixture zones;
  zones.zone("Test/Shifting", "America/New_York");
  zones.zone("Test/Steady", "Asia/Kathmandu");
  zones.zone("Test/Going_Away", "Europe/Paris");
  zones.table({{"US", "Test/Shifting"}, {"NP", "Test/Steady"}, {"FR", "Test/Going_Away"}});
  ScratchDirectory dir;
  const Outcome loaded = run({{"--zones", dir.path()}, zones.path()});
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.out.find("3 zones in " + zones.path() + "zone1970.tab, 3 to add to " + dir.path() + ".\n"),
            std::string::npos)
      << loaded.out;
  EXPECT_EQ(time_fields(read_back(dir.path()).by_name.at("Shifting")), "-5 Y MAR2SUN NOVFSUN");

  // Nothing changed yet.
  Outcome update = run({{"--zones", "--update", dir.path()}, zones.path()});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out, "3 places of " + dir.path() + " are linked to a zone.\n"
                        "Updated 0 places; 3 already held their zone's rules.\n");

  // The zone takes other rules; another leaves the database.
  zones.zone("Test/Shifting", "Europe/Berlin");
  std::filesystem::remove(zones.path() + "Test/Going_Away");
  const std::vector<uint8_t> index_before = store_test::read_file(dir.file("HL.IDX"));
  update = run({{"--update", "--zones", dir.path()}, zones.path()});
  EXPECT_EQ(update.status, 1);
  EXPECT_EQ(update.out, "3 places of " + dir.path() + " are linked to a zone.\n"
                        "  Shifting (Test/Shifting): GMT -5, daylight saving MAR2SUN to NOVFSUN; "
                        "now GMT 1, daylight saving MARLSUN to OCTLSUN\n"
                        "Updated 1 place; 1 already held their zone's rules.\n");
  EXPECT_EQ(update.err, "horaload: these places kept their rules: their zone is not in the time zone database:\n"
                        "  Going Away (Test/Going_Away)\n");
  const Loaded after = read_back(dir.path());
  EXPECT_EQ(time_fields(after.by_name.at("Shifting")), "1 Y MARLSUN OCTLSUN");
  EXPECT_EQ(time_fields(after.by_name.at("Steady")), "5.75 N  ");
  EXPECT_EQ(time_fields(after.by_name.at("Going Away")), "1 Y MARLSUN OCTLSUN");
  EXPECT_EQ(after.zone_of.size(), 3u);
  EXPECT_EQ(store_test::read_file(dir.file("HL.IDX")), index_before) << "an update changes no name";
}

TEST(HoraloadUpdate, ALinkWhosePlaceHasAnotherNameIsDropped) {
  ZoneFixture zones;
  zones.zone("Test/Shifting", "America/New_York");
  zones.table({{"US", "Test/Shifting"}});
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"Home", "", "3", 'N', "", "", 'A'}});
  ZoneLinks links;
  ASSERT_TRUE(links.link(0, std::string(40, 'X'), "Test/Shifting"));   // a slot since reused
  ASSERT_TRUE(links.link(91, std::string(40, 'Y'), "Test/Shifting"));  // a slot that holds nothing
  std::string error;
  ASSERT_TRUE(links.save(dir.path(), error));
  const Outcome update = run({{"--zones", "--update", dir.path()}, zones.path()});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out, "2 places of " + dir.path() + " are linked to a zone.\n"
                        "Dropped 2 zone links whose place has another name now.\n"
                        "Updated 0 places; 0 already held their zone's rules.\n");
  ASSERT_TRUE(links.load(dir.path(), error));
  EXPECT_TRUE(links.links().empty());
  EXPECT_EQ(time_fields(read_back(dir.path()).by_name.at("Home")), "3 N  ");
}

TEST(HoraloadUpdate, WithoutLinksThereIsNothingToDo) {
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"Home", "", "3", 'N', "", "", 'A'}});
  const Outcome update = run({{"--zones", "--update", dir.path()}});
  EXPECT_EQ(update.status, 0);
  EXPECT_EQ(update.out, "No place in " + dir.path() + " is linked to a zone.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("HLZONES.LNK")));
}

// ---- Refusals that change nothing ---------------------------------------------------------

TEST(HoraloadRefusals, EachGivesItsMessageAndLeavesTheDatabaseAsItWas) {
  ZoneFixture broken_table;
  broken_table.zone("America/New_York", "America/New_York");
  broken_table.table({{"US", "America/New_York"}, {"XX", "Nowhere/To_Be_Found"}});
  ZoneFixture no_table;
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> args;  // DIR is appended
    std::string tzdir;
    std::string message;  // standard error; DIR stands for the directory
  };
  const Case cases[] = {
      {"no such directory", [](const std::string& dir) { std::filesystem::remove_all(dir); },
       {"--zones"}, "", "horaload: DIR is not a directory.\n"},
      {"update without a database", [](const std::string&) {}, {"--zones", "--update"}, "",
       "horaload: no Horalis database in DIR.\n"},
      {"damaged link file",
       [](const std::string& dir) { store_test::write_file(dir + "HLZONES.LNK", {'H', 'L'}); },
       {"--zones"}, "",
       "horaload: The zone link file DIRHLZONES.LNK is damaged: it does not begin as a zone link file. "
       "Nothing was changed.\n"},
      {"damaged screen names",
       [](const std::string& dir) { store_test::write_file(dir + "HLSCREEN.NAM", {'H', 'L'}); },
       {"--cities"}, "",
       "horaload: The screen name file DIRHLSCREEN.NAM is damaged: it does not begin as a screen name file. "
       "Nothing was changed.\n"},
      {"missing name index", [](const std::string& dir) { std::filesystem::remove(dir + "HL.IDX"); },
       {"--zones"}, "", "horaload: an index file of DIR cannot be used; horafix DIR rebuilds both indexes.\n"},
      {"zone missing from the zone database", [](const std::string&) {}, {"--zones"}, broken_table.path(),
       "horaload: the zone Nowhere/To_Be_Found of " + broken_table.path() +
           "zone1970.tab is not in the time zone database. Nothing was changed.\n"},
      {"no zone table", [](const std::string&) {}, {"--zones"}, no_table.path(),
       "horaload: cannot read " + no_table.path() + "zone1970.tab.\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    if (std::string(c.what) != "update without a database")
      e2e::make_database(dir.path(), {{"Home", "", "3", 'N', "", "", 'A'}});
    c.prepare(dir.path());
    std::map<std::string, std::vector<uint8_t>> files;
    if (std::filesystem::exists(dir.path()))
      for (const auto& item : std::filesystem::directory_iterator(dir.path()))
        files[item.path().filename()] = store_test::read_file(item.path());
    std::vector<std::string> args = c.args;
    args.push_back(dir.path());
    const Outcome outcome = run({args, c.tzdir});
    EXPECT_EQ(outcome.status, 1) << c.what;
    std::string message = c.message;
    for (std::size_t at; (at = message.find("DIR")) != std::string::npos;) message.replace(at, 3, dir.path());
    EXPECT_EQ(outcome.err, message) << c.what;
    std::map<std::string, std::vector<uint8_t>> after;
    if (std::filesystem::exists(dir.path()))
      for (const auto& item : std::filesystem::directory_iterator(dir.path()))
        after[item.path().filename()] = store_test::read_file(item.path());
    EXPECT_TRUE(after == files) << c.what << ": files changed";
  }
}

// While another program holds the database, horaload names it and changes
// nothing.
TEST(HoraloadRefusals, HeldDatabaseIsLeftAsItWas) {
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"Home", "", "3", 'N', "", "", 'A'}});
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    files[item.path().filename()] = store_test::read_file(item.path());
  {
    e2e::HeldDatabase held(dir.path());
    ASSERT_TRUE(held.holding());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--zones", dir.path()}, {"--zones", "--update", dir.path()}}) {
      const Outcome outcome = run({args});
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.err, "horaload: the database in " + dir.path() + " is in use by process " +
                                 std::to_string(held.pid()) + " (tools_tests).\n");
    }
  }
  std::map<std::string, std::vector<uint8_t>> after;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    after[item.path().filename()] = store_test::read_file(item.path());
  EXPECT_TRUE(after == files) << "files changed";
}

// A partial record at the end of HL.DAT is set aside in a file of its own
// and the indexes rebuilt before the first place is added, so that every
// place lies on the record grid.
TEST(HoraloadZones, APartialRecordIsSetAsideBeforeAnyPlaceIsAdded) {
  ScratchDirectory dir;
  e2e::make_database(dir.path(), {{"Home", "", "3", 'N', "", "", 'A'}});
  std::vector<uint8_t> data = store_test::read_file(dir.file("HL.DAT"));
  const std::vector<uint8_t> tail(45, 'x');
  data.insert(data.end(), tail.begin(), tail.end());
  store_test::write_file(dir.file("HL.DAT"), data);
  const Outcome outcome = run({{"--zones", dir.path()}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err,
            "horaload: HL.DAT did not end on a whole record: the indexes were rebuilt.\n"
            "horaload: 1 place is in both indexes.\n"
            "horaload: HL.DAT ended in a partial record: its last 45 bytes, from position 91, are set "
            "aside in " + dir.path() + "HL.DAT.partial-91.\n");
  EXPECT_EQ(store_test::read_file(dir.file("HL.DAT.partial-91")), tail);
  const Loaded loaded = read_back(dir.path());
  EXPECT_EQ(loaded.by_name.size(), 1 + system_zones().size());
  EXPECT_EQ(std::filesystem::file_size(dir.file("HL.DAT")) % kPlaceRecordSize, 0u);
}

// ---- Stopped half-way ---------------------------------------------------------------

// After a stop between two places (a stop signal, not a fault): every
// place of HL.DAT is in both indexes and linked, some but not all zones
// were added, and a second run adds the rest.
void expect_stopped_half_way_and_completed(const std::string& directory, std::size_t places_before) {
  const std::size_t zones = system_zones().size();
  const Loaded stopped = read_back(directory);
  const std::size_t added = stopped.by_name.size() - places_before;
  EXPECT_GT(added, 10u);
  EXPECT_LT(added, zones);
  EXPECT_EQ(stopped.zone_of.size(), added);

  const Outcome rest = run({{"--zones", directory}});
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.out.find("Added " + std::to_string(zones - added) + " places"), std::string::npos) << rest.out;
  const Loaded completed = read_back(directory);
  EXPECT_EQ(completed.by_name.size(), places_before + zones);
  EXPECT_EQ(completed.zone_of.size(), zones);
}

TEST(HoraloadStopped, TermSignalStopsBetweenTwoPlaces) {
  ScratchDirectory dir;
  const Outcome outcome = run_stopped({{"--zones", dir.path()}}, SIGTERM);
  EXPECT_EQ(outcome.status, 128 + SIGTERM);
  EXPECT_NE(outcome.err.find("horaload: stopped by signal 15 after adding "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("each of them is in both indexes and linked to its zone.\n"), std::string::npos);
  expect_stopped_half_way_and_completed(dir.path(), 0);
}

// Opens the database in directory and closes it again, as the next
// program to use it would: what a run cut short changed is taken back.
void open_as_the_next_program(const std::string& directory) {
  PlaceDatabase db = open_database(directory_text(directory));
  ASSERT_TRUE(db.is_open()) << open_fault_text(db);
  EXPECT_EQ(db.recovery().reason, RecoveryReason::rolled_back);
}

// After a run cut short: the next opening takes back every place of it and
// its links, and a second run adds them all.
void expect_taken_back_and_completed(const std::string& directory, std::size_t places_before) {
  open_as_the_next_program(directory);
  const Loaded taken_back = read_back(directory);
  EXPECT_EQ(taken_back.by_name.size(), places_before);
  EXPECT_TRUE(taken_back.zone_of.empty());
  const Outcome again = run({{"--zones", directory}});
  EXPECT_EQ(again.status, 0) << again.err;
  const Loaded completed = read_back(directory);
  EXPECT_EQ(completed.by_name.size(), places_before + system_zones().size());
  EXPECT_EQ(completed.zone_of.size(), system_zones().size());
}

TEST(HoraloadStopped, KilledBetweenTwoPlacesTakesBackTheRun) {
  ScratchDirectory dir;
  const Outcome outcome = run_stopped({{"--zones", dir.path()}}, SIGKILL);
  EXPECT_EQ(outcome.status, 128 + SIGKILL);
  expect_taken_back_and_completed(dir.path(), 0);
}

constexpr const char kTakenBack[] =
    "horaload: a file fault stopped the run; the next program to open DIR takes back its changes, "
    "so that the database is as it was before.\n";

std::string with_directory(std::string text, const std::string& directory) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, directory);
  return text;
}

TEST(HoraloadStopped, DataFileThatCanTakeNoMore) {
  // Places of the user's own make HL.DAT the largest file, so that it
  // reaches the limit first, at the 21st zone.
  constexpr int kOwn = 450;
  ScratchDirectory dir;
  std::vector<e2e::Place> own;
  // In an order that fills the index nodes as added places usually do.
  for (int i = 0; i < kOwn; ++i)
    own.push_back({"Own Place " + std::to_string(1000 + i * 7919 % kOwn), "", "1", 'N', "", "", '9'});
  e2e::make_database(dir.path(), own);
  const rlim_t limit = 91 * (kOwn + 20);
  const Outcome outcome = run({{"--zones", dir.path()}, "", limit});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.out.find("Write error, section 320, error number 27\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err, with_directory(kTakenBack, dir.path()));
  EXPECT_EQ(std::filesystem::file_size(dir.file("HL.DAT")), limit);
  expect_taken_back_and_completed(dir.path(), kOwn);
}

}  // namespace
