// The zones a world clock offers and the Master Clock screens that show
// them. The list is the time zone database's zone1970.tab (one zone for
// each region whose clocks have agreed since 1970), and the database's
// links ("Europe/Kiev" is "Europe/Kyiv") come from its tzdata.zi. Each zone
// belongs to a region a user can name ("Europe west", "South Asia"), and
// each region gets screens of at most 57 places, the most one screen
// shows, named after it ("East Asia", "East Asia 2"). Text work and
// planning: nothing is stored here.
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

// The links of the time zone database, by link name ("Europe/Kiev" gives
// "Europe/Kyiv"): the "L" lines of tzdata.zi under TZDIR (else under
// /usr/share/zoneinfo); none when the file cannot be read.
using ZoneAliases = std::map<std::string, std::string, std::less<>>;
ZoneAliases read_zone_aliases();

// The zone a name stands for: the name itself, or where its links lead.
std::string canonical_zone(const ZoneAliases& aliases, const std::string& zone);

// The region of a place in country (an ISO 3166 code) that follows zone:
// a name from the region table ("Europe west"), which ends with a region
// for whatever no other row takes. Some regions part at a standard offset
// (the lowest of the zone's current year): North America east and west,
// Europe west and east, Africa west and east.
const char* world_region(const std::string& country, const std::string& zone);

// The names of the regions, in the order their screens are planned.
std::vector<const char*> world_regions();

// The region of a zone of the table: world_region of its row.
const char* zone_region(const ZoneTableEntry& entry);

// Whether a screen name is one a loader gives a region's screens: the
// region's name, or it and a number ("East Asia 2").
bool screen_name_of_region(const std::string& screen_name, const std::string& region);

inline constexpr int kPlacesPerScreen = 57;

// The screens of a database before new places come: how many places each
// screen holds, which screens have a name (a screen named by its user is
// never taken for a region), and for each region the screens that already
// show it (in screen order).
struct ScreenUse {
  std::array<int, kScreenCount> places{};
  std::array<bool, kScreenCount> named{};
  std::map<std::string, std::vector<char>> region_screens;

  // Notes that screen shows region, keeping the screens in screen order.
  void shows(const std::string& region, char screen);
};

// A place to put on a screen: its region and the name that orders it.
struct ScreenItem {
  std::string region;
  std::string name;
};

// One screen of a plan: its character, its label (the region, with its
// number from the second screen of the region on: "East Asia 2") and the
// places it takes.
struct ZoneScreen {
  char screen = 'A';
  std::string label;
  std::vector<std::size_t> zones;  // indexes into the planned items
};

struct ScreenPlan {
  std::vector<ZoneScreen> screens;
  std::vector<std::size_t> left_out;  // items for which no screen was free
};

// Puts each item on a screen. Regions come in the region table's order
// (regions it lacks after them, in name order), the items of a region in
// name order. A region first fills the screens that already show it, up to
// 57 places each; the rest go to screens that hold no place and have no
// name, taken in the order of kScreenCharacters, in as few screens as fit
// and of even size. Items for which no screen is left are left out.
ScreenPlan plan_screens(const std::vector<ScreenItem>& items, const ScreenUse& use);

// plan_screens for the zones of the table, each named after its zone's
// last part; gives an empty plan and an error when a zone would be left
// out.
std::vector<ZoneScreen> plan_zone_screens(const std::vector<ZoneTableEntry>& zones,
                                          const ScreenUse& use, std::string& error);
