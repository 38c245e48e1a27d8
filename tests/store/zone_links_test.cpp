// The zone link file: its bytes, links kept and dropped by name key, atomic
// replacement, and a table of broken files that each give their message
// and no links.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "store/zone_links.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// A 40-byte name field as the place form leaves it.
std::string name_field(const std::string& name) { return name + std::string(40 - name.size(), ' '); }

// Each test gets its own ScratchDirectory in dir_, so the link file at path() starts absent, and
// every save and load in a test works on that one directory.
class ZoneLinkFile : public ::testing::Test {
 protected:
  // The link file under its upper-case name; tests that rename it build the other path through
  // dir_.file themselves.
  std::string path() const { return dir_.file(kZoneLinkFileName); }

  // Saves a set of links and returns the file's bytes.
  std::vector<uint8_t> saved(const std::vector<std::tuple<int32_t, std::string, std::string>>& links) {
    // A fresh set on each call, so the file holds exactly the links given. Names go through
    // name_field, so each must be 40 characters or fewer, and every link is expected to be
    // accepted.
    ZoneLinks set;
    for (const auto& [position, name, zone] : links) EXPECT_TRUE(set.link(position, name_field(name), zone));
    std::string error;
    EXPECT_TRUE(set.save(dir_.path(), error)) << error;
    // The bytes are read back from disk after the save, so they show what save wrote rather than
    // what the set holds.
    return read_file(path());
  }

  // One way of breaking a file, and the message it must give.
  struct Damage {
    // Names the case in failure output.
    const char* what;
    // Edits a copy of the good bytes in place.
    std::function<void(std::vector<uint8_t>&)> damage;
    // The text between "is damaged: " and the closing period of the error.
    const char* message;
  };

  // Each damage done to good is refused with its message, and the set
  // loaded into is left empty.
  void expect_each_refused(const std::vector<uint8_t>& good, const std::vector<Damage>& damages) {
    // Each case starts from an untouched copy of good, so the damages never add up.
    for (const Damage& c : damages) {
      std::vector<uint8_t> bytes = good;
      c.damage(bytes);
      write_file(path(), bytes);
      ZoneLinks links;
      // The set holds a link before the load, so an empty links() afterwards shows that a failed
      // load clears what was there, not just that it added nothing.
      ASSERT_TRUE(links.link(0, name_field("Old"), "Europe/Oslo"));
      std::string error;
      EXPECT_FALSE(links.load(dir_.path(), error)) << c.what;
      EXPECT_EQ(error, "The zone link file " + path() + " is damaged: " + c.message + ".") << c.what;
      EXPECT_TRUE(links.links().empty()) << c.what;
    }
  }

  ScratchDirectory dir_;
};

// A missing file is not an error: load succeeds with an empty error, and a lookup then misses
// without marking the set changed.
TEST_F(ZoneLinkFile, WithoutTheFileThereAreNoLinks) {
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(dir_.path(), error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(links.links().empty());
  EXPECT_EQ(links.zone_of(0, name_field("London")), nullptr);
  EXPECT_FALSE(links.changed());
}

TEST_F(ZoneLinkFile, BytesFollowTheLayout) {
  const std::vector<uint8_t> bytes = saved({{182, "Zurich", "Europe/Zurich"}});
  // The 16-byte header is the 8-byte magic, then version 1 and link size 128 as little-endian
  // 16-bit numbers, then the count 1 as a little-endian 32-bit number. The link begins with its
  // position, 182, in four little-endian bytes.
  std::vector<uint8_t> expected = {'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S', 1, 0, 128, 0, 1, 0, 0, 0,
                                   182, 0, 0, 0};
  // The key is stored upper-cased, so "Zurich" is written as "ZURICH" padded to 40 bytes.
  const std::string key = name_field("ZURICH");
  expected.insert(expected.end(), key.begin(), key.end());
  const std::string zone = "Europe/Zurich";
  expected.insert(expected.end(), zone.begin(), zone.end());
  // The zone starts at offset 44 of the link, right after the key, and zero bytes fill the link to
  // 128 bytes, which makes a 144-byte file.
  expected.resize(16 + 128, 0);
  EXPECT_EQ(bytes, expected);
  // An empty set still writes a version 1 header, with count 0 and nothing after it.
  EXPECT_EQ(saved({}), std::vector<uint8_t>({'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S', 1, 0, 128, 0, 0, 0, 0, 0}));
}

TEST_F(ZoneLinkFile, LinksComeBackInPositionOrder) {
  // Linked in no position order. 91 * 300 = 27300 is still a multiple of 91, so it is a valid
  // position.
  saved({{91 * 300, "New York", "America/New_York"},
         {0, "Kathmandu", "Asia/Kathmandu"},
         {91, "Buenos Aires", "America/Argentina/Buenos_Aires"}});
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir_.path(), error)) << error;
  ASSERT_EQ(links.links().size(), 3u);
  // After the load, links() is in ascending position order whatever order the links were made in.
  EXPECT_EQ(links.links()[0].record_position, 0);
  EXPECT_EQ(links.links()[1].record_position, 91);
  EXPECT_EQ(links.links()[2].record_position, 91 * 300);
  ASSERT_NE(links.zone_of(91, name_field("Buenos Aires")), nullptr);
  EXPECT_EQ(*links.zone_of(91, name_field("Buenos Aires")), "America/Argentina/Buenos_Aires");
  EXPECT_EQ(*links.zone_of(91 * 300, name_field("NEW YORK")), "America/New_York");  // name keys are upper-cased
  EXPECT_EQ(links.zone_of(182, name_field("Kathmandu")), nullptr);                 // no link there
  // Lookups that find a matching name, or find nothing at the position, leave changed() false.
  EXPECT_FALSE(links.changed());
}

TEST_F(ZoneLinkFile, ALinkWhoseNameNoLongerMatchesIsDroppedNotFollowed) {
  saved({{0, "Lima", "America/Lima"}, {91, "Oslo", "Europe/Oslo"}});
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir_.path(), error));
  // A different name key at a linked position returns null and drops the link. This sets
  // changed(), so the next save writes the file without it.
  EXPECT_EQ(links.zone_of(0, name_field("Bogota")), nullptr);  // the slot holds another place now
  EXPECT_TRUE(links.changed());
  EXPECT_EQ(links.zone_of(0, name_field("Lima")), nullptr);  // and the link is gone
  // The save writes the file without Lima, so only the Oslo link comes back on reload.
  ASSERT_TRUE(links.save(dir_.path(), error)) << error;
  ZoneLinks again;
  ASSERT_TRUE(again.load(dir_.path(), error));
  ASSERT_EQ(again.links().size(), 1u);
  EXPECT_EQ(again.links()[0].zone, "Europe/Oslo");
}

TEST_F(ZoneLinkFile, LinkReplacesAndUnlinkRemoves) {
  ZoneLinks links;
  EXPECT_TRUE(links.link(91, name_field("Lima"), "America/Lima"));
  // A second link at the same position replaces the zone rather than adding an entry.
  EXPECT_TRUE(links.link(91, name_field("Lima"), "America/Bogota"));
  ASSERT_EQ(links.links().size(), 1u);
  EXPECT_EQ(links.links()[0].zone, "America/Bogota");
  EXPECT_TRUE(links.unlink(91));
  // unlink is true once, then false, because nothing is left to remove.
  EXPECT_FALSE(links.unlink(91));
  EXPECT_TRUE(links.links().empty());
}

TEST_F(ZoneLinkFile, LinkRefusesWhatTheFileCannotHold) {
  ZoneLinks links;
  // Positions must be non-negative multiples of 91, so -91 and 90 are refused.
  EXPECT_FALSE(links.link(-91, name_field("A"), "Europe/Oslo"));
  EXPECT_FALSE(links.link(90, name_field("A"), "Europe/Oslo"));
  // A zone must be non-empty and hold no space.
  EXPECT_FALSE(links.link(0, name_field("A"), ""));
  EXPECT_FALSE(links.link(0, name_field("A"), "Europe/New York"));
  // The zone field runs from offset 44 to 128, 84 bytes, so 84 characters are refused and 83 still
  // fit.
  EXPECT_FALSE(links.link(0, name_field("A"), std::string(84, 'x')));
  EXPECT_TRUE(links.link(0, name_field("A"), std::string(83, 'x')));
  EXPECT_EQ(links.links().size(), 1u);
}

TEST_F(ZoneLinkFile, SaveReplacesTheFileWholeAndLeavesNothingElse) {
  // HL.DAT gets mode 0640 first, so the test can check that the saved link file copies that mode.
  write_file(dir_.file("HL.DAT"), {});
  ASSERT_EQ(chmod(dir_.file("HL.DAT").c_str(), 0640), 0);
  saved({{0, "Lima", "America/Lima"}});
  // The second save replaces the first file whole, so only the Oslo link remains.
  saved({{91, "Oslo", "Europe/Oslo"}});
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  // Exactly these two names in the directory show that the save leaves no temporary file behind.
  EXPECT_EQ(names, (std::vector<std::string>{"HL.DAT", "HLZONES.LNK"}));
  struct stat status;
  ASSERT_EQ(stat(path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u) << "the link file takes HL.DAT's permissions";
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir_.path(), error));
  ASSERT_EQ(links.links().size(), 1u);
  EXPECT_EQ(links.links()[0].zone, "Europe/Oslo");
}

TEST_F(ZoneLinkFile, ASaveWithoutSyncWritesTheSameFile) {
  // saved() uses the default save. Passing false as the third argument skips the sync but must
  // write identical bytes and still clear changed().
  const std::vector<uint8_t> synced = saved({{0, "Lima", "America/Lima"}});
  std::filesystem::remove(path());
  ZoneLinks links;
  ASSERT_TRUE(links.link(0, name_field("Lima"), "America/Lima"));
  std::string error;
  ASSERT_TRUE(links.save(dir_.path(), error, false)) << error;
  EXPECT_FALSE(links.changed());
  EXPECT_EQ(read_file(path()), synced);
}

TEST_F(ZoneLinkFile, AFileNamedInAnotherCaseIsTheLinkFile) {
  const std::vector<uint8_t> bytes = saved({{0, "Lima", "America/Lima"}});
  // After the rename, load finds the lower-case file, and save writes back to that same name
  // rather than creating the upper-case one.
  std::filesystem::rename(path(), dir_.file("hlzones.lnk"));
  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir_.path(), error));
  ASSERT_EQ(links.links().size(), 1u);
  ASSERT_TRUE(links.link(91, name_field("Oslo"), "Europe/Oslo"));
  ASSERT_TRUE(links.save(dir_.path(), error)) << error;
  EXPECT_FALSE(std::filesystem::exists(path()));
  // 16 + 2 * 128 = 272 bytes: the header plus the Lima and Oslo links.
  EXPECT_EQ(read_file(dir_.file("hlzones.lnk")).size(), 16u + 2 * 128);
}

TEST_F(ZoneLinkFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  ZoneLinks links;
  ASSERT_TRUE(links.link(0, name_field("Lima"), "America/Lima"));
  std::string error;
  // A directory that does not exist makes save fail, and the error names the path it was given.
  EXPECT_FALSE(links.save(dir_.file("missing/"), error));
  EXPECT_NE(error.find("missing/"), std::string::npos) << error;

  // A directory where the file should be cannot be renamed over.
  std::filesystem::create_directory(path());
  error.clear();
  EXPECT_FALSE(links.save(dir_.path(), error));
  EXPECT_NE(error.find("Cannot write the zone link file"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(path()));
  int entries = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir_.path())) ++entries;
  // One entry, the directory itself, shows that the temporary file was removed after the failure.
  EXPECT_EQ(entries, 1);
}

TEST_F(ZoneLinkFile, SomethingOtherThanAFileIsRefusedWithoutWaiting) {
  ZoneLinks links;
  std::string error;
  // A FIFO would block an ordinary read until some writer opened it. load must refuse it at once
  // as not a regular file, and a directory gets the same message.
  ASSERT_EQ(mkfifo(path().c_str(), 0644), 0);
  EXPECT_FALSE(links.load(dir_.path(), error));
  EXPECT_EQ(error, "The zone link file " + path() + " is not a regular file.");
  std::filesystem::remove(path());
  std::filesystem::create_directory(path());
  EXPECT_FALSE(links.load(dir_.path(), error));
  EXPECT_EQ(error, "The zone link file " + path() + " is not a regular file.");
}

// ---- Countries ------------------------------------------------------------------

TEST_F(ZoneLinkFile, ACountryMakesVersionTwoWithTheCodeAfterTheZone) {
  ZoneLinks set;
  ASSERT_TRUE(set.link(182, name_field("Zurich"), "Europe/Zurich"));
  ASSERT_TRUE(set.set_country(182, name_field("Zurich"), "CH"));
  // 273 = 3 * 91. An entry may hold a country with no zone at all.
  ASSERT_TRUE(set.set_country(273, name_field("Typed"), "FR"));  // a country without a zone
  std::string error;
  ASSERT_TRUE(set.save(dir_.path(), error)) << error;
  // One country makes the whole file version 2; the count 2 covers both entries.
  std::vector<uint8_t> expected = {'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S', 2, 0, 128, 0, 2, 0, 0, 0};
  // Builds one 128-byte version 2 link: the position in little-endian bytes (the two low bytes
  // suffice for 182 and 273), the key at 4, the zone at 44, zeros up to 124, the two letters at
  // 124 and 125, then zeros up to 128.
  const auto add_link = [&](int position, const std::string& key, const std::string& zone, const char* country) {
    const std::size_t start = expected.size();
    expected.push_back(static_cast<uint8_t>(position));
    expected.push_back(static_cast<uint8_t>(position >> 8));
    expected.resize(start + 4, 0);
    expected.insert(expected.end(), key.begin(), key.end());
    expected.insert(expected.end(), zone.begin(), zone.end());
    expected.resize(start + 124, 0);
    expected.push_back(static_cast<uint8_t>(country[0]));
    expected.push_back(static_cast<uint8_t>(country[1]));
    expected.resize(start + 128, 0);
  };
  add_link(182, name_field("ZURICH"), "Europe/Zurich", "CH");
  // The country-only entry is written with an empty zone field.
  add_link(273, name_field("TYPED"), "", "FR");
  EXPECT_EQ(read_file(path()), expected);

  ZoneLinks links;
  ASSERT_TRUE(links.load(dir_.path(), error)) << error;
  // Country lookups also compare upper-cased keys, so "zurich" matches.
  ASSERT_NE(links.country_of(182, name_field("zurich")), nullptr);
  EXPECT_EQ(*links.country_of(182, name_field("zurich")), "CH");
  EXPECT_EQ(*links.zone_of(182, name_field("Zurich")), "Europe/Zurich");
  EXPECT_EQ(*links.country_of(273, name_field("Typed")), "FR");
  EXPECT_EQ(links.zone_of(273, name_field("Typed")), nullptr) << "a country alone links no zone";
  EXPECT_EQ(links.country_of(0, name_field("Zurich")), nullptr);
  EXPECT_FALSE(links.changed());
}

TEST_F(ZoneLinkFile, WithoutCountriesTheFileStaysVersionOne) {
  ZoneLinks set;
  ASSERT_TRUE(set.link(0, name_field("Lima"), "America/Lima"));
  ASSERT_TRUE(set.set_country(0, name_field("Lima"), "PE"));
  // forget removes the whole entry, zone and country together. With no country left, save writes
  // version 1 bytes equal to a set holding only the Oslo link.
  ASSERT_TRUE(set.forget(0));
  ASSERT_TRUE(set.link(91, name_field("Oslo"), "Europe/Oslo"));
  std::string error;
  ASSERT_TRUE(set.save(dir_.path(), error)) << error;
  EXPECT_EQ(read_file(path()), saved({{91, "Oslo", "Europe/Oslo"}}));
}

TEST_F(ZoneLinkFile, APlaceKeepsItsCountryWhenItsZoneGoesAndWhenRenamed) {
  ZoneLinks links;
  ASSERT_TRUE(links.link(91, name_field("Lima"), "America/Lima"));
  ASSERT_TRUE(links.set_country(91, name_field("Lima"), "PE"));
  // unlink drops only the zone; the entry stays because of its country.
  EXPECT_TRUE(links.unlink(91));
  EXPECT_FALSE(links.unlink(91)) << "no zone left to drop";
  EXPECT_EQ(links.zone_of(91, name_field("Lima")), nullptr);
  ASSERT_NE(links.country_of(91, name_field("Lima")), nullptr);

  ASSERT_TRUE(links.link(91, name_field("Lima"), "America/Lima"));
  // carry within one set renames the entry in place and keeps both its zone and its country.
  EXPECT_TRUE(links.carry(91, name_field("Lima"), links, 91, name_field("Lima, Peru")));
  EXPECT_EQ(*links.zone_of(91, name_field("Lima, Peru")), "America/Lima");
  EXPECT_EQ(*links.country_of(91, name_field("Lima, Peru")), "PE");

  ZoneLinks moved;
  // carry into another set moves the entry: it leaves links and appears in moved at the new
  // position 0.
  EXPECT_TRUE(links.carry(91, name_field("Lima, Peru"), moved, 0, name_field("Lima, Peru")));
  EXPECT_TRUE(links.links().empty());
  ASSERT_EQ(moved.links().size(), 1u);
  EXPECT_EQ(moved.links()[0].record_position, 0);
  EXPECT_EQ(moved.links()[0].country, "PE");
  // carry is false when the source holds no entry at the position asked for; moved has its entry
  // at 0, not 91.
  EXPECT_FALSE(moved.carry(91, name_field("Lima, Peru"), links, 0, name_field("Lima")));

  EXPECT_TRUE(moved.forget(0));
  // forget is true once, then false.
  EXPECT_FALSE(moved.forget(0));
  EXPECT_TRUE(moved.links().empty());
}

TEST_F(ZoneLinkFile, ACountryOfAnotherNameIsDroppedNotGiven) {
  ZoneLinks links;
  ASSERT_TRUE(links.set_country(0, name_field("Lima"), "PE"));
  // As with zones, asking with another name drops the entry, so asking again with the first name
  // finds nothing.
  EXPECT_EQ(links.country_of(0, name_field("Bogota")), nullptr);
  EXPECT_EQ(links.country_of(0, name_field("Lima")), nullptr);
  EXPECT_TRUE(links.links().empty());
}

TEST_F(ZoneLinkFile, SetCountryRefusesWhatTheFileCannotHold) {
  ZoneLinks links;
  EXPECT_FALSE(links.set_country(90, name_field("A"), "CH"));
  // A country must be exactly two upper-case letters; lower case, digits and other lengths are
  // refused.
  for (const char* bad : {"", "C", "ch", "CHE", "C1"}) EXPECT_FALSE(links.set_country(0, name_field("A"), bad)) << bad;
  // Beside a country a zone has 79 characters.
  ASSERT_TRUE(links.link(0, name_field("A"), std::string(80, 'x')));
  EXPECT_FALSE(links.set_country(0, name_field("A"), "CH"));
  ASSERT_TRUE(links.link(91, name_field("B"), std::string(79, 'x')));
  EXPECT_TRUE(links.set_country(91, name_field("B"), "CH"));
  // Once a country is set, a longer zone is refused and the 79-character zone stays. links()[1] is
  // the entry at 91 because entries are kept in position order.
  EXPECT_FALSE(links.link(91, name_field("B"), std::string(80, 'x')));
  EXPECT_EQ(links.links()[1].zone, std::string(79, 'x'));
}

TEST_F(ZoneLinkFile, EachBrokenCountryEntryGivesItsMessage) {
  ZoneLinks set;
  ASSERT_TRUE(set.link(0, name_field("Lima"), "America/Lima"));
  ASSERT_TRUE(set.set_country(0, name_field("Lima"), "PE"));
  std::string error;
  ASSERT_TRUE(set.save(dir_.path(), error)) << error;
  // The first link starts right after the 16-byte header. The offsets below are 124 and 125 for
  // the letters, 127 for the last byte, 44 for the zone start, and 123 for the last zone byte in
  // version 2.
  constexpr int kLink = 16;
  expect_each_refused(read_file(path()), {
      {"lower-case country", [](auto& b) { b[kLink + 124] = 'p'; }, "link 1: the country is not two letters"},
      {"half a country", [](auto& b) { b[kLink + 125] = 0; }, "link 1: the country is not two letters"},
      {"bytes after the country", [](auto& b) { b[kLink + 127] = 1; }, "link 1: bytes follow the country"},
      {"neither zone nor country", [](auto& b) { b[kLink + 44] = b[kLink + 124] = b[kLink + 125] = 0; },
       "link 1: the zone name is empty, too long or holds a character no zone name has"},
      {"zone into the country", [](auto& b) { std::fill(b.begin() + kLink + 44, b.begin() + kLink + 124, 'x'); },
       "link 1: the zone name is empty, too long or holds a character no zone name has"},
      {"bytes after the zone", [](auto& b) { b[kLink + 123] = 'x'; }, "link 1: bytes follow the zone name"},
  });
}

// ---- Broken files ---------------------------------------------------------------

TEST_F(ZoneLinkFile, EachBrokenFileGivesItsMessageAndNoLinks) {
  // Three links make a 400-byte file: 16 + 3 * 128. kLink2 is 144, where the Oslo link starts.
  const std::vector<uint8_t> good =
      saved({{0, "Lima", "America/Lima"}, {91, "Oslo", "Europe/Oslo"}, {182, "Quito", "America/Guayaquil"}});
  constexpr int kLink2 = 16 + 128;  // the second link
  // Four links would need 528 bytes. A top count byte of 0x80 gives 0x80000003, reported unsigned
  // as 2147483651. A top byte of 0xFF on position 91 gives 0xFF00005B, which is -16777125 as a
  // signed 32-bit number. A second position of 0 equals the first, so positions must rise
  // strictly. Offset 4 is the O of OSLO, and offset 46 is the r of Europe.
  expect_each_refused(good, {
      {"empty", [](auto& b) { b.clear(); }, "it does not begin as a zone link file"},
      {"cut in the header", [](auto& b) { b.resize(12); }, "it does not begin as a zone link file"},
      {"another magic", [](auto& b) { b[0] = 'X'; }, "it does not begin as a zone link file"},
      {"version 3", [](auto& b) { b[8] = 3; }, "version 3 with links of 128 bytes is not known"},
      {"links of 64 bytes", [](auto& b) { b[10] = 64; }, "version 1 with links of 64 bytes is not known"},
      {"count too high", [](auto& b) { b[12] = 4; }, "its length of 400 bytes does not hold 4 links"},
      {"count far too high", [](auto& b) { b[15] = 0x80; },
       "its length of 400 bytes does not hold 2147483651 links"},
      {"cut in a link", [](auto& b) { b.resize(b.size() - 1); }, "its length of 399 bytes does not hold 3 links"},
      {"a byte too many", [](auto& b) { b.push_back(0); }, "its length of 401 bytes does not hold 3 links"},
      {"position off the grid", [](auto& b) { b[kLink2] = 92; },
       "link 2: record position 92 is not a multiple of 91"},
      {"negative position", [](auto& b) { b[kLink2 + 3] = 0xFF; },
       "link 2: record position -16777125 is not a multiple of 91"},
      {"positions out of order", [](auto& b) { b[kLink2] = 0; }, "link 2: record position 0 is out of order"},
      {"lower-case name key", [](auto& b) { b[kLink2 + 4] = 'o'; }, "link 2: the name key is not upper-cased"},
      {"empty zone", [](auto& b) { b[kLink2 + 44] = 0; },
       "link 2: the zone name is empty, too long or holds a character no zone name has"},
      {"zone without end", [](auto& b) { std::fill(b.begin() + kLink2 + 44, b.begin() + kLink2 + 128, 'x'); },
       "link 2: the zone name is empty, too long or holds a character no zone name has"},
      {"control character in zone", [](auto& b) { b[kLink2 + 46] = '\n'; },
       "link 2: the zone name is empty, too long or holds a character no zone name has"},
      {"bytes after the zone", [](auto& b) { b[kLink2 + 127] = 'x'; }, "link 2: bytes follow the zone name"},
  });
}

}  // namespace
}  // namespace store_test
