#include "time/zone_table.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "store/text_util.h"
#include "time/zone_place.h"
#include "time/zone_time.h"

namespace {

constexpr const char* kDefaultZoneDirectory = "/usr/share/zoneinfo";
constexpr const char* kZoneTableName = "zone1970.tab";
constexpr const char* kZoneCountryTableName = "zone.tab";

// The regions, in the order their screens are planned.
enum Region : int {
  kEurope, kAfrica, kNorthAmerica, kCentralAmerica, kSouthAmerica,
  kWestAsia, kEastAsia, kOceania, kAntarctica, kOther, kRegionCount,
};
constexpr const char* kRegionNames[kRegionCount] = {
    "Europe",
    "Africa and the Indian Ocean",
    "North America",
    "Mexico, Central America and the Caribbean",
    "South America",
    "Western, Central and South Asia",
    "East and South-East Asia, Asian Russia",
    "Australia and the Pacific",
    "Antarctica",
    "Other zones",
};

// Which region takes a zone: the first row whose area (the zone name's
// first part) matches and, where the row names countries, whose country
// (the first of its row in zone1970.tab) is one of them.
struct RegionRow {
  const char* area;       // nullptr: any area
  const char* countries;  // space-separated ISO 3166 codes; nullptr: any
  Region region;
};
constexpr const char* kCentralAmericaCountries =
    "MX BZ CR GT HN NI PA SV "
    "AG AI AW BB BL BQ BS CU CW DM DO GD GP HT JM KN KY LC MF MQ MS PR SX TC TT VC VG VI";
constexpr const char* kSouthAmericaCountries = "AR BO BR CL CO EC FK GF GY PE PY SR UY VE";
constexpr const char* kWestAsiaCountries =
    "AE AF AM AZ BD BH BT CY GE IL IN IO IQ IR JO KG KW KZ LB LK MV NP OM PK PS QA SA SY TJ TM "
    "UZ YE";
constexpr RegionRow kRegionRows[] = {
    {"Europe", nullptr, kEurope},
    {"Atlantic", "PT ES FO IS", kEurope},  // Azores, Madeira, Canary, Faroe
    {"Africa", nullptr, kAfrica},
    {"Indian", nullptr, kAfrica},
    {"Atlantic", "CV SH ST", kAfrica},
    {"America", kCentralAmericaCountries, kCentralAmerica},
    {"America", kSouthAmericaCountries, kSouthAmerica},
    {"Atlantic", "FK GS", kSouthAmerica},
    {"America", nullptr, kNorthAmerica},
    {"Atlantic", "BM", kNorthAmerica},
    {"Asia", kWestAsiaCountries, kWestAsia},
    {"Asia", nullptr, kEastAsia},
    {"Australia", nullptr, kOceania},
    {"Pacific", nullptr, kOceania},
    {"Antarctica", nullptr, kAntarctica},
    {nullptr, nullptr, kOther},
};

Region region_of(const ZoneTableEntry& entry) {
  const std::string area = entry.zone.substr(0, entry.zone.find('/'));
  for (const RegionRow& row : kRegionRows) {
    if (row.area != nullptr && area != row.area) continue;
    if (row.countries != nullptr && !in_word_list(entry.country.c_str(), row.countries)) continue;
    return row.region;
  }
  return kOther;
}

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

bool country_code(const std::string& text) {
  return text.size() == 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string zone_table_path() {
  const char* directory = std::getenv("TZDIR");
  if (directory == nullptr || *directory == '\0') directory = kDefaultZoneDirectory;
  std::string path = directory;
  if (path.back() != '/') path += '/';
  return path + kZoneTableName;
}

std::string zone_country_table_path() {
  std::string path = zone_table_path();
  return path.substr(0, path.size() - std::string_view(kZoneTableName).size()) +
         kZoneCountryTableName;
}

const std::string& zone_country(const std::string& zone) {
  static const std::map<std::string, std::string, std::less<>> countries = [] {
    std::map<std::string, std::string, std::less<>> table;
    std::string error;
    for (ZoneTableEntry& entry : read_zone_table(zone_country_table_path(), error))
      table.emplace(std::move(entry.zone), std::move(entry.country));
    return table;
  }();
  static const std::string none;
  const auto found = countries.find(zone);
  return found == countries.end() ? none : found->second;
}

std::vector<ZoneTableEntry> parse_zone_table(std::string_view text, std::string& error) {
  std::vector<ZoneTableEntry> entries;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string> columns = split(line, '\t');
    const std::vector<std::string> countries = split(columns[0], ',');
    std::string fault;
    if (columns.size() < 3)
      fault = "fewer than three columns";
    else if (!std::all_of(countries.begin(), countries.end(), country_code))
      fault = "\"" + columns[0] + "\" is not a list of country codes";
    else if (!zone_name_valid(columns[2]))
      fault = "\"" + columns[2] + "\" is not a zone name";
    if (!fault.empty()) {
      error = "line " + std::to_string(line_number) + ": " + fault;
      return {};
    }
    entries.push_back({countries[0], columns[2]});
  }
  return entries;
}

std::vector<ZoneTableEntry> read_zone_table(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<ZoneTableEntry> entries = parse_zone_table(text.str(), error);
  if (!error.empty()) error = path + ", " + error;
  return entries;
}

const char* zone_region(const ZoneTableEntry& entry) { return kRegionNames[region_of(entry)]; }

std::vector<ZoneScreen> plan_zone_screens(const std::vector<ZoneTableEntry>& zones,
                                          const ScreenUse& use, std::string& error) {
  // The zones of each region in the order of their place names.
  std::vector<std::vector<std::size_t>> by_region(kRegionCount);
  for (std::size_t i = 0; i < zones.size(); ++i) by_region[region_of(zones[i])].push_back(i);
  for (std::vector<std::size_t>& members : by_region)
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return zone_place_name(zones[a].zone) < zone_place_name(zones[b].zone);
    });

  std::array<int, kScreenCharacters.size()> places = use.places;
  std::vector<ZoneScreen> plan;
  for (int region = 0; region < kRegionCount; ++region) {
    const std::vector<std::size_t>& members = by_region[region];
    const std::string name = kRegionNames[region];
    std::size_t taken = 0;

    // Screens that already show the region's zones, while they have room.
    const auto shown = use.region_screens.find(name);
    if (shown != use.region_screens.end()) {
      for (char screen : shown->second) {
        const int at = screen_index(screen);
        if (at < 0 || taken == members.size()) continue;
        const std::size_t room = static_cast<std::size_t>(std::max(0, kPlacesPerScreen - places[at]));
        const std::size_t count = std::min(room, members.size() - taken);
        if (count == 0) continue;
        plan.push_back({screen, name, {members.begin() + taken, members.begin() + taken + count}});
        places[at] += static_cast<int>(count);
        taken += count;
      }
    }

    // The rest on new screens, as few as fit and of even size.
    const std::size_t rest = members.size() - taken;
    if (rest == 0) continue;
    const std::size_t parts = (rest + kPlacesPerScreen - 1) / kPlacesPerScreen;
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t count = (members.size() - taken) / (parts - part) +
                                ((members.size() - taken) % (parts - part) != 0 ? 1 : 0);
      int free_at = -1;
      for (std::size_t at = 0; at < places.size(); ++at)
        if (places[at] == 0) {
          free_at = static_cast<int>(at);
          break;
        }
      if (free_at < 0) {
        error = "no Master Clock screen is free for " + name + ": every screen from A to 9 holds places";
        return {};
      }
      std::string label = name;
      if (parts > 1) label += " (" + std::to_string(part + 1) + " of " + std::to_string(parts) + ")";
      plan.push_back({kScreenCharacters[free_at], label,
                      {members.begin() + taken, members.begin() + taken + count}});
      places[free_at] += static_cast<int>(count);
      taken += count;
    }
  }
  return plan;
}
