// The places a city load chooses, from a made-up gazetteer over real
// zones: the cities of the population, larger first and named apart, then
// one place for each zone they leave uncovered.
#include <gtest/gtest.h>

#include <ctime>

#include "time/zone_table.h"
#include "tools/city_load.h"

namespace {

// The gazetteer holds nine cities, but only the four Taizhou rows, Kyiv and Phoenix reach the
// 1000000 passed to choose_city_places below; Harbin, Denver and Boulder fall short of it.
TEST(CityChoice, BigCitiesThenTheZonesTheyLeaveUncovered) {
  const Gazetteer gazetteer({
      {"Taizhou", "Jiangsu", "China", "CN", "Asia/Shanghai", 1200000},
      {"Taizhou", "Zhejiang", "China", "CN", "Asia/Shanghai", 1400000},
      {"Taizhou", "Zhejiang", "China", "CN", "Asia/Shanghai", 1100000},
      {"Taizhou", "Jiangsu", "China", "CN", "Asia/Shanghai", 1050000},
      {"Kyiv", "Kyiv City", "Ukraine", "UA", "Europe/Kiev", 2800000},
      {"Phoenix", "Arizona", "United States", "US", "America/Phoenix", 1600000},
      {"Boulder", "Colorado", "United States", "US", "America/Denver", 100000},
      {"Denver", "Colorado", "United States", "US", "America/Denver", 700000},
      {"Harbin", "Heilongjiang", "China", "CN", "Asia/Harbin", 900000},
  });
  // Troll has a row here but no city in the gazetteer, so its place can only come from this table.
  const std::vector<ZoneTableEntry> table = {
      {"CN", "Asia/Shanghai"}, {"US", "America/Denver"}, {"US", "America/Phoenix"},
      {"UA", "Europe/Kyiv"},   {"AQ", "Antarctica/Troll"},
  };
  // Kyiv's old zone name is followed to the table's Europe/Kyiv. Harbin is too small to be chosen,
  // and its zone, Shanghai, is already covered by Taizhou.
  const ZoneAliases aliases = {{"Europe/Kiev", "Europe/Kyiv"}, {"Asia/Harbin", "Asia/Shanghai"}};
  const std::vector<LinkedPlace> places = choose_city_places(gazetteer, table, aliases, 1000000, std::time(nullptr));
  struct Expected {
    const char* name;
    const char* zone;
    const char* country;
    const char* region;
  };
  // The Taizhou names follow from population: 1400000 takes the bare name, 1200000 adds Jiangsu,
  // 1100000 adds Zhejiang, and 1050000, whose Jiangsu form is taken, adds China. Denver and Troll
  // then follow in the table's order.
  const Expected expected[] = {
      {"Kyiv", "Europe/Kyiv", "UA", "Europe east"},  // followed through its link
      {"Phoenix", "America/Phoenix", "US", "North America west"},
      {"Taizhou", "Asia/Shanghai", "CN", "East Asia"},
      {"Taizhou, Jiangsu", "Asia/Shanghai", "CN", "East Asia"},
      {"Taizhou, Zhejiang", "Asia/Shanghai", "CN", "East Asia"},
      {"Taizhou, China", "Asia/Shanghai", "CN", "East Asia"},
      // Denver keeps a daylight saving that Phoenix does not: its largest city.
      {"Denver", "America/Denver", "US", "North America west"},
      // Troll has no city: the zone's own name.
      {"Troll", "Antarctica/Troll", "AQ", "Antarctica"},
  };
  // Checking the size first keeps the loop within both arrays.
  ASSERT_EQ(places.size(), std::size(expected));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].name, expected[i].name) << i;
    EXPECT_EQ(places[i].zone, expected[i].zone) << i;
    EXPECT_EQ(places[i].country, expected[i].country) << i;
    EXPECT_EQ(places[i].region, expected[i].region) << i;
  }
}

TEST(CityChoice, NamesTakenGetStateThenCountryThenANumberWithinFortyCharacters) {
  const std::string long_name = "Chak Two Hundred Forty-nine Thal Development Authority";
  const Gazetteer gazetteer({
      {long_name, "Punjab", "Pakistan", "PK", "Asia/Karachi", 9},
      {long_name, "Punjab", "Pakistan", "PK", "Asia/Karachi", 8},
      {long_name, "Punjab", "Pakistan", "PK", "Asia/Karachi", 7},
      {"Sao Paulo", "Sao Paulo", "Brazil", "BR", "America/Sao_Paulo", 6},
      {"Sao Paulo", "Sao Paulo", "Brazil", "BR", "America/Sao_Paulo", 5},
  });
  std::vector<std::string> names;
  // With a threshold of 0 every row is chosen, and the empty table and aliases add no zone places.
  for (const LinkedPlace& place : choose_city_places(gazetteer, {}, {}, 0, std::time(nullptr))) names.push_back(place.name);
  // The 54-letter name is cut to 40. Its later copies keep 38 letters plus " 2" or " 3", which
  // makes 40 again.
  EXPECT_EQ(names, (std::vector<std::string>{long_name.substr(0, 40), long_name.substr(0, 38) + " 2",
                                             long_name.substr(0, 38) + " 3", "Sao Paulo", "Sao Paulo, Brazil"}));
}

}  // namespace
