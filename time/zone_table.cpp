/*
 * Reads the time zone database's zone tables and link lines from the zone directory, sorts each
 * zone into a named world region, and plans which screens show which places. read_zone_table hands
 * the file text to parse_zone_table, which returns one entry per row. zone_region and world_region
 * go through region_of, which calls standard_offset only when the matching row splits by offset.
 * plan_zone_screens turns entries into items for plan_screens, which orders regions by region_rank
 * and starts from a ScreenUse filled through shows. The state shared between calls is the offset
 * cache, guarded by a mutex, and the country table that zone_country builds on its first call.
 */
#include "time/zone_table.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "store/text_util.h"
#include "time/zone_place.h"
#include "time/zone_time.h"

namespace {

// zone_directory uses this when TZDIR is unset or empty.
constexpr const char* kDefaultZoneDirectory = "/usr/share/zoneinfo";
constexpr const char* kZoneTableName = "zone1970.tab";
constexpr const char* kZoneCountryTableName = "zone.tab";
constexpr const char* kZoneSourceName = "tzdata.zi";
constexpr int32_t kSecondsPerHour = 3600;

// The regions, in the order their screens are planned.
enum Region : int {
  kEuropeWest, kEuropeEast, kAfricaWest, kAfricaEast, kMiddleEast, kCentralAsia, kSouthAsia,
  kSouthEastAsia, kEastAsia, kNorthAsia, kAustralia, kPacific, kNorthAmericaEast, kNorthAmericaWest,
  kCentralAmerica, kCaribbean, kSouthAmerica, kAntarctica, kOther, kRegionCount,
};
// Indexed by Region, so the names must stay in the enum's order; world_regions and region_rank
// take the planning order from this array.
constexpr const char* kRegionNames[kRegionCount] = {
    "Europe west",   "Europe east", "Africa west",     "Africa east",        "Middle East",
    "Central Asia",  "South Asia",  "South-East Asia", "East Asia",          "North Asia",
    "Australia and New Zealand",    "Pacific",         "North America east", "North America west",
    "Mexico and Central America",   "Caribbean",       "South America",      "Antarctica",
    "Other",
};

// Which region takes a place: the first row whose area (its zone's first
// part) and country match. A row with a split gives one region to zones
// whose standard offset is below it and another to the rest.
constexpr int kNoSplit = 99;
struct RegionRow {
  const char* areas;      // space-separated; nullptr: any
  const char* countries;  // space-separated ISO 3166 codes; nullptr: any
  Region region;          // with a split: the region below it
  // Whole hours; region_of compares this with the zone's standard offset in seconds, so -6 means
  // below -21600.
  int split_hours = kNoSplit;
  Region from_split = kOther;
};
constexpr const char* kCaribbeanCountries =
    "AG AI AW BB BL BQ BS CU CW DM DO GD GP HT JM KN KY LC MF MQ MS PR SX TC TT VC VG VI";
// Rows are tried from the top and the first match wins, so country rows come before area rows. The
// last row matches anything, so every place gets a region. For example, an Asia zone of RU stops
// at the Asia/RU row, while an Asia zone of a country no earlier row lists falls to the plain Asia
// row.
constexpr RegionRow kRegionRows[] = {
    {nullptr, "US CA BM PM GL", kNorthAmericaWest, -6, kNorthAmericaEast},
    {nullptr, "MX BZ GT SV HN NI CR PA", kCentralAmerica},
    {nullptr, kCaribbeanCountries, kCaribbean},
    {nullptr, "AR BO BR CL CO EC FK GF GS GY PE PY SR UY VE", kSouthAmerica},
    {nullptr, "AE AM AZ BH CY GE IL IQ IR JO KW LB OM PS QA SA SY YE", kMiddleEast},
    {nullptr, "AF KG KZ TJ TM UZ", kCentralAsia},
    {nullptr, "BD BT IN IO LK MV NP PK", kSouthAsia},
    {nullptr, "BN CC CX ID KH LA MM MY PH SG TH TL VN", kSouthEastAsia},
    {nullptr, "CN HK JP KP KR MN MO TW", kEastAsia},
    {nullptr, "AU NZ NF", kAustralia},
    {"Asia", "RU", kNorthAsia},
    {"Europe Arctic", nullptr, kEuropeWest, 2, kEuropeEast},
    {"Atlantic", "PT ES FO IS", kEuropeWest},
    {"Africa Indian Atlantic", nullptr, kAfricaWest, 2, kAfricaEast},
    {"Pacific", nullptr, kPacific},
    {"Antarctica", nullptr, kAntarctica},
    {"Asia", nullptr, kEastAsia},
    {"America", nullptr, kNorthAmericaWest, -6, kNorthAmericaEast},
    {nullptr, nullptr, kOther},
};

// The lowest offset of the zone in its current year, each zone read once;
// 0 for a zone the system lacks.
int32_t standard_offset(const std::string& zone_name) {
  // Shared by every caller, and the lock covers both the lookup and the fill, so each zone is
  // loaded at most once across threads; a failed load is cached as 0 as well.
  static std::mutex mutex;
  static std::map<std::string, int32_t> known;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = known.find(zone_name);
  if (found != known.end()) return found->second;
  int32_t offset = 0;
  if (const std::optional<TimeZone> zone = TimeZone::load(zone_name)) {
    const std::time_t now = std::time(nullptr);
    // The year is the zone's local year at the time of the call; once cached, the value is kept
    // for the rest of the run.
    offset = zone->lowest_offset_of_year(zone->at(now).year);
  }
  known.emplace(zone_name, offset);
  return offset;
}

Region region_of(const std::string& country, const std::string& zone) {
  // Text before the first slash, or the whole name when there is none: "America/Argentina/Salta"
  // gives "America".
  const std::string area = zone.substr(0, zone.find('/'));
  for (const RegionRow& row : kRegionRows) {
    if (row.areas != nullptr && !in_word_list(area.c_str(), row.areas)) continue;
    if (row.countries != nullptr && !in_word_list(country.c_str(), row.countries)) continue;
    if (row.split_hours == kNoSplit) return row.region;
    // With a split of -6, a zone whose lowest offset is -7 h (-25200) is below -21600 and takes
    // row.region, while one at -5 h (-18000) takes from_split.
    return standard_offset(zone) < row.split_hours * kSecondsPerHour ? row.region : row.from_split;
  }
  return kOther;
}

// The order of a region's screens in a plan: the table's, then by name.
int region_rank(const std::string& region) {
  // A name not in the table ranks kRegionCount, after every table region; the (rank, name) key in
  // plan_screens then orders such names by name.
  for (int r = 0; r < kRegionCount; ++r)
    if (region == kRegionNames[r]) return r;
  return kRegionCount;
}

std::string zone_directory() {
  const char* directory = std::getenv("TZDIR");
  if (directory == nullptr || *directory == '\0') directory = kDefaultZoneDirectory;
  std::string path = directory;
  // Both the constant and a nonempty TZDIR make path nonempty, so back() is defined; the slash
  // lets file names be appended directly.
  if (path.back() != '/') path += '/';
  return path;
}

// Empty fields are kept and at least one part is always returned: "a\t\tb" gives three parts, and
// an empty line gives one empty part.
std::vector<std::string> split(std::string_view line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    parts.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Checks for exactly two ASCII upper-case letters; whether the code is assigned is not checked.
bool country_code(const std::string& text) {
  return text.size() == 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string zone_table_path() { return zone_directory() + kZoneTableName; }

ZoneAliases read_zone_aliases() {
  ZoneAliases aliases;
  // A missing file reads no lines and gives an empty map.
  std::ifstream file(zone_directory() + kZoneSourceName);
  std::string line;
  while (std::getline(file, line)) {
    // "L TARGET LINK-NAME"
    if (line.size() < 2 || line[0] != 'L' || line[1] != ' ') continue;
    const std::vector<std::string> parts = split(line, ' ');
    // Exactly three fields are needed, so a line with an extra space is dropped. The link name is
    // the key, and a later line for the same link replaces the earlier target.
    if (parts.size() == 3 && zone_name_valid(parts[1]) && zone_name_valid(parts[2]))
      aliases[parts[2]] = parts[1];
  }
  return aliases;
}

// Links are followed one at a time. With n links, a chain without a loop ends within n steps, so
// n+1 steps stop a loop at whatever name it has reached.
std::string canonical_zone(const ZoneAliases& aliases, const std::string& zone) {
  std::string name = zone;
  // A chain of links ends; a loop in a damaged file is cut short.
  for (std::size_t steps = 0; steps <= aliases.size(); ++steps) {
    const auto link = aliases.find(name);
    if (link == aliases.end()) break;
    name = link->second;
  }
  return name;
}

std::string zone_country_table_path() {
  std::string path = zone_table_path();
  // Swaps the trailing file name for zone.tab, so both tables come from the same directory, TZDIR
  // included.
  return path.substr(0, path.size() - std::string_view(kZoneTableName).size()) +
         kZoneCountryTableName;
}

const std::string& zone_country(const std::string& zone) {
  // Built once, on the first call, through a static initialiser. A read or parse error leaves the
  // map empty without a report, so every lookup then gives none. emplace keeps the first row of a
  // zone that appears twice.
  static const std::map<std::string, std::string, std::less<>> countries = [] {
    std::map<std::string, std::string, std::less<>> table;
    std::string error;
    for (ZoneTableEntry& entry : read_zone_table(zone_country_table_path(), error))
      table.emplace(std::move(entry.zone), std::move(entry.country));
    return table;
  }();
  static const std::string none;
  const auto found = countries.find(zone);
  // The reference points to static storage and stays valid for the whole run.
  return found == countries.end() ? none : found->second;
}

std::vector<ZoneTableEntry> parse_zone_table(std::string_view text, std::string& error) {
  std::vector<ZoneTableEntry> entries;
  int line_number = 0;
  std::size_t start = 0;
  // Lines are cut at \n; a last line without one is still read, and a trailing \n adds no extra
  // line.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Every line is counted, comment and blank lines too, so the number in an error matches the
    // file.
    ++line_number;
    // Drops the CR of CRLF lines, which reach here because read_zone_table opens the file in
    // binary mode.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> columns = split(line, '\t');
    // columns[0] always exists because split never returns an empty vector; the coordinates column
    // and any columns after the zone are not checked.
    const std::vector<std::string> countries = split(columns[0], ',');
    std::string fault;
    if (columns.size() < 3)
      fault = "fewer than three columns";
    else if (!std::all_of(countries.begin(), countries.end(), country_code))
      fault = "\"" + columns[0] + "\" is not a list of country codes";
    else if (!zone_name_valid(columns[2]))
      fault = "\"" + columns[2] + "\" is not a zone name";
    // The first bad line ends parsing and no entries are returned, not even good ones before it;
    // for example, a line with only two tab-separated columns gives "line N: fewer than three
    // columns".
    if (!fault.empty()) {
      error = "line " + std::to_string(line_number) + ": " + fault;
      return {};
    }
    // Only the first country code of the row is kept.
    entries.push_back({countries[0], columns[2]});
  }
  return entries;
}

std::vector<ZoneTableEntry> read_zone_table(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  // A file that cannot be opened fails here, before any parsing.
  if (!file || file.bad()) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<ZoneTableEntry> entries = parse_zone_table(text.str(), error);
  // The path goes in front of the line number, so the message names the file.
  if (!error.empty()) error = path + ", " + error;
  return entries;
}

const char* world_region(const std::string& country, const std::string& zone) {
  return kRegionNames[region_of(country, zone)];
}

// Copies all 19 names in table order, "Other" last.
std::vector<const char*> world_regions() { return {std::begin(kRegionNames), std::end(kRegionNames)}; }

const char* zone_region(const ZoneTableEntry& entry) { return world_region(entry.country, entry.zone); }

// "East Asia" and "East Asia 2" match the region "East Asia"; "East Asia 02", "East Asia2" and
// "East Asian" do not. rest.size() >= 2 makes sure at least one digit follows the space.
bool screen_name_of_region(const std::string& screen_name, const std::string& region) {
  if (screen_name.compare(0, region.size(), region) != 0) return false;
  const std::string rest = screen_name.substr(region.size());
  if (rest.empty()) return true;
  return rest.size() >= 2 && rest[0] == ' ' && rest[1] != '0' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void ScreenUse::shows(const std::string& region, char screen) {
  // operator[] creates an empty list the first time a region is seen.
  std::vector<char>& shown = region_screens[region];
  if (std::find(shown.begin(), shown.end(), screen) != shown.end()) return;
  // The list stays sorted by screen_index with no duplicates, and plan_screens relies on that to
  // fill a region's existing screens in screen order.
  shown.insert(std::upper_bound(shown.begin(), shown.end(), screen,
                                [](char a, char b) { return screen_index(a) < screen_index(b); }),
               screen);
}

ScreenPlan plan_screens(const std::vector<ScreenItem>& items, const ScreenUse& use) {
  // The items of each region in name order, the regions in planning order.
  std::map<std::pair<int, std::string>, std::vector<std::size_t>> by_region;
  // Item indexes are stored, not copies; the (rank, name) key orders table regions by table order
  // and other regions after them, by name.
  for (std::size_t i = 0; i < items.size(); ++i)
    by_region[{region_rank(items[i].region), items[i].region}].push_back(i);
  // stable_sort keeps items with equal names in their input order.
  for (auto& [region, members] : by_region)
    std::stable_sort(members.begin(), members.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].name < items[b].name; });

  // A working copy of the place counts. It grows as screens fill, so a later region sees the room
  // already used, and a screen taken by one region is never free for another.
  std::array<int, kScreenCount> places = use.places;
  ScreenPlan plan;
  for (const auto& [rank_and_name, members] : by_region) {
    const std::string& name = rank_and_name.second;
    std::size_t taken = 0;

    // Screens that already show the region, while they have room.
    std::size_t screens_of_region = 0;
    const auto shown = use.region_screens.find(name);
    if (shown != use.region_screens.end()) {
      screens_of_region = shown->second.size();
      for (char screen : shown->second) {
        const int at = screen_index(screen);
        // A screen whose character has no index is skipped; once every item is placed, the rest of
        // the loop does nothing.
        if (at < 0 || taken == members.size()) continue;
        // Room is 57 less the places already on the screen, never negative; a screen holding 50
        // places takes up to 7 more.
        const std::size_t room = static_cast<std::size_t>(std::max(0, kPlacesPerScreen - places[at]));
        const std::size_t count = std::min(room, members.size() - taken);
        if (count == 0) continue;
        plan.screens.push_back({screen, name, {members.begin() + taken, members.begin() + taken + count}});
        places[at] += static_cast<int>(count);
        taken += count;
      }
    }

    // The rest on new screens, as few as fit and of even size.
    const std::size_t rest = members.size() - taken;
    // Ceiling division: 120 remaining items need (120 + 56) / 57 = 3 screens.
    const std::size_t parts = (rest + kPlacesPerScreen - 1) / kPlacesPerScreen;
    for (std::size_t part = 0; part < parts; ++part) {
      // Each part takes the ceiling of the remaining items over the remaining parts, so sizes
      // differ by at most one: 115 items over 3 screens give 39, 38 and 38.
      const std::size_t count = (members.size() - taken) / (parts - part) +
                                ((members.size() - taken) % (parts - part) != 0 ? 1 : 0);
      int free_at = -1;
      // Takes the lowest index that holds no places and has no user name; because places grows, a
      // screen taken here is not free for later parts.
      for (int at = 0; at < kScreenCount && free_at < 0; ++at)
        if (places[at] == 0 && !use.named[at]) free_at = at;
      // With no free screen, every item of this region not yet placed is left out; later regions
      // can still use the room on their own existing screens.
      if (free_at < 0) {
        plan.left_out.insert(plan.left_out.end(), members.begin() + taken, members.end());
        break;
      }
      ++screens_of_region;
      // Numbering continues after the region's existing screens: a region already shown on one
      // screen labels its first new screen "East Asia 2".
      const std::string label = screens_of_region == 1 ? name : name + " " + std::to_string(screens_of_region);
      plan.screens.push_back({kScreenCharacters[free_at], label,
                              {members.begin() + taken, members.begin() + taken + count}});
      places[free_at] += static_cast<int>(count);
      taken += count;
    }
  }
  return plan;
}

std::vector<ZoneScreen> plan_zone_screens(const std::vector<ZoneTableEntry>& zones,
                                          const ScreenUse& use, std::string& error) {
  std::vector<ScreenItem> items;
  // Items follow the order of zones, so the indexes in the plan also index zones.
  for (const ZoneTableEntry& entry : zones) items.push_back({zone_region(entry), zone_place_name(entry.zone)});
  ScreenPlan plan = plan_screens(items, use);
  if (!plan.left_out.empty()) {
    // The message names the region of the first item left out; any left-out item makes the whole
    // plan fail.
    error = std::string("no Master Clock screen is free for ") + items[plan.left_out.front()].region +
            ": every screen from A to 9 holds places";
    return {};
  }
  return plan.screens;
}
