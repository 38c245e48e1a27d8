// The screen name file: absent (no names, as before), present (its bytes
// and names), damaged (a table of broken files, each with its message,
// no names, and never written over).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "store/screen_names.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Each test gets its own scratch directory, so a file written by one test never reaches another;
// path() is the screen name file inside it.
class ScreenNameFile : public ::testing::Test {
 protected:
  std::string path() const { return dir_.file(kScreenNameFileName); }

  // Names the given screens, saves them and returns the bytes that reached the disk; a refused
  // name or failed save marks the test failed but still returns.
  std::vector<uint8_t> saved(const std::vector<std::pair<char, std::string>>& names) {
    ScreenNames set;
    for (const auto& [screen, name] : names) EXPECT_TRUE(set.set_name(screen, name)) << screen;
    std::string error;
    EXPECT_TRUE(set.save(dir_.path(), error)) << error;
    return read_file(path());
  }

  ScratchDirectory dir_;
};

TEST_F(ScreenNameFile, WithoutTheFileScreensHaveNoNames) {
  ScreenNames names;
  std::string error;
  EXPECT_TRUE(names.load(dir_.path(), error));
  // With no file, load succeeds but present() stays false; that is how a missing file is told
  // apart from a damaged one.
  EXPECT_FALSE(names.present());
  for (char screen : kScreenCharacters) EXPECT_EQ(names.name_of(screen), "") << screen;
}

TEST_F(ScreenNameFile, BytesFollowTheLayoutAndNamesComeBack) {
  const std::vector<uint8_t> bytes = saved({{'A', "Europe west"}, {'9', "Z\x81rich and around   "}});
  // A 16-byte header: the 8-byte magic, then the version, name width and name count at offsets 8,
  // 10 and 12, low byte first.
  std::vector<uint8_t> expected = {'H', 'L', 'S', 'C', 'R', 'E', 'E', 'N', 1, 0, 32, 0, 36, 0, 0, 0};
  // 36 slots of 32 bytes follow, giving 1168 bytes; unnamed slots stay all zero.
  expected.resize(16 + 36 * 32, 0);
  const std::string europe = "Europe west", zurich = "Z\x81rich and around";
  std::copy(europe.begin(), europe.end(), expected.begin() + 16);
  // Slots run A to Z and then 0 to 9, so '9' lands in slot 26 + 9 = 35; the trailing spaces given
  // to set_name are not stored.
  std::copy(zurich.begin(), zurich.end(), expected.begin() + 16 + 35 * 32);
  EXPECT_EQ(bytes, expected);

  ScreenNames names;
  std::string error;
  ASSERT_TRUE(names.load(dir_.path(), error)) << error;
  EXPECT_TRUE(names.present());
  EXPECT_EQ(names.name_of('A'), "Europe west");
  EXPECT_EQ(names.name_of('9'), "Z\x81rich and around");
  EXPECT_EQ(names.name_of('B'), "");
  EXPECT_EQ(names.name_of('a'), "") << "screens are upper-case letters and digits";
}

TEST_F(ScreenNameFile, SetNameRefusesWhatTheFileCannotHold) {
  ScreenNames names;
  EXPECT_FALSE(names.set_name('a', "Lower"));
  EXPECT_FALSE(names.set_name('\0', "None"));
  // A name holds at most 30 characters after its trailing spaces are cut, so 31 is refused while
  // 30 plus three spaces is kept.
  EXPECT_FALSE(names.set_name('A', std::string(31, 'x')));
  EXPECT_FALSE(names.set_name('A', "Tab\there"));
  EXPECT_FALSE(names.set_name('A', "Del\x7f"));
  EXPECT_TRUE(names.set_name('A', std::string(30, 'x') + "   "));
  EXPECT_EQ(names.name_of('A'), std::string(30, 'x'));
  EXPECT_TRUE(names.set_name('A', ""));
  EXPECT_EQ(names.name_of('A'), "");
}

TEST_F(ScreenNameFile, EachBrokenFileGivesItsMessageNoNamesAndIsNeverWrittenOver) {
  const std::vector<uint8_t> good = saved({{'A', "Europe west"}, {'B', "Africa"}});
  // Screen B's slot starts after the header and A's slot: 16 + 32 = 48.
  constexpr int kSlotB = 16 + 32;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "it does not begin as a screen name file"},
      {"another magic", [](auto& b) { b[7] = 'X'; }, "it does not begin as a screen name file"},
      {"version 2", [](auto& b) { b[8] = 2; }, "version 2 with 36 names of 32 bytes is not known"},
      {"names of 16 bytes", [](auto& b) { b[10] = 16; }, "version 1 with 36 names of 16 bytes is not known"},
      {"26 names", [](auto& b) { b[12] = 26; }, "version 1 with 26 names of 32 bytes is not known"},
      {"cut short", [](auto& b) { b.pop_back(); }, "its length of 1167 bytes does not hold 36 names"},
      {"a byte too many", [](auto& b) { b.push_back(0); }, "its length of 1169 bytes does not hold 36 names"},
      {"a name too long", [](auto& b) { std::fill(b.begin() + kSlotB, b.begin() + kSlotB + 31, 'x'); },
       "the name of screen B is longer than 30 characters"},
      {"a control character", [](auto& b) { b[kSlotB + 2] = '\n'; }, "the name of screen B holds a control character"},
      {"bytes after a name", [](auto& b) { b[kSlotB + 31] = 'x'; }, "bytes follow the name of screen B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    write_file(path(), bytes);
    ScreenNames names;
    std::string error;
    EXPECT_FALSE(names.load(dir_.path(), error));
    EXPECT_EQ(error, "The screen name file " + path() + " is damaged: " + c.message + ".");
    // A damaged file still counts as present, yet yields no names, and save refuses to write, so
    // the damaged bytes stay on disk unchanged.
    EXPECT_TRUE(names.present());
    EXPECT_EQ(names.name_of('A'), "");
    EXPECT_TRUE(names.set_name('A', "Mine"));
    EXPECT_FALSE(names.save(dir_.path(), error));
    EXPECT_NE(error.find("It is left as it is."), std::string::npos) << error;
    EXPECT_EQ(read_file(path()), bytes);
  }
}

TEST_F(ScreenNameFile, AFileThatCannotBeReadIsNamedAndLeftAlone) {
  // A directory at the file's path is reported as not a regular file, and save leaves it in place.
  std::filesystem::create_directory(path());
  ScreenNames names;
  std::string error;
  EXPECT_FALSE(names.load(dir_.path(), error));
  EXPECT_EQ(error, "The screen name file " + path() + " is not a regular file.");
  EXPECT_FALSE(names.save(dir_.path(), error));
  EXPECT_TRUE(std::filesystem::is_directory(path()));
}

}  // namespace
}  // namespace store_test
