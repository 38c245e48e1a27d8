// The zones a world clock offers and the Master Clock screens that show
// them. The list is the time zone database's zone1970.tab (one zone for
// each region whose clocks have agreed since 1970); each zone belongs to a
// region a user can name ("Europe", "South America"), and each region gets
// screens of at most 57 places, the most one screen shows. Pure text work
// and planning: nothing is stored here.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/screen_names.h"

// One row of zone1970.tab.
struct ZoneTableEntry {
  std::string country;  // the first of the row's country codes: the zone's own
  std::string zone;     // "Europe/Zurich"
};

// The table's path: zone1970.tab under TZDIR when it is set, else under
// /usr/share/zoneinfo.
std::string zone_table_path();

// The path of zone.tab beside it: one row for each zone and the one
// country it serves (Asia/Muscat is Oman's own there, Asia/Dubai's in
// zone1970.tab).
std::string zone_country_table_path();

// The country of a zone as zone.tab gives it ("Asia/Muscat": "OM"); empty
// for a zone it does not list (Etc/UTC) or when it cannot be read. The
// table is read once, at the first call.
const std::string& zone_country(const std::string& zone);

// The rows of the table's text. A row without a zone or with a zone name
// that cannot be one, gives error the line number and what is wrong, and
// the result is empty.
std::vector<ZoneTableEntry> parse_zone_table(std::string_view text, std::string& error);

// Reads and parses the file at path; a file that cannot be read is an error
// naming it.
std::vector<ZoneTableEntry> read_zone_table(const std::string& path, std::string& error);

// The region of a zone: a name from the region table, which ends with a
// region for whatever no other row takes.
const char* zone_region(const ZoneTableEntry& entry);

inline constexpr int kPlacesPerScreen = 57;

// The screens of a database before new zones come: how many places each
// screen holds, and for each region the screens that already show places
// linked to its zones (in screen order).
struct ScreenUse {
  std::array<int, kScreenCharacters.size()> places{};
  std::map<std::string, std::vector<char>> region_screens;
};

// One screen of a plan: its character, the region (with "(1 of 2)" when
// the region needs more than one new screen) and the zones it takes.
struct ZoneScreen {
  char screen = 'A';
  std::string label;
  std::vector<std::size_t> zones;  // indexes into the planned zones
};

// Puts each zone on a screen. Regions come in the region table's order, the
// zones of a region in the order of their place names. A region first fills
// the screens that already show its zones, up to 57 places each; the rest
// go to screens that hold no place yet, taken in the order of
// kScreenCharacters, in as few screens as fit and of even size. Gives an
// empty plan and an error when no free screen is left.
std::vector<ZoneScreen> plan_zone_screens(const std::vector<ZoneTableEntry>& zones,
                                          const ScreenUse& use, std::string& error);

