#include "store/sound_key.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The key of name without its trailing spaces; also checks that exactly ten
// characters were written and nothing after them.
std::string key_of(const std::string& name) {
  char buffer[kSoundKeyLength + 2];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  make_sound_key(name.c_str(), buffer, kSoundKeyLength);
  EXPECT_EQ(buffer[kSoundKeyLength], '#') << name << ": wrote past the key";
  std::string key(buffer, kSoundKeyLength);
  const auto last = key.find_last_not_of(' ');
  const std::string code = last == std::string::npos ? "" : key.substr(0, last + 1);
  EXPECT_EQ(code.find(' '), std::string::npos) << name << ": gap in key";
  return code;
}

struct KeyCase {
  const char* name;
  const char* key;
};

constexpr KeyCase kKeyCases[] = {
    // Worked examples.
    {"LONDON", "LNTN"},
    {"PHILADELPHIA", "FLTLF"},
    {"KNOXVILLE", "NKSFL"},
    {"SCHENECTADY", "SKNKTTY"},
    {"BRONX", "BRNK"},
    // Letter case, blanks and punctuation make no difference.
    {"New York", "NYRK"},
    {"NEW YORK", "NYRK"},
    {"NewYork", "NYRK"},
    {"St. John's", "STJNS"},
    {"Z\xC3\xBCRICH", "SRX"},  // bytes outside A-Z are dropped
    // Names without letters.
    {"", ""},
    {"          ", ""},
    {"1234-/.!", ""},
    // First letters.
    {"GNOME", "NM"},
    {"AEGEAN", "EJN"},
    {"PNEUMA", "NM"},
    {"WRIGHT", "RT"},
    {"WHITEHORSE", "WTHRS"},
    {"WHEELING", "WLNJ"},
    {"XALAPA", "SLP"},
    {"X", "S"},
    // Vowels count only first.
    {"ISAAC", "ISS"},
    {"OHIO", "OH"},
    // B.
    {"LAMB", "LM"},
    {"BOB", "BB"},
    {"ABB", "ABB"},
    {"ABBA", "AB"},
    // C.
    {"SCHOOL", "SKL"},
    {"SCIENCE", "SNS"},
    {"CHURCH", "XRX"},
    {"CIAO", "X"},
    {"MARC", "MRS"},
    {"ACCRA", "AKKR"},
    {"SCOTT", "SKT"},
    // D.
    {"EDGE", "EJ"},
    {"MADG", "MJ"},
    {"ODD", "OT"},
    // G.
    {"SIGN", "SN"},
    {"SIGNED", "SNT"},
    {"HIGH", "HF"},
    {"LEIGHTON", "LTN"},
    {"BIGGS", "BKS"},
    {"BERG", "BRJ"},
    {"GIBRALTAR", "JBRLTR"},
    {"GIG", "J"},
    {"GOA", "K"},
    {"SHANGHAI", "XN"},
    // H.
    {"HAHA", "HH"},
    {"BACH", "BX"},
    {"UTAH", "UT"},
    {"THE HAGUE", "0HK"},
    // K and Q are coded each time.
    {"KK", "KK"},
    {"BECK", "BK"},
    {"QATAR", "KTR"},
    {"QQ", "KK"},
    // P.
    {"APPLE", "APL"},
    {"PHOENIX", "FNKS"},
    // S.
    {"ASIA", "AX"},
    {"MISSION", "MSXN"},
    {"OSI", "OS"},
    {"BASIL", "BSL"},
    {"ASSISI", "ASSS"},
    // T.
    {"THAMES", "0MS"},
    {"NATION", "NXN"},
    {"TITAN", "TTN"},
    {"ATTICA", "ATTK"},
    {"MATCH", "MX"},
    // V.
    {"VIENNA", "VN"},
    {"KIEV", "KF"},
    {"VAN NUYS", "VNS"},
    // W and Y, the end of the word counting as a vowel.
    {"NORWAY", "NRWY"},
    {"WARSAW", "WRSW"},
    {"YORK", "YRK"},
    {"BYRD", "BRT"},
    // X keeps its S unless its K is the fourth or the last code.
    {"XX", "SKS"},
    {"BDFJLMNPX", "BTFJLMNPKS"},
    {"BDFJLMNPRX", "BTFJLMNPRK"},
    // Z.
    {"ZURICH", "SRX"},
    {"PIZZA", "PS"},
    // Long names stop at ten codes.
    {"BDFJLMNPRSTV", "BTFJLMNPRS"},
    {"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", "LNFRPLKNJL"},
};

TEST(SoundKey, Cases) {
  for (const KeyCase& c : kKeyCases) EXPECT_EQ(key_of(c.name), c.key) << c.name;
}

// Names in code page 437: an accented letter sounds as its base letter, a
// ligature as its two letters, so each name gets the key of its plain
// spelling. ("Sao Paulo" has no accented twin: code page 437 has no a with
// a tilde, and the place form refuses that letter.)
TEST(SoundKey, AccentedLettersSoundAsTheirBaseLetters) {
  const struct {
    const char* accented;
    const char* plain;
    const char* key;
  } cases[] = {
      {"Z\x81rich", "Zurich", "SRX"},
      {"Z\x9aRICH", "ZURICH", "SRX"},
      {"Montr\x82" "al", "Montreal", "MNTRL"},
      {"Reykjav\xa1k", "Reykjavik", "RKJFK"},
      {"Espa\xa4" "a", "Espana", "ESPN"},
      {"Cura\x87" "ao", "Curacao", "KRK"},
      {"\x90vora", "Evora", "EFR"},
      {"\x8flesund", "Alesund", "ALSNT"},
      {"K\x94ln", "Koln", "KLN"},
      {"M\x81nchen", "Munchen", "MNXN"},
      {"Stra\xe1" "e", "Strasse", "STRS"},
      {"\x92" "beltoft", "Aebeltoft", "EBLTFT"},
      {"Sao Paulo", "Sao Paulo", "SPL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_of(c.accented), c.key) << c.plain;
    EXPECT_EQ(key_of(c.plain), c.key) << c.plain;
  }
  // Other bytes of the upper half are no letters: Greek, signs, lines.
  EXPECT_EQ(key_of("\xe0\xe2\xe4 \x9c\xb3\xdb"), "");
  EXPECT_EQ(key_of("Lima \xe4\xb3"), "LM");
}

TEST(SoundKey, ReadsOnlyTheFirstEightyCharacters) {
  EXPECT_EQ(key_of(std::string(80, ' ') + "LONDON"), "");
  EXPECT_EQ(key_of(std::string(79, ' ') + "LONDON"), "L");
  // Eighty characters that each stand for two letters.
  EXPECT_EQ(key_of(std::string(80, '\xe1') + "LONDON"), "S");
  EXPECT_EQ(key_of(std::string(79, '\x91') + "LONDON"), "EL");
}

TEST(SoundKey, FillsARecordFieldWithSpaces) {
  // A record's 40-character name into its 10-character key.
  char name[41] = "PARIS                                   ";
  char key[kSoundKeyLength + 1] = "XXXXXXXXX";
  key[kSoundKeyLength] = '\0';
  make_sound_key(name, key, kSoundKeyLength);
  EXPECT_STREQ(key, "PRS       ");
}

}  // namespace
