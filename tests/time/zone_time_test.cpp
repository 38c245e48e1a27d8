// The true time of a zone against an oracle this project did not write: the
// C library's localtime_r with TZ set to the zone. For every zone of the
// system's zone1970.tab: just before, at and just after every change of
// 2026 to 2028 (the changes cctz lists and those the C library shows), and
// at random moments; local time, offset and the daylight colour, which the
// oracle computes from the C library's own offsets of the local year.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "tests/store/store_fixture.h"
#include "tests/time/system_zones.h"
#include "tests/time/zone_oracle.h"
#include "time/zone_table.h"
#include "time/zone_time.h"

namespace {

using time_test::system_zones;

using time_test::ZoneScope;
using time_test::kFrom;
using time_test::kTo;
using time_test::library_local;
using time_test::library_changes;
using time_test::cctz_changes;
using time_test::LibraryYears;

// Compares one moment; an empty text when the two agree.
std::string compare(const TimeZone& zone, LibraryYears& years, std::time_t t) {
  // Every local field, the weekday, and the offset from both at and offset_at must agree. Daylight
  // is checked against years.daylight rather than tm_isdst, because here daylight means above the
  // year's lowest offset.
  const ZoneMoment ours = zone.at(t);
  const std::tm theirs = library_local(t);
  const bool theirs_daylight = years.daylight(t);
  if (ours.year == theirs.tm_year + 1900 && ours.month == theirs.tm_mon + 1 &&
      ours.day == theirs.tm_mday && ours.hour == theirs.tm_hour && ours.minute == theirs.tm_min &&
      ours.second == theirs.tm_sec && ours.weekday == theirs.tm_wday &&
      ours.offset_seconds == theirs.tm_gmtoff && ours.offset_seconds == zone.offset_at(t) &&
      ours.daylight == theirs_daylight)
    return "";
  // snprintf cuts a message longer than the buffer instead of overrunning it.
  char text[200];
  std::snprintf(text, sizeof text,
                "%s at %lld: ours %04d-%02d-%02d %02d:%02d:%02d wd%d %+d %s, C library "
                "%04d-%02d-%02d %02d:%02d:%02d wd%d %+ld %s",
                zone.name().c_str(), static_cast<long long>(t), ours.year, ours.month, ours.day,
                ours.hour, ours.minute, ours.second, ours.weekday, ours.offset_seconds,
                ours.daylight ? "daylight" : "standard", theirs.tm_year + 1900, theirs.tm_mon + 1,
                theirs.tm_mday, theirs.tm_hour, theirs.tm_min, theirs.tm_sec, theirs.tm_wday,
                theirs.tm_gmtoff, theirs_daylight ? "daylight" : "standard");
  return text;
}

TEST(ZoneTime, AgreesWithTheCLibraryForEveryZoneAroundEveryChangeAndAtRandom) {
  // The fixed seed gives the same random moments on every run, so a failure can be repeated.
  std::mt19937_64 random(1970);
  std::uniform_int_distribution<std::time_t> in_range(kFrom, kTo - 1);
  std::uniform_int_distribution<std::time_t> any_year(0, 4102444799);  // 1970-2099
  const std::vector<ZoneTableEntry> zones = system_zones();
  ASSERT_GE(zones.size(), 300u);
  std::size_t zones_with_changes = 0, instants = 0;
  std::vector<std::string> mismatches;
  for (const ZoneTableEntry& entry : zones) {
    const std::optional<TimeZone> zone = TimeZone::load(entry.zone);
    ASSERT_TRUE(zone) << entry.zone;
    ZoneScope scope(entry.zone.c_str());
    std::set<std::time_t> changes;
    // The set merges both sources of change instants, dropping duplicates and keeping them sorted.
    for (std::time_t t : library_changes(kFrom, kTo)) changes.insert(t);
    for (std::time_t t : cctz_changes(entry.zone, kFrom, kTo)) changes.insert(t);
    const std::vector<std::time_t> change_list(changes.begin(), changes.end());
    LibraryYears years(change_list);
    std::vector<std::time_t> moments;
    // t - 1 is the last second of the old offset, t the first of the new and t + 1 the one after
    // it.
    for (std::time_t t : change_list)
      for (std::time_t near : {t - 1, t, t + 1}) moments.push_back(near);
    for (int i = 0; i < 100; ++i) moments.push_back(in_range(random));
    for (int i = 0; i < 20; ++i) moments.push_back(any_year(random));
    for (std::time_t t : moments) {
      const std::string mismatch = compare(*zone, years, t);
      if (!mismatch.empty()) mismatches.push_back(mismatch);
    }
    instants += moments.size();
    if (!changes.empty()) ++zones_with_changes;
  }
  // gtest builds the streamed message only when the expectation fails, so front() is reached only
  // when mismatches is not empty.
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << instants
                                  << " moments differ, the first: " << mismatches.front();
  // The check means something only if it met changes.
  EXPECT_GE(zones_with_changes, 100u);
  std::printf("[ zone time ] %zu zones, %zu moments (%zu zones with changes in 2026-2028), %zu mismatches\n",
              zones.size(), instants, zones_with_changes, mismatches.size());
}

// ---- The daylight colour, zone by zone --------------------------------------

struct DaylightCase {
  const char* zone;
  const char* when;  // UTC, "YYYY-MM-DD HH:MM:SS"
  int32_t offset_seconds;
  bool daylight;
};

// Each row gives a UTC moment and the offset and daylight flag expected there. Daylight means
// above the lowest offset of that year. Lord Howe is +10:30 in its winter and +11 in its summer, a
// half-hour saving.
constexpr DaylightCase kDaylightCases[] = {
    // Summer is daylight time, winter is not, whichever the database marks.
    {"America/New_York", "2027-07-01 12:00:00", -4 * 3600, true},
    {"America/New_York", "2027-01-15 12:00:00", -5 * 3600, false},
    {"Europe/Dublin", "2027-07-01 12:00:00", 3600, true},
    {"Europe/Dublin", "2027-01-15 12:00:00", 0, false},
    {"Europe/London", "2027-07-01 12:00:00", 3600, true},
    // Southern summer spans the turn of the year.
    {"Australia/Sydney", "2027-01-15 00:00:00", 11 * 3600, true},
    {"Australia/Sydney", "2027-07-01 00:00:00", 10 * 3600, false},
    {"Australia/Lord_Howe", "2027-01-15 00:00:00", 11 * 3600, true},
    {"Australia/Lord_Howe", "2027-07-01 00:00:00", 10 * 3600 + 1800, false},
    {"Antarctica/Troll", "2027-07-01 00:00:00", 2 * 3600, true},
    {"Antarctica/Troll", "2027-01-15 00:00:00", 0, false},
    // Casablanca's usual +01 runs ahead of its Ramadan +00, which is not
    // daylight time though the database marks it so.
    {"Africa/Casablanca", "2027-07-01 12:00:00", 3600, true},
    {"Africa/Casablanca", "2027-02-20 12:00:00", 0, false},
    // A zone that keeps one offset.
    {"Asia/Kathmandu", "2027-07-01 12:00:00", 5 * 3600 + 45 * 60, false},
    {"Pacific/Chatham", "2027-01-15 00:00:00", 13 * 3600 + 45 * 60, true},
};

// Reads the text as UTC; if strptime fails, the failure is reported and the zero-filled fields are
// still converted.
std::time_t utc(const char* text) {
  std::tm fields{};
  EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M:%S", &fields), nullptr) << text;
  return timegm(&fields);
}

TEST(ZoneTime, DaylightColourFollowsTheLowestOffsetOfTheYear) {
  for (const DaylightCase& c : kDaylightCases) {
    const std::optional<TimeZone> zone = TimeZone::load(c.zone);
    ASSERT_TRUE(zone) << c.zone;
    const ZoneMoment moment = zone->at(utc(c.when));
    EXPECT_EQ(moment.offset_seconds, c.offset_seconds) << c.zone << ' ' << c.when;
    EXPECT_EQ(moment.daylight, c.daylight) << c.zone << ' ' << c.when;
  }
}

TEST(ZoneTime, LowestOffsetOfTheYear) {
  const std::optional<TimeZone> dublin = TimeZone::load("Europe/Dublin");
  const std::optional<TimeZone> kathmandu = TimeZone::load("Asia/Kathmandu");
  ASSERT_TRUE(dublin && kathmandu);
  // Dublin's lowest offset is 0, from its winter, although its rule text names +1 as standard.
  EXPECT_EQ(dublin->lowest_offset_of_year(2027), 0);
  EXPECT_EQ(kathmandu->lowest_offset_of_year(2027), 5 * 3600 + 45 * 60);
}

// ---- Loading ------------------------------------------------------------------

TEST(ZoneTime, NamesThatCannotBeZonesAreRefusedBeforeAnyFileIsRead) {
  // Refused by name alone: absolute paths, .. parts, empty parts, a trailing slash, spaces and
  // newlines. So loading a full path fails even though that file exists.
  for (const char* name : {"", "/etc/localtime", "../zoneinfo/UTC", "Europe/../UTC", "Europe//Paris",
                           "Europe/", "Europe/Paris ", "Europe/Par\nis"})
    EXPECT_FALSE(zone_name_valid(name)) << '"' << name << '"';
  for (const char* name : {"Europe/Zurich", "America/Argentina/Buenos_Aires", "Etc/GMT+5",
                           "America/Port-au-Prince", "UTC"})
    EXPECT_TRUE(zone_name_valid(name)) << name;
  // 81 characters is refused even though each character is allowed.
  EXPECT_FALSE(zone_name_valid(std::string(81, 'A')));
  EXPECT_FALSE(TimeZone::load("/usr/share/zoneinfo/UTC"));
  EXPECT_FALSE(TimeZone::load("Nowhere/At_All"));
}

// The copy lives under a name the system directory lacks, so loading it at all shows the file came
// from TZDIR. The variable is restored before any check.
TEST(ZoneTime, ZonesComeFromTzdirWhenItIsSet) {
  store_test::ScratchDirectory directory;
  std::filesystem::create_directories(directory.file("Fixture"));
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Kathmandu", directory.file("Fixture/Kathmandu_Copy"));
  const char* old = std::getenv("TZDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZDIR", directory.path().c_str(), 1);
  const std::optional<TimeZone> copy = TimeZone::load("Fixture/Kathmandu_Copy");
  if (old != nullptr)
    setenv("TZDIR", saved.c_str(), 1);
  else
    unsetenv("TZDIR");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->offset_at(utc("2027-07-01 00:00:00")), 5 * 3600 + 45 * 60);
  EXPECT_EQ(copy->posix_rule(), "<+0545>-5:45");
}

TEST(ZoneTime, PosixRuleIsTheZonesRuleForLaterTimes) {
  const std::optional<TimeZone> new_york = TimeZone::load("America/New_York");
  ASSERT_TRUE(new_york);
  // The rule given is the one for times after the zone's listed changes.
  EXPECT_EQ(new_york->posix_rule(), "EST5EDT,M3.2.0,M11.1.0");
}

}  // namespace
