// The two index keys of a record, in horalis's form and in the rebuild's,
// for well-formed records and for records whose terminators were
// overwritten.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/place_record.h"

namespace {

// A record of 91 bytes laid down as given: text covers the record from byte
// 0, the rest stays NUL.
PlaceRecord raw_record(const std::string& text) {
  PlaceRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, text.data(), std::min(text.size(), sizeof record));
  return record;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// A well-formed record: name, short name and sound key padded, each with its
// NUL, then "0" as the GMT adjust.
std::string fields(const std::string& name, const std::string& sound) {
  return name + spaces(40 - name.size()) + '\0' + "short     " + '\0' + sound +
         spaces(10 - sound.size()) + '\0' + "0      " + '\0';
}

struct KeyCase {
  const char* what;
  std::string record;
  IndexRole role;
  std::string stored;   // horalis's key
  std::string rebuilt;  // horafix's key
};

TEST(PlaceKeys, BothFormsFromTheRecordLayout) {
  std::string no_name_end = fields("Paris", "PRS");
  no_name_end[40] = 'x';  // the name's terminator overwritten, short name follows at 41
  std::string no_sound_end = fields("Oslo", "osl");
  no_sound_end[62] = 'q';  // the sound key's terminator overwritten, GMT adjust at 63
  const KeyCase cases[] = {
      {"name upper-cased, padding kept", fields("Paris", "PRS"), IndexRole::names,
       "PARIS" + spaces(35), "PARIS" + spaces(35)},
      {"only a to z change", fields("a\xe9z-{1}", "AZ"), IndexRole::names,
       "A\xe9Z-{1}" + spaces(33), "A\xe9Z-{1}" + spaces(33)},
      {"sound key as stored", fields("Oslo", "OSL"), IndexRole::sounds, "OSL" + spaces(7),
       "OSL" + spaces(7)},
      {"a lower-case sound key is upper-cased by the rebuild only", fields("Oslo", "osl"),
       IndexRole::sounds, "osl" + spaces(7), "OSL" + spaces(7)},
      {"a NUL inside the name ends the key", std::string("AB\0CD", 5) + spaces(35) + '\0',
       IndexRole::names, "AB", "AB"},
      {"name without terminator", no_name_end, IndexRole::names, "PARIS" + spaces(35),
       "PARIS" + spaces(35) + "X"},
      {"sound key without terminator", no_sound_end, IndexRole::sounds, "osl" + spaces(7),
       "OSL" + spaces(7) + "Q"},
      {"no NUL anywhere", std::string(91, 'k'), IndexRole::names, std::string(40, 'K'),
       std::string(41, 'K')},
      {"no NUL anywhere, sound key", std::string(91, 'k'), IndexRole::sounds, std::string(10, 'k'),
       std::string(11, 'K')},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PlaceRecord record = raw_record(c.record);
    const IndexEntry stored = place_key(record, c.role, 91 * 7);
    EXPECT_EQ(std::string(stored.key), c.stored);
    EXPECT_EQ(stored.data_position, 91 * 7);
    EXPECT_EQ(stored.child, -1);
    const IndexEntry rebuilt = place_key(record, c.role, 91, KeyForm::rebuilt);
    EXPECT_EQ(std::string(rebuilt.key), c.rebuilt);
    EXPECT_EQ(rebuilt.data_position, 91);
    EXPECT_EQ(rebuilt.child, -1);
  }
}

TEST(PlaceKeys, OnlyLettersAToZAreUpperCased) {
  char key[] = "az\xe9\xfc-09 {`";
  key_upper(key);
  EXPECT_STREQ(key, "AZ\xe9\xfc-09 {`");
}

}  // namespace
