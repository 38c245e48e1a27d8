// The gazetteer: a small made-up world for the rules of matching (folding,
// kinds, order, limit), and libgeonames' own cities for a table of queries
// and the city each lists first, and for relations that hold for any
// release of the data (kinds in order, larger cities first within a kind).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/sound_key.h"
#include "time/gazetteer.h"

namespace {

std::vector<std::string> names_of(const Gazetteer& gazetteer, const std::vector<uint32_t>& found) {
  std::vector<std::string> names;
  for (uint32_t i : found) names.push_back(gazetteer.cities()[i].name);
  return names;
}

// ---- A made-up world --------------------------------------------------------------

const Gazetteer& small_world() {
  static const Gazetteer world({
      {"Sanaa", "Amanat al Asimah", "Yemen", "YE", "Asia/Aden", 1937451},
      {"San Francisco", "California", "United States", "US", "America/Los_Angeles", 864816},
      {"San Jose", "California", "United States", "US", "America/Los_Angeles", 1026908},
      {"Los Angeles", "California", "United States", "US", "America/Los_Angeles", 3971883},
      {"Francisco Morato", "Sao Paulo", "Brazil", "BR", "America/Sao_Paulo", 154472},
      {"Sao Paulo", "Sao Paulo", "Brazil", "BR", "America/Sao_Paulo", 10021295},
      {"Z\x81rich", "Zurich", "Switzerland", "CH", "Europe/Zurich", 341730},
      {"N'Djamena", "Chari-Baguirmi", "Chad", "TD", "Africa/Ndjamena", 721081},
      {"St. Louis", "Missouri", "United States", "US", "America/Chicago", 315685},
      {"Georgetown", "Demerara-Mahaica", "Guyana", "GY", "America/Guyana", 235017},
      {"Tbilisi", "Tbilisi", "Georgia", "GE", "Asia/Tbilisi", 1049498},
      {"Atlanta", "Georgia", "United States", "US", "America/New_York", 463878},
  });
  return world;
}

TEST(GazetteerFold, LettersWithoutCaseOrAccentsAndPunctuationAsSpace) {
  EXPECT_EQ(gazetteer_fold("Z\x81rich"), "ZURICH");
  EXPECT_EQ(gazetteer_fold("Stra\xe1" "e"), "STRASSE");
  EXPECT_EQ(gazetteer_fold("  N'Djamena"), "NDJAMENA");
  EXPECT_EQ(gazetteer_fold("St. Louis"), "ST LOUIS");
  EXPECT_EQ(gazetteer_fold("Ras al-Khaimah"), "RAS AL KHAIMAH");
  EXPECT_EQ(gazetteer_fold("san  "), "SAN ");
  EXPECT_EQ(gazetteer_fold("10th  of Ramadan"), "10TH OF RAMADAN");
  EXPECT_EQ(gazetteer_fold(" - "), "");
}

TEST(GazetteerSearch, KindsInOrderEachLargerFirst) {
  const Gazetteer& world = small_world();
  struct Case {
    const char* query;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Names first (larger first), then a later word of a name.
      {"san", {"Sanaa", "San Jose", "San Francisco"}},
      {"san ", {"San Jose", "San Francisco", "Sanaa"}},  // Sanaa by sound
      {"francisco", {"Francisco Morato", "San Francisco"}},
      // Then countries and states, a city once at its best kind.
      {"sao", {"Sao Paulo", "Francisco Morato"}},
      {"california", {"Los Angeles", "San Jose", "San Francisco"}},
      {"georgia", {"Tbilisi", "Atlanta", "Georgetown"}},  // Georgetown by sound
      {"geo", {"Georgetown", "Tbilisi", "Atlanta"}},
      // Folded letters and punctuation.
      {"zur", {"Z\x81rich"}},
      {"Z\x81R", {"Z\x81rich"}},
      {"ndj", {"N'Djamena"}},
      {"n'dj", {"N'Djamena"}},
      {"st l", {"St. Louis"}},
      {"st. l", {"St. Louis"}},
      // Then by sound: the same key, then keys that begin with it.
      {"Zuerich", {"Z\x81rich"}},
      {"Los Anjeles", {"Los Angeles"}},
      {"Jorj", {"Georgetown"}},  // a longer key
      {"Sr", {}},  // a key of one sound (S) that no city has alone
      // Nothing to match.
      {"", {}},
      {" ", {}},
      {"qqq", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(world, world.search(c.query, 10)), c.names) << c.query;
}

TEST(GazetteerSearch, TheLimitKeepsTheBest) {
  const Gazetteer& world = small_world();
  EXPECT_EQ(names_of(world, world.search("california", 2)), (std::vector<std::string>{"Los Angeles", "San Jose"}));
  EXPECT_EQ(names_of(world, world.search("san", 1)), (std::vector<std::string>{"Sanaa"}));
  EXPECT_TRUE(world.search("san", 0).empty());
}

// ---- libgeonames' cities ----------------------------------------------------------

const City& first_of(const char* query) {
  const Gazetteer& world = Gazetteer::world();
  static const City kNone;
  const std::vector<uint32_t> found = world.search(query, 20);
  return found.empty() ? kNone : world.cities()[found.front()];
}

TEST(WorldCities, EveryCityHasAZoneAndTextOfTheCodePage) {
  const Gazetteer& world = Gazetteer::world();
  ASSERT_GT(world.cities().size(), 20000u);
  for (const City& city : world.cities()) {
    EXPECT_FALSE(city.name.empty());
    EXPECT_EQ(city.country_code.size(), 2u) << city.name;
    EXPECT_NE(city.zone.find('/'), std::string::npos) << city.name;
    for (const std::string* text : {&city.name, &city.state, &city.country})
      for (char c : *text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << city.name;
  }
}

TEST(WorldCities, EachQueryListsItsCityFirst) {
  struct Case {
    const char* query;
    const char* name;
    const char* country_code;
  };
  const Case cases[] = {
      {"sao p", "Sao Paulo", "BR"},              // accented in GeoNames, plain here
      {"S\x84o P", "Sao Paulo", "BR"},            // typed with another accent
      {"zur", "Zurich", "CH"},
      {"san fr", "San Francisco", "US"},
      {"mumbai", "Mumbai", "IN"},
      {"lumpur", "Kuala Lumpur", "MY"},          // a later word
      {"janeiro", "Rio de Janeiro", "BR"},
      {"germany", "Berlin", "DE"},               // a country
      {"california", "Los Angeles", "US"},       // a state
      {"Zuerich", "Zurich", "CH"},               // misspellings, by sound
      {"Kolkatta", "Kolkata", "IN"},
      {"Kopenhagen", "Copenhagen", "DK"},
      {"Moskow", "Moscow", "RU"},
      {"Bangalore", "Bengaluru", "IN"},
  };
  for (const Case& c : cases) {
    const City& city = first_of(c.query);
    EXPECT_EQ(city.name, c.name) << c.query;
    EXPECT_EQ(city.country_code, c.country_code) << c.query;
  }
  EXPECT_EQ(first_of("san fr").zone, "America/Los_Angeles");
}

// One letter lists first the largest city whose name begins with it.
TEST(WorldCities, OneLetterListsTheLargestCityOfThatLetter) {
  const Gazetteer& world = Gazetteer::world();
  for (const char* letter : {"a", "m", "t", "z"}) {
    const City* largest = nullptr;
    for (const City& city : world.cities())
      if (gazetteer_fold(city.name).front() == gazetteer_fold(letter).front() &&
          (largest == nullptr || city.population > largest->population))
        largest = &city;
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(&first_of(letter), largest) << letter;
  }
}

// The kind a city matches query by, as the search defines them: 0 name,
// 1 a later word, 2 country or state, 3 sound (the same key), 4 a longer
// sound key, 5 none.
int kind_of(const City& city, const std::string& query) {
  const std::string q = gazetteer_fold(query);
  const auto begins = [&](const std::string& text) { return text.compare(0, q.size(), q) == 0; };
  const std::string name = gazetteer_fold(city.name);
  if (begins(name)) return 0;
  for (std::size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at + 1))
    if (begins(name.substr(at + 1))) return 1;
  if (begins(gazetteer_fold(city.country)) || begins(gazetteer_fold(city.state))) return 2;
  const auto key = [](const std::string& text) {
    char out[11] = {};
    make_sound_key(text.substr(0, 40).c_str(), out, 10);
    std::string k(out, 10);
    return k.erase(k.find_last_not_of(' ') + 1);
  };
  const std::string query_key = key(query), city_key = key(city.name);
  if (!query_key.empty() && city_key == query_key) return 3;
  if (!query_key.empty() && city_key.compare(0, query_key.size(), query_key) == 0) return 4;
  return 5;
}

TEST(WorldCities, KindsComeInOrderAndLargerCitiesFirstWithinEach) {
  const Gazetteer& world = Gazetteer::world();
  for (const char* query : {"s", "sa", "san", "new", "por", "york", "china", "texas", "brazil", "Munchen", "Kiev",
                            "ist", "a", "xi"}) {
    const std::vector<uint32_t> found = world.search(query, 300);
    ASSERT_FALSE(found.empty()) << query;
    std::vector<uint32_t> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << query << ": a city twice";
    for (std::size_t i = 0; i < found.size(); ++i) {
      const City& city = world.cities()[found[i]];
      const int kind = kind_of(city, query);
      EXPECT_LT(kind, 5) << query << ": " << city.name << " does not match";
      if (i == 0) continue;
      const City& before = world.cities()[found[i - 1]];
      const int kind_before = kind_of(before, query);
      EXPECT_LE(kind_before, kind) << query << ": " << before.name << " before " << city.name;
      if (kind_before == kind) {
        EXPECT_GE(before.population, city.population) << query << ": " << before.name << " before " << city.name;
      }
    }
  }
}

}  // namespace
