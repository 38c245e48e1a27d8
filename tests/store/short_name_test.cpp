// Short names that can be read: long names lose spaces and punctuation,
// then vowels from their end, then letters; a short name taken on the same
// screen gets a number.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/place_record.h"

namespace {

TEST(ReadableShortName, LongNamesLoseSpacesThenVowelsThenLetters) {
  struct Case {
    const char* name;
    const char* short_name;
  };
  const Case cases[] = {
      {"Lima", "Lima"},
      {"Vladivostok", "Vladivostk"},
      {"Los Angeles", "LosAngeles"},
      {"Indianapolis", "Indianapls"},
      {"Kaliningrad", "Kaliningrd"},
      {"Scoresbysund", "Scorsbysnd"},
      {"Rio de Janeiro", "RiodeJaner"},
      {"St. Petersburg", "StPetrsbrg"},
      {"Ho Chi Minh City", "HoChMnhCty"},
      {"Ouagadougou", "Ouagadougo"},
      {"Aeaeaeaeaeaeae", "Aeaeaeaeae"},  // the first letter stays
      {"Taizhou, Jiangsu", "TaizhoJngs"},
      {"Krung Thep Maha Nakhon Amon Rattanakosin", "KrngThpMhN"},
      {"Z\x81rich-Oerlikon", "Z\x81richrlkn"},  // an accented vowel is a vowel
      {"Ciudad Nezahualc\xa2yotl", "CddNzhlcyt"},  // then letters go
      {"12345678901", "1234567890"},
  };
  for (const Case& c : cases) EXPECT_EQ(place_readable_short_name(c.name, {}), c.short_name) << c.name;
}

TEST(ReadableShortName, AShortNameTakenOnTheScreenGetsTheLowestFreeNumber) {
  std::set<std::string> taken;
  const char* names[] = {"Springfield", "Springfield, Illinois", "Springfield, Missouri", "Springfield, Ohio",
                         "Springfield, Massachusetts", "Paris", "Paris, Texas"};
  std::vector<std::string> given;
  for (const char* name : names) {
    given.push_back(place_readable_short_name(name, taken));
    EXPECT_TRUE(taken.insert(given.back()).second) << name << " got " << given.back() << " twice";
    EXPECT_LE(given.back().size(), 10u) << name;
  }
  EXPECT_EQ(given, (std::vector<std::string>{"Springfild", "Sprngfldll", "SprngfldMs", "Springfldh",
                                             "SprngfldM2", "Paris", "ParisTexas"}));
  EXPECT_EQ(place_readable_short_name("Paris", taken), "Paris2");
  taken = {"Kaliningrd", "Kaliningr2"};
  EXPECT_EQ(place_readable_short_name("Kaliningrad", taken), "Kaliningr3");
  for (int n = 2; n <= 10; ++n) taken.insert("Lima" + std::to_string(n));
  taken.insert("Lima");
  EXPECT_EQ(place_readable_short_name("Lima", taken), "Lima11");
}

}  // namespace
