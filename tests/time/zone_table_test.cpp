// zone1970.tab read and its zones planned onto Master Clock screens: rows
// and faults with their line numbers, regions, screens of at most 57 places
// for the system's table and for made-up tables, screens already in use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "tests/store/store_fixture.h"
#include "tests/time/system_zones.h"
#include "time/zone_place.h"
#include "time/zone_table.h"

namespace {

using time_test::system_zones;

// ---- Reading the table ----------------------------------------------------------

TEST(ZoneTable, ReadsRowsSkippingCommentsAndBlankLines) {
  std::string error;
  const std::vector<ZoneTableEntry> entries = parse_zone_table(
      "# comment\n"
      "#codes\tcoordinates\tTZ\tcomments\n"
      "\n"
      "AD\t+4230+00131\tEurope/Andorra\n"
      "AE,OM,RE,SC,TF\t+2518+05518\tAsia/Dubai\tCrozet\r\n"
      "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)",
      error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].country, "AD");
  EXPECT_EQ(entries[0].zone, "Europe/Andorra");
  EXPECT_EQ(entries[1].country, "AE");
  EXPECT_EQ(entries[1].zone, "Asia/Dubai");
  EXPECT_EQ(entries[2].zone, "America/New_York");
}

TEST(ZoneTable, ABadRowIsAnErrorWithItsLineNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"AD\t+4230+00131\n", "line 2: fewer than three columns"},
      {"AD +4230+00131 Europe/Andorra\n", "line 2: fewer than three columns"},
      {"ad\t+4230+00131\tEurope/Andorra\n", "line 2: \"ad\" is not a list of country codes"},
      {"AD,\t+4230+00131\tEurope/Andorra\n", "line 2: \"AD,\" is not a list of country codes"},
      {"AD\t+4230+00131\t../etc/passwd\n", "line 2: \"../etc/passwd\" is not a zone name"},
      {"AD\t+4230+00131\t\n", "line 2: \"\" is not a zone name"},
  };
  for (const auto& [row, message] : cases) {
    std::string error;
    const std::vector<ZoneTableEntry> entries =
        parse_zone_table(std::string("# first line\n") + row + "US\t+1-1\tAmerica/New_York\n", error);
    EXPECT_EQ(error, message) << row;
    EXPECT_TRUE(entries.empty()) << row;
  }
}

TEST(ZoneTable, PathFollowsTzdir) {
  const char* old = std::getenv("TZDIR");
  const std::string saved = old != nullptr ? old : "";
  unsetenv("TZDIR");
  EXPECT_EQ(zone_table_path(), "/usr/share/zoneinfo/zone1970.tab");
  setenv("TZDIR", "/tmp/zones", 1);
  EXPECT_EQ(zone_table_path(), "/tmp/zones/zone1970.tab");
  setenv("TZDIR", "", 1);
  EXPECT_EQ(zone_table_path(), "/usr/share/zoneinfo/zone1970.tab");
  if (old != nullptr)
    setenv("TZDIR", saved.c_str(), 1);
  else
    unsetenv("TZDIR");
}

TEST(ZoneTable, AFileThatCannotBeReadIsAnErrorNamingIt) {
  std::string error;
  EXPECT_TRUE(read_zone_table("/nonexistent/zone1970.tab", error).empty());
  EXPECT_EQ(error, "cannot read /nonexistent/zone1970.tab");
  store_test::ScratchDirectory directory;
  store_test::write_file(directory.file("zone1970.tab"), {'A', 'D', '\n'});
  error.clear();
  read_zone_table(directory.file("zone1970.tab"), error);
  EXPECT_EQ(error, directory.file("zone1970.tab") + ", line 1: fewer than three columns");
}

// ---- Regions ---------------------------------------------------------------------

TEST(ZoneTable, RegionsByAreaAndCountry) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"CH", "Europe/Zurich", "Europe"},
      {"PT", "Atlantic/Azores", "Europe"},
      {"FO", "Atlantic/Faroe", "Europe"},
      {"EG", "Africa/Cairo", "Africa and the Indian Ocean"},
      {"MU", "Indian/Mauritius", "Africa and the Indian Ocean"},
      {"CV", "Atlantic/Cape_Verde", "Africa and the Indian Ocean"},
      {"US", "America/New_York", "North America"},
      {"GL", "America/Nuuk", "North America"},
      {"BM", "Atlantic/Bermuda", "North America"},
      {"MX", "America/Mexico_City", "Mexico, Central America and the Caribbean"},
      {"CU", "America/Havana", "Mexico, Central America and the Caribbean"},
      {"BR", "America/Sao_Paulo", "South America"},
      {"FK", "Atlantic/Stanley", "South America"},
      {"IN", "Asia/Kolkata", "Western, Central and South Asia"},
      {"IL", "Asia/Jerusalem", "Western, Central and South Asia"},
      {"RU", "Asia/Vladivostok", "East and South-East Asia, Asian Russia"},
      {"JP", "Asia/Tokyo", "East and South-East Asia, Asian Russia"},
      {"AU", "Australia/Lord_Howe", "Australia and the Pacific"},
      {"NZ", "Pacific/Chatham", "Australia and the Pacific"},
      {"AQ", "Antarctica/Troll", "Antarctica"},
      {"NO", "Arctic/Longyearbyen", "Other zones"},
      {"XX", "Atlantic/Nowhere", "Other zones"},
  };
  for (const auto& [country, zone, region] : cases)
    EXPECT_STREQ(zone_region({country, zone}), region) << zone;
}

// ---- Screens ---------------------------------------------------------------------

// Which screen each zone got, and checks every plan must pass: each zone
// exactly once, at most 57 places per screen counting those there before,
// one region per screen.
std::map<std::string, char> check_plan(const std::vector<ZoneTableEntry>& zones, const ScreenUse& use,
                                       const std::vector<ZoneScreen>& plan) {
  std::map<std::string, char> screen_of;
  std::map<char, int> places;
  std::map<char, std::set<std::string>> regions;
  for (const ZoneScreen& screen : plan) {
    EXPECT_GE(screen_index(screen.screen), 0) << screen.screen;
    for (std::size_t index : screen.zones) {
      EXPECT_TRUE(screen_of.emplace(zones[index].zone, screen.screen).second) << zones[index].zone;
      regions[screen.screen].insert(zone_region(zones[index]));
      ++places[screen.screen];
    }
  }
  EXPECT_EQ(screen_of.size(), zones.size());
  for (const auto& [screen, count] : places) {
    EXPECT_LE(count + use.places[screen_index(screen)], kPlacesPerScreen) << screen;
    EXPECT_EQ(regions[screen].size(), 1u) << screen;
  }
  return screen_of;
}

TEST(ZoneScreens, SystemTableOnAnEmptyDatabaseTakesOneScreenPerRegionFromA) {
  const std::vector<ZoneTableEntry> zones = system_zones();
  std::string error;
  const std::vector<ZoneScreen> plan = plan_zone_screens(zones, ScreenUse{}, error);
  EXPECT_EQ(error, "");
  const std::map<std::string, char> screen_of = check_plan(zones, ScreenUse{}, plan);
  ASSERT_EQ(plan.size(), 9u);
  const char* regions[] = {"Europe", "Africa and the Indian Ocean", "North America",
                           "Mexico, Central America and the Caribbean", "South America",
                           "Western, Central and South Asia", "East and South-East Asia, Asian Russia",
                           "Australia and the Pacific", "Antarctica"};
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].screen, 'A' + static_cast<char>(i));
    EXPECT_EQ(plan[i].label, regions[i]);
    EXPECT_GE(plan[i].zones.size(), 8u) << plan[i].label;
  }
  EXPECT_EQ(screen_of.at("Europe/Zurich"), 'A');
  EXPECT_EQ(screen_of.at("America/New_York"), 'C');
  EXPECT_EQ(screen_of.at("Australia/Lord_Howe"), 'H');
  EXPECT_EQ(screen_of.at("Antarctica/Troll"), 'I');
}

// A region of count made-up zones.
std::vector<ZoneTableEntry> made_up_zones(const char* area, const char* country, int count) {
  std::vector<ZoneTableEntry> zones;
  for (int i = 0; i < count; ++i) zones.push_back({country, std::string(area) + "/Place_" + std::to_string(1000 + i)});
  return zones;
}

TEST(ZoneScreens, ALargeRegionIsSplitEvenlyInNameOrder) {
  const struct {
    int count;
    std::vector<std::size_t> sizes;
  } cases[] = {{57, {57}}, {58, {29, 29}}, {115, {39, 38, 38}}, {171, {57, 57, 57}}, {172, {43, 43, 43, 43}}};
  for (const auto& c : cases) {
    const std::vector<ZoneTableEntry> zones = made_up_zones("Europe", "FR", c.count);
    std::string error;
    const std::vector<ZoneScreen> plan = plan_zone_screens(zones, ScreenUse{}, error);
    check_plan(zones, ScreenUse{}, plan);
    ASSERT_EQ(plan.size(), c.sizes.size()) << c.count;
    for (std::size_t part = 0; part < plan.size(); ++part) {
      EXPECT_EQ(plan[part].zones.size(), c.sizes[part]) << c.count;
      EXPECT_EQ(plan[part].label, plan.size() == 1 ? "Europe"
                                                   : "Europe (" + std::to_string(part + 1) + " of " +
                                                         std::to_string(plan.size()) + ")");
    }
    // Name order runs through the parts.
    EXPECT_EQ(zones[plan.front().zones.front()].zone, "Europe/Place_1000");
    EXPECT_EQ(zones[plan.back().zones.back()].zone, "Europe/Place_" + std::to_string(999 + c.count));
  }
}

TEST(ZoneScreens, ScreensThatHoldPlacesAreLeftToThem) {
  const std::vector<ZoneTableEntry> zones = system_zones();
  ScreenUse use;
  use.places[screen_index('A')] = 3;
  use.places[screen_index('C')] = 57;
  std::string error;
  const std::vector<ZoneScreen> plan = plan_zone_screens(zones, use, error);
  EXPECT_EQ(error, "");
  check_plan(zones, use, plan);
  std::string screens;
  for (const ZoneScreen& screen : plan) screens += screen.screen;
  EXPECT_EQ(screens, "BDEFGHIJK");
}

TEST(ZoneScreens, NewZonesJoinTheScreenThatShowsTheirRegionWhileItHasRoom) {
  const std::vector<ZoneTableEntry> zones = {{"FR", "Europe/Paris"}, {"DE", "Europe/Berlin"},
                                             {"JP", "Asia/Tokyo"}};
  ScreenUse use;
  use.places[screen_index('A')] = 56;  // Europe, with room for one more
  use.places[screen_index('B')] = 10;  // the user's own
  use.region_screens["Europe"] = {'A'};
  std::string error;
  const std::vector<ZoneScreen> plan = plan_zone_screens(zones, use, error);
  EXPECT_EQ(error, "");
  const std::map<std::string, char> screen_of = check_plan(zones, use, plan);
  EXPECT_EQ(screen_of.at("Europe/Berlin"), 'A');  // first in name order
  EXPECT_EQ(screen_of.at("Europe/Paris"), 'C');
  EXPECT_EQ(screen_of.at("Asia/Tokyo"), 'D');
}

TEST(ZoneScreens, NoFreeScreenLeftIsAnError) {
  const std::vector<ZoneTableEntry> zones = {{"FR", "Europe/Paris"}};
  ScreenUse use;
  use.places.fill(1);
  std::string error;
  EXPECT_TRUE(plan_zone_screens(zones, use, error).empty());
  EXPECT_EQ(error, "no Master Clock screen is free for Europe: every screen from A to 9 holds places");
}

TEST(ZoneScreens, NoZonesNoScreens) {
  std::string error;
  EXPECT_TRUE(plan_zone_screens({}, ScreenUse{}, error).empty());
  EXPECT_EQ(error, "");
}

}  // namespace
