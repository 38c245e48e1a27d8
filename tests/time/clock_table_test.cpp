// The clock table that the Master Clock draws, asked without a screen.
// Linked places against the C library: a database of every zone of the
// system's zone1970.tab made by horaload --zones, its tables built and
// evaluated again at moments around every change of offset of 2026 to 2028
// of every zone and at random moments; each place's time must be the C
// library's local time of its zone, and its colour whether that zone runs
// ahead of the lowest offset it uses in the local year. Then places of the
// record's rules, and links that cannot be followed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "tests/store/store_fixture.h"
#include "tests/time/system_zones.h"
#include "tests/time/zone_oracle.h"
#include "time/calendar.h"
#include "time/clock_table.h"
#include "time/zone_table.h"

namespace {

using time_test::cctz_changes;
using time_test::kFrom;
using time_test::kTo;
using time_test::library_changes;
using time_test::library_local;
using time_test::LibraryYears;
using time_test::system_zones;
using time_test::ZoneScope;

// Every field the screen's formats can show, weekday included.
constexpr char kFullFormat[] = "%Y-%m-%d %H:%M:%S %a";

std::string trimmed(const char* text) {
  std::string result = text;
  result.erase(result.find_last_not_of(' ') + 1);
  return result;
}

std::string full_text(const std::tm& fields) {
  char text[64];
  std::strftime(text, sizeof text, kFullFormat, &fields);
  return text;
}

std::string slot_text(const ClockSlot& slot, std::time_t instant) {
  char text[64];
  clock_slot_text(slot, instant, kFullFormat, text, sizeof text);
  return text;
}

// The C library's answer for one zone at each of the instants.
struct Oracle {
  std::vector<std::string> text;
  std::vector<bool> daylight;
};

TEST(ClockTable, LinkedPlacesShowTheCLibrarysLocalTimeOfEveryZone) {
  store_test::ScratchDirectory directory;
  ASSERT_EQ(e2e::load_every_zone(directory.path()), "");
  const std::map<char, std::vector<e2e::ScreenPlace>> screens = e2e::places_by_screen(directory.path());
  const std::vector<ZoneTableEntry> zones = system_zones();
  ASSERT_GE(zones.size(), 300u);

  // The moments: just before, at and just after every change of every zone
  // in 2026-2028, and random moments of those years.
  std::map<std::string, std::vector<std::time_t>> changes_of;
  std::set<std::time_t> moments;
  for (const ZoneTableEntry& entry : zones) {
    ZoneScope scope(entry.zone.c_str());
    std::set<std::time_t> changes;
    for (std::time_t t : library_changes(kFrom, kTo)) changes.insert(t);
    for (std::time_t t : cctz_changes(entry.zone, kFrom, kTo)) changes.insert(t);
    changes_of[entry.zone].assign(changes.begin(), changes.end());
    for (std::time_t t : changes)
      for (std::time_t near : {t - 1, t, t + 1}) moments.insert(near);
  }
  std::mt19937_64 random(2027);
  std::uniform_int_distribution<std::time_t> in_range(kFrom, kTo - 1);
  for (int i = 0; i < 200; ++i) moments.insert(in_range(random));
  const std::vector<std::time_t> instants(moments.begin(), moments.end());

  std::map<std::string, Oracle> oracle;
  for (const ZoneTableEntry& entry : zones) {
    ZoneScope scope(entry.zone.c_str());
    LibraryYears years(changes_of[entry.zone]);
    Oracle& answer = oracle[entry.zone];
    for (std::time_t t : instants) {
      answer.text.push_back(full_text(library_local(t)));
      answer.daylight.push_back(years.daylight(t));
    }
  }

  PlaceDatabase db = open_database(directory.path());
  PlaceRecord record{};
  ClockZones clock_zones;
  clock_zones.load_links(directory.path());
  ASSERT_EQ(clock_zones.link_error(), "");
  std::map<char, ClockTable> tables;
  std::size_t places = 0, comparisons = 0;
  std::vector<std::string> mismatches;
  const auto compare = [&](const ClockTable& table, std::size_t i, const char* how) {
    const std::vector<e2e::ScreenPlace>& expected = screens.at(table.screen);
    ASSERT_EQ(table.count, static_cast<int>(expected.size())) << table.screen;
    ASSERT_FALSE(table.overflow) << table.screen;
    for (int k = 0; k < table.count; ++k) {
      const ClockSlot& slot = table.slots[k];
      const e2e::ScreenPlace& place = expected[k];
      ASSERT_EQ(std::string(slot.short_name), place.short_name) << table.screen << k;
      ASSERT_NE(slot.zone, nullptr) << place.short_name;
      ASSERT_EQ(slot.zone->name(), place.zone);
      const Oracle& answer = oracle.at(place.zone);
      const std::string ours = slot_text(slot, instants[i]);
      ++comparisons;
      if (ours != answer.text[i] || (slot.in_dst == 1) != answer.daylight[i])
        mismatches.push_back(place.zone + " at " + std::to_string(instants[i]) + " (" + how +
                             "): " + ours + (slot.in_dst ? " daylight" : " standard") +
                             ", C library " + answer.text[i] +
                             (answer.daylight[i] ? " daylight" : " standard"));
    }
  };
  for (std::size_t i = 0; i < instants.size(); ++i) {
    for (const auto& [screen, expected] : screens) {
      ClockTable& table = tables[screen];
      // The minute's refresh of a table built at the moment before...
      if (i > 0) {
        for (int k = 0; k < table.count; ++k) clock_slot_evaluate(table.slots[k], instants[i]);
        ASSERT_NO_FATAL_FAILURE(compare(table, i, "evaluated again"));
      }
      // ...and a build at this moment.
      clock_table_build(db, record, clock_zones, screen, instants[i], table);
      ASSERT_NO_FATAL_FAILURE(compare(table, i, "built"));
      if (i == 0) places += static_cast<std::size_t>(table.count);
    }
  }
  EXPECT_EQ(places, zones.size());
  EXPECT_TRUE(clock_zones.missing_zones().empty());
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << comparisons
                                  << " differ, the first: " << mismatches.front();
  std::printf("[ clock table ] %zu linked places x %zu moments: %zu comparisons, %zu agree (%.3f %%)\n",
              places, instants.size(), comparisons, comparisons - mismatches.size(),
              100.0 * static_cast<double>(comparisons - mismatches.size()) /
                  static_cast<double>(comparisons));
}

// ---- Places of the record's rules ---------------------------------------------

std::time_t utc(const char* text) {
  std::tm fields{};
  EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M:%S", &fields), nullptr) << text;
  return timegm(&fields);
}

// Builds screen A of the database in directory at instant.
ClockTable build_at(const std::string& directory, ClockZones& zones, std::time_t instant) {
  PlaceDatabase db = open_database(directory);
  PlaceRecord record{};
  zones.load_links(directory);
  ClockTable table;
  clock_table_build(db, record, zones, 'A', instant, table);
  return table;
}

// A place of the record's rules shows its standard time plus the saving
// hour when its rules say so, whenever it is evaluated: a table built
// before a change and evaluated after it shows what one built after it
// shows. (The USA rules of old: 03:00 local standard time on the start day,
// 02:00 on the end day; 2026-04-05 and 2026-10-25.)
TEST(ClockTable, RecordRulesDecideAtEveryEvaluation) {
  struct Case {
    const char* built;
    const char* evaluated;
    const char* shown;  // at the evaluation
    bool daylight;
  };
  constexpr Case kCases[] = {
      {"2026-04-05 07:59:00", "2026-04-05 07:59:59", "2026-04-05 02:59:59 Sun", false},
      {"2026-04-05 07:59:00", "2026-04-05 08:00:00", "2026-04-05 04:00:00 Sun", true},
      {"2026-10-25 06:59:00", "2026-10-25 07:00:00", "2026-10-25 02:00:00 Sun", false},
      {"2026-07-01 12:00:00", "2026-12-01 12:00:00", "2026-12-01 07:00:00 Tue", false},
      {"2026-12-01 12:00:00", "2026-07-01 12:00:00", "2026-07-01 08:00:00 Wed", true},
  };
  store_test::ScratchDirectory directory;
  e2e::make_database(directory.path(), {{"New York", "", "-5", 'Y', "APR1SUN", "OCTLSUN"},
                                        {"Never", "", "-5", 'N', "", ""}});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.built + std::string(" then ") + c.evaluated);
    ClockZones zones;
    ClockTable table = build_at(directory.path(), zones, utc(c.built));
    ASSERT_EQ(table.count, 2);
    // In name order: "NEVER" before "NEW YORK".
    ClockSlot& never = table.slots[0];
    ClockSlot& new_york = table.slots[1];
    EXPECT_EQ(new_york.zone, nullptr);
    clock_slot_evaluate(new_york, utc(c.evaluated));
    clock_slot_evaluate(never, utc(c.evaluated));
    EXPECT_EQ(slot_text(new_york, utc(c.evaluated)), c.shown);
    EXPECT_EQ(new_york.in_dst, c.daylight ? 1 : 0);
    EXPECT_EQ(new_york.offset, (c.daylight ? -4 : -5) * 3600);
    const ClockTable fresh = build_at(directory.path(), zones, utc(c.evaluated));
    EXPECT_EQ(fresh.slots[1].offset, new_york.offset);
    EXPECT_EQ(fresh.slots[1].in_dst, new_york.in_dst);
    EXPECT_EQ(never.offset, -5 * 3600);
    EXPECT_EQ(never.in_dst, 0);
  }
}

TEST(ClockTable, AnOffsetBeyondTheRangeSaturatesWithItsSavingHour) {
  store_test::ScratchDirectory directory;
  e2e::make_database(directory.path(), {{"Far", "", "9999999", 'Y', "JANFDAY", "DECLDAY"}});
  ClockZones zones;
  const ClockTable table = build_at(directory.path(), zones, utc("2026-07-01 12:00:00"));
  ASSERT_EQ(table.count, 1);
  EXPECT_EQ(table.slots[0].offset, INT32_MAX);
}

// ---- Links that cannot be followed -------------------------------------------

class UnfollowedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::make_database(directory.path(), {{"Bern", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
                                          {"Nowhere", "", "3", 'N', "", ""},
                                          {"Zurich", "", "1", 'Y', "MARLSUN", "OCTLSUN"}});
    e2e::link_places(directory.path(), {{"Bern", "Europe/Zurich"},
                                        {"Nowhere", "Nowhere/At_All"},
                                        {"Zurich", "Europe/Zurich"}});
  }

  // Every place by its record's rules but those named, which follow a zone.
  void expect_rules_except(const ClockTable& table, const std::set<std::string>& linked) {
    for (int k = 0; k < table.count; ++k) {
      const ClockSlot& slot = table.slots[k];
      EXPECT_EQ(slot.zone != nullptr, linked.count(trimmed(slot.short_name)) == 1)
          << slot.short_name;
    }
  }

  std::string link_file() const { return directory.file(kZoneLinkFileName); }

  store_test::ScratchDirectory directory;
  // 2026-07-01 is summer in Zurich: +2 by its zone and by its rules alike;
  // the record's offset of Nowhere gives +3.
  const std::time_t summer = utc("2026-07-01 12:00:00");
};

TEST_F(UnfollowedLinks, AZoneNotOnTheSystemLeavesItsPlaceToItsRules) {
  ClockZones zones;
  const ClockTable table = build_at(directory.path(), zones, summer);
  ASSERT_EQ(table.count, 3);
  expect_rules_except(table, {"Bern", "Zurich"});
  EXPECT_EQ(zones.missing_zones(), std::set<std::string>{"Nowhere/At_All"});
  EXPECT_EQ(slot_text(table.slots[1], summer), "2026-07-01 15:00:00 Wed");
  // The link stays: the zone may come with a newer time zone database.
  const std::vector<uint8_t> before = store_test::read_file(link_file());
  std::string error;
  EXPECT_TRUE(zones.save_dropped_links(directory.path(), error)) << error;
  EXPECT_EQ(store_test::read_file(link_file()), before);
}

// A place's country: its city's where one was stored, else its zone's as
// zone.tab gives it, else none.
TEST(ClockTableCountry, ACityTakenKeepsItsOwnCountry) {
  store_test::ScratchDirectory directory;
  e2e::make_database(directory.path(), {{"Bern", "", "1", 'Y', "MARLSUN", "OCTLSUN"},
                                        {"Muscat", "", "4", 'N', "", ""},
                                        {"Typed", "", "1", 'N', "", ""},
                                        {"Vaduz", "", "1", 'Y', "MARLSUN", "OCTLSUN"}});
  // Vaduz follows Zurich's zone but lies in Liechtenstein; Bern follows it
  // with no country of its own.
  e2e::link_places(directory.path(), {{"Bern", "Europe/Zurich"},
                                      {"Muscat", "Asia/Muscat"},
                                      {"Vaduz", "Europe/Zurich", "LI"}});
  ClockZones zones;
  const ClockTable table = build_at(directory.path(), zones, utc("2026-07-01 12:00:00"));
  ASSERT_EQ(table.count, 4);
  EXPECT_STREQ(table.slots[0].country, "CH");
  EXPECT_STREQ(table.slots[1].country, zone_country("Asia/Muscat").c_str());
  EXPECT_STREQ(table.slots[2].country, "");
  EXPECT_STREQ(table.slots[3].country, "LI");
}

TEST_F(UnfollowedLinks, ALinkWhosePlaceHasAnotherNameIsDroppedFromTheFile) {
  // Bern renamed by another program: its record now holds "Basel".
  std::vector<PlaceRecord> records = e2e::read_records(directory.path());
  std::vector<uint8_t> bytes = store_test::read_file(directory.file("HL.DAT"));
  std::memcpy(bytes.data(), "Basel", 5);
  store_test::write_file(directory.file("HL.DAT"), bytes);
  ClockZones zones;
  // Its name key no longer matches: the old entry of the name index still
  // leads to the record, which shows its rules.
  const ClockTable table = build_at(directory.path(), zones, summer);
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.slots[0].zone, nullptr);
  EXPECT_NE(table.slots[2].zone, nullptr);
  std::string error;
  ASSERT_TRUE(zones.save_dropped_links(directory.path(), error)) << error;
  ZoneLinks links;
  ASSERT_TRUE(links.load(directory.path(), error)) << error;
  ASSERT_EQ(links.links().size(), 2u);
  EXPECT_EQ(links.links()[0].zone, "Nowhere/At_All");
  EXPECT_EQ(links.links()[1].zone, "Europe/Zurich");
}

TEST_F(UnfollowedLinks, ADamagedLinkFileIsReportedAndNeverRewritten) {
  struct Damage {
    const char* what;
    std::size_t cut_to;  // bytes of the file kept
    std::size_t flip;    // a byte turned round, or SIZE_MAX
  };
  const std::vector<uint8_t> whole = store_test::read_file(link_file());
  for (const Damage& damage : {Damage{"cut short", whole.size() - 1, SIZE_MAX},
                               Damage{"bad magic", whole.size(), 0},
                               Damage{"empty", 0, SIZE_MAX}}) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(damage.cut_to));
    if (damage.flip != SIZE_MAX) bytes[damage.flip] ^= 0xFF;
    store_test::write_file(link_file(), bytes);
    ClockZones zones;
    const ClockTable table = build_at(directory.path(), zones, summer);
    ASSERT_EQ(table.count, 3);
    expect_rules_except(table, {});
    EXPECT_NE(zones.link_error().find("is damaged"), std::string::npos) << zones.link_error();
    std::string error;
    EXPECT_TRUE(zones.save_dropped_links(directory.path(), error));
    EXPECT_EQ(store_test::read_file(link_file()), bytes);
  }
}

}  // namespace
