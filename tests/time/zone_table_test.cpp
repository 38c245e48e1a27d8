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
  // Lines starting with # and blank lines are skipped, a fourth comments column is ignored, a row
  // ending in \r\n is still read, and the last row may lack a newline. Only the first code of a
  // comma list is kept as the country.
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

// The table is taken from TZDIR when it is set and not empty, and from the system directory
// otherwise. The variable is put back at the end so later tests read zones from the usual place.
TEST(ZoneTable, PathFollowsTzdir) {
  const char* old = std::getenv("TZDIR");
  // Copied at once, because a later setenv may invalidate the pointer getenv returned.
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

// An unreadable path gives no entries and an error naming the path. In a readable file, a bad
// row's line error is prefixed with the path; here the only line is "AD" with no tab.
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

TEST(ZoneTable, RegionsByCountryAreaAndStandardOffset) {
  // Country alone often decides, but some countries split by zone or offset. The Azores and the
  // Faroes fall in Europe west, Mauritius in Africa east and Cape Verde in Africa west. Bermuda
  // and Nuuk join North America east, the Falklands South America, and an unknown country goes to
  // Other.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"CH", "Europe/Zurich", "Europe west"},
      {"PT", "Atlantic/Azores", "Europe west"},
      {"FO", "Atlantic/Faroe", "Europe west"},
      {"FI", "Europe/Helsinki", "Europe east"},  // two hours ahead in winter
      {"RU", "Europe/Moscow", "Europe east"},
      {"SN", "Africa/Dakar", "Africa west"},
      {"EG", "Africa/Cairo", "Africa east"},
      {"MU", "Indian/Mauritius", "Africa east"},
      {"CV", "Atlantic/Cape_Verde", "Africa west"},
      {"IL", "Asia/Jerusalem", "Middle East"},
      {"UZ", "Asia/Tashkent", "Central Asia"},
      {"IN", "Asia/Kolkata", "South Asia"},
      {"MV", "Indian/Maldives", "South Asia"},
      {"SG", "Asia/Singapore", "South-East Asia"},
      {"JP", "Asia/Tokyo", "East Asia"},
      {"RU", "Asia/Vladivostok", "North Asia"},
      {"AU", "Australia/Lord_Howe", "Australia and New Zealand"},
      {"NZ", "Pacific/Chatham", "Australia and New Zealand"},
      {"FJ", "Pacific/Fiji", "Pacific"},
      {"US", "America/New_York", "North America east"},
      {"US", "America/Chicago", "North America east"},  // six hours behind: the east's last
      {"US", "America/Denver", "North America west"},
      {"US", "Pacific/Honolulu", "North America west"},
      {"CA", "America/St_Johns", "North America east"},
      {"GL", "America/Nuuk", "North America east"},
      {"BM", "Atlantic/Bermuda", "North America east"},
      {"MX", "America/Mexico_City", "Mexico and Central America"},
      {"CU", "America/Havana", "Caribbean"},
      {"BR", "America/Sao_Paulo", "South America"},
      {"FK", "Atlantic/Stanley", "South America"},
      {"AQ", "Antarctica/Troll", "Antarctica"},
      {"XX", "Etc/Nowhere", "Other"},
  };
  for (const auto& [country, zone, region] : cases) {
    // Both lookups, the one taking an entry and the one taking country and zone, must give the
    // same region.
    EXPECT_STREQ(zone_region({country, zone}), region) << zone;
    EXPECT_STREQ(world_region(country, zone), region) << zone;
  }
  // The screen tests letter screens in this order, so Europe west must come first and Other last.
  const std::vector<const char*> regions = world_regions();
  EXPECT_STREQ(regions.front(), "Europe west");
  EXPECT_STREQ(regions.back(), "Other");
}

// A screen belongs to a region when its name is the region itself, or the region, one space and a
// number with no leading zero; any other prefix, suffix or trailing space breaks the match.
TEST(ZoneTable, ScreenNamesOfARegion) {
  EXPECT_TRUE(screen_name_of_region("East Asia", "East Asia"));
  EXPECT_TRUE(screen_name_of_region("East Asia 2", "East Asia"));
  EXPECT_TRUE(screen_name_of_region("East Asia 12", "East Asia"));
  EXPECT_FALSE(screen_name_of_region("East Asia 02", "East Asia"));
  EXPECT_FALSE(screen_name_of_region("East Asian", "East Asia"));
  EXPECT_FALSE(screen_name_of_region("East Asia ", "East Asia"));
  EXPECT_FALSE(screen_name_of_region("East", "East Asia"));
  EXPECT_FALSE(screen_name_of_region("My East Asia", "East Asia"));
}

// The links of tzdata.zi, followed to their end; a loop is cut short.
TEST(ZoneTable, LinksLeadToTheirZone) {
  // Only L lines become aliases; the Z and R lines are passed over. Of the five links, four are
  // expected, and Etc/Bad still maps to itself, so the link whose target climbs with .. is not
  // taken.
  store_test::ScratchDirectory directory;
  const std::string text =
      "# version 2099a\nZ Europe/Kyiv 2:2:4 - LMT 1880\nL Europe/Kyiv Europe/Kiev\n"
      "L Europe/Kiev Europe/Old_Kiev\nL Etc/A Etc/B\nL Etc/B Etc/A\nL ../x Etc/Bad\nR X 1 2 - Mar 1 0 0 -\n";
  store_test::write_file(directory.file("tzdata.zi"), {text.begin(), text.end()});
  const char* old = std::getenv("TZDIR");
  const std::string saved = old != nullptr ? old : "";
  // TZDIR is changed only around the read and restored before any check, so a failing expectation
  // cannot leave it pointing at the scratch directory.
  setenv("TZDIR", directory.path().c_str(), 1);
  const ZoneAliases aliases = read_zone_aliases();
  if (old != nullptr)
    setenv("TZDIR", saved.c_str(), 1);
  else
    unsetenv("TZDIR");
  EXPECT_EQ(aliases.size(), 4u);
  EXPECT_EQ(canonical_zone(aliases, "Europe/Kiev"), "Europe/Kyiv");
  // A chain of two links is followed to its end.
  EXPECT_EQ(canonical_zone(aliases, "Europe/Old_Kiev"), "Europe/Kyiv");
  EXPECT_EQ(canonical_zone(aliases, "Europe/Kyiv"), "Europe/Kyiv");
  EXPECT_EQ(canonical_zone(aliases, "Etc/Bad"), "Etc/Bad");
  const std::string looped = canonical_zone(aliases, "Etc/A");
  // Where the two links point at each other, either name is accepted as the result.
  EXPECT_TRUE(looped == "Etc/A" || looped == "Etc/B") << looped;
  // The system's own.
  EXPECT_EQ(canonical_zone(read_zone_aliases(), "Asia/Calcutta"), "Asia/Kolkata");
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
    // A negative index means the plan named a screen that does not exist.
    EXPECT_GE(screen_index(screen.screen), 0) << screen.screen;
    for (std::size_t index : screen.zones) {
      // emplace fails on a zone already placed, which catches a zone planned twice.
      EXPECT_TRUE(screen_of.emplace(zones[index].zone, screen.screen).second) << zones[index].zone;
      regions[screen.screen].insert(zone_region(zones[index]));
      ++places[screen.screen];
    }
  }
  // With no duplicates, equal sizes mean every zone was placed.
  EXPECT_EQ(screen_of.size(), zones.size());
  for (const auto& [screen, count] : places) {
    // The places already on a screen count toward the limit together with the new ones.
    EXPECT_LE(count + use.places[screen_index(screen)], kPlacesPerScreen) << screen;
    EXPECT_EQ(regions[screen].size(), 1u) << screen;
  }
  return screen_of;
}

// On an empty store, each region that has zones gets exactly one screen, lettered from A in
// world_regions order and labelled with the region's name. That order fixes Europe west at A, Lord
// Howe's region at K, North America east at M and Antarctica at R.
TEST(ZoneScreens, SystemTableOnAnEmptyDatabaseTakesOneScreenPerRegionFromA) {
  const std::vector<ZoneTableEntry> zones = system_zones();
  std::string error;
  const std::vector<ZoneScreen> plan = plan_zone_screens(zones, ScreenUse{}, error);
  EXPECT_EQ(error, "");
  const std::map<std::string, char> screen_of = check_plan(zones, ScreenUse{}, plan);
  const std::vector<const char*> regions = world_regions();
  ASSERT_EQ(plan.size(), regions.size() - 1) << "every region but Other";
  for (std::size_t i = 0; i < plan.size(); ++i) {
    EXPECT_EQ(plan[i].screen, 'A' + static_cast<char>(i));
    EXPECT_EQ(plan[i].label, regions[i]);
    EXPECT_GE(plan[i].zones.size(), 3u) << plan[i].label;
  }
  EXPECT_EQ(screen_of.at("Europe/Zurich"), 'A');
  EXPECT_EQ(screen_of.at("America/New_York"), 'M');
  EXPECT_EQ(screen_of.at("Australia/Lord_Howe"), 'K');
  EXPECT_EQ(screen_of.at("Antarctica/Troll"), 'R');
}

// A region of count made-up zones.
std::vector<ZoneTableEntry> made_up_zones(const char* area, const char* country, int count) {
  std::vector<ZoneTableEntry> zones;
  // Numbers from 1000 all have four digits, so name order equals number order and the first and
  // last names are predictable.
  for (int i = 0; i < count; ++i) zones.push_back({country, std::string(area) + "/Place_" + std::to_string(1000 + i)});
  return zones;
}

// A region with more than 57 zones is split into the fewest screens that hold it, their sizes
// differing by at most one with the larger first. 115 zones need three screens, 39 + 38 + 38. 172
// zones need four, since three hold only 171, so each gets 43. Parts after the first are labelled
// with the region and their number from 2.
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
      EXPECT_EQ(plan[part].label, part == 0 ? "Europe west" : "Europe west " + std::to_string(part + 1));
    }
    // Name order runs through the parts.
    EXPECT_EQ(zones[plan.front().zones.front()].zone, "Europe/Place_1000");
    EXPECT_EQ(zones[plan.back().zones.back()].zone, "Europe/Place_" + std::to_string(999 + c.count));
  }
}

// A, with 3 places, and C, which is full, are both passed over even though A has room, because new
// regions take only empty screens. The 18 regions therefore run B, then D to T.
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
  EXPECT_EQ(screens, "BDEFGHIJKLMNOPQRST");
}

// A region's existing screen takes new zones while it has room. A has one free place, and Berlin
// gets it because zones are placed in name order. Paris then needs the first empty screen, C,
// since B holds the user's places, and Tokyo's region takes D.
TEST(ZoneScreens, NewZonesJoinTheScreenThatShowsTheirRegionWhileItHasRoom) {
  const std::vector<ZoneTableEntry> zones = {{"FR", "Europe/Paris"}, {"DE", "Europe/Berlin"},
                                             {"JP", "Asia/Tokyo"}};
  ScreenUse use;
  use.places[screen_index('A')] = 56;  // Europe, with room for one more
  use.places[screen_index('B')] = 10;  // the user's own
  use.region_screens["Europe west"] = {'A'};
  std::string error;
  const std::vector<ZoneScreen> plan = plan_zone_screens(zones, use, error);
  EXPECT_EQ(error, "");
  const std::map<std::string, char> screen_of = check_plan(zones, use, plan);
  EXPECT_EQ(screen_of.at("Europe/Berlin"), 'A');  // first in name order
  EXPECT_EQ(screen_of.at("Europe/Paris"), 'C');
  EXPECT_EQ(screen_of.at("Asia/Tokyo"), 'D');
}

// With a place on every screen, not even the first region finds a screen, so the plan is empty and
// the error names that region.
TEST(ZoneScreens, NoFreeScreenLeftIsAnError) {
  const std::vector<ZoneTableEntry> zones = {{"FR", "Europe/Paris"}};
  ScreenUse use;
  use.places.fill(1);
  std::string error;
  EXPECT_TRUE(plan_zone_screens(zones, use, error).empty());
  EXPECT_EQ(error, "no Master Clock screen is free for Europe west: every screen from A to 9 holds places");
}

// A screen with a name is never taken for a region it is not named for;
// the screens a region has already count in the numbers of its new ones.
TEST(ZoneScreens, NamedScreensAreLeftAloneAndNewScreensNumberedOn) {
  std::vector<ScreenItem> items;
  for (int i = 0; i < 60; ++i) items.push_back({"East Asia", "City " + std::to_string(100 + i)});
  ScreenUse use;
  use.named[screen_index('A')] = true;  // named by its user, empty
  use.places[screen_index('B')] = 57;   // East Asia, full
  use.named[screen_index('B')] = true;
  use.shows("East Asia", 'B');
  // B counts as East Asia's first screen but is full, and A is skipped though empty because it is
  // named. The 60 items therefore take C and D, labelled 2 and 3.
  const ScreenPlan plan = plan_screens(items, use);
  EXPECT_TRUE(plan.left_out.empty());
  ASSERT_EQ(plan.screens.size(), 2u);
  EXPECT_EQ(plan.screens[0].screen, 'C');
  EXPECT_EQ(plan.screens[0].label, "East Asia 2");
  EXPECT_EQ(plan.screens[1].screen, 'D');
  EXPECT_EQ(plan.screens[1].label, "East Asia 3");
  EXPECT_EQ(plan.screens[0].zones.size() + plan.screens[1].zones.size(), 60u);
}

// Items for which no screen is left are left out, the first regions
// placed whole.
TEST(ZoneScreens, WhatNoScreenIsLeftForIsLeftOut) {
  // Only screen 7 is empty. Europe west comes first in region order and takes it, with Berlin
  // (index 1) ahead of Paris (index 0) by name. Pacific and the region missing from the table get
  // nothing.
  std::vector<ScreenItem> items = {{"Europe west", "Paris"}, {"Europe west", "Berlin"}, {"Pacific", "Apia"},
                                   {"Made-up Land", "Nowhere"}};
  ScreenUse use;
  use.places.fill(1);
  use.places[screen_index('7')] = 0;
  const ScreenPlan plan = plan_screens(items, use);
  ASSERT_EQ(plan.screens.size(), 1u);
  EXPECT_EQ(plan.screens[0].screen, '7');
  EXPECT_EQ(plan.screens[0].label, "Europe west");
  EXPECT_EQ(plan.screens[0].zones, (std::vector<std::size_t>{1, 0}));  // in name order
  EXPECT_EQ(plan.left_out, (std::vector<std::size_t>{2, 3}));  // a region not in the table comes last
}

TEST(ZoneScreens, NoZonesNoScreens) {
  // No zones give an empty plan with no error, unlike the no-free-screen case, where the empty
  // plan comes with an error.
  std::string error;
  EXPECT_TRUE(plan_zone_screens({}, ScreenUse{}, error).empty());
  EXPECT_EQ(error, "");
}

}  // namespace
