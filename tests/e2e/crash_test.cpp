// kill -9 at random moments while places are added through the add screen
// (and now and then while horalis is still opening, rebuilding after the
// kill before). After every kill horalis starts again, rebuilds, and is
// left in order; then every complete record of HL.DAT must be found by its
// name and by its sound key, no partial record may stay, and both trees
// must be sound. The moments come from a fixed seed: a kill lands after a
// chosen number of the bytes typed for the next few places, wherever
// horalis is in its work on them by then. Deletes on the edit screen are
// killed the same way: each place must then be whole (in both indexes,
// with its zone link) or gone (marked deleted, in neither index).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "index/index_search.h"
#include "platform/keys.h"
#include "store/database.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "tests/store/store_fixture.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::Pty;

constexpr uint32_t kSeed = 20240917;
constexpr int kKills = 40;
constexpr int kPlacesBefore = 150;  // trees of two levels, more nodes than the buffer holds

// The bytes a user types for one place on the add screen: the name, three
// tabs to the daylight-saving field, "n", then F10 (save and enter
// another).
std::string place_keys(const std::string& name) {
  return name + "\t\t\tn" + "\x1b[21~";
}

struct Figures {
  int kills = 0;
  int kills_while_opening = 0;
  int rebuilds = 0;
  long records_added = 0;
  long records_lost = 0;
  long partial_records = 0;
};

// Opens the database as horalis left it (closed in order) and counts the
// complete records that one of its indexes does not find; the trees are
// checked on the way.
long records_not_found(const std::string& directory, long& records, long& partial) {
  const std::vector<PlaceRecord> all = e2e::read_records(directory);
  records = static_cast<long>(all.size());
  partial = e2e::file_size(directory + "/HL.DAT") % kPlaceRecordSize != 0 ? 1 : 0;
  PlaceDatabase db = open_database(directory + "/");
  EXPECT_TRUE(db.is_open()) << open_fault_text(db);
  if (!db.is_open()) return records;
  EXPECT_EQ(db.recovery().reason, RecoveryReason::none) << "horalis closed it in order";
  long lost = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    for (IndexRole role : {IndexRole::names, IndexRole::sounds}) {
      IndexEntry entry = place_key(all[k], role, position);
      if (index_find_exact(entry, db.index(role)) != 1) {
        ++lost;
        ADD_FAILURE() << "record " << k << " (" << all[k].name << ") not found "
                      << (role == IndexRole::names ? "by name" : "by sound");
        break;
      }
    }
  }
  EXPECT_EQ(static_cast<long>(store_test::TreeChecker(db.names()).check().entries.size()), records);
  EXPECT_EQ(static_cast<long>(store_test::TreeChecker(db.sounds()).check().entries.size()), records);
  return lost;
}

TEST(CrashTest, KilledAtRandomMomentsWhileAddingLosesNoPlace) {
  e2e::TempDir dir;
  std::vector<e2e::Place> before;
  for (int n = 0; n < kPlacesBefore; ++n) before.push_back({"Before " + std::to_string(1000 + n * 37 % kPlacesBefore)});
  e2e::make_database(dir.path(), before);
  std::mt19937 random(kSeed);
  Figures figures;

  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    {
      Pty pty(e2e::horalis_path(), Options{{dir.path()}});
      if (random() % 6 == 0) {
        // While it opens: after the kill before, that is while it rebuilds.
        ++figures.kills_while_opening;
      } else {
        ASSERT_TRUE(pty.wait_until([&] { return pty.screen_contains("Enter your choice:") ||
                                                pty.screen_contains("Press any key to continue."); }))
            << pty.dump();
        if (pty.screen_contains("Press any key to continue.")) pty.key(keys::kEnter);
        ASSERT_TRUE(menu_shown(pty)) << pty.dump();
        pty.type("1");
        ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
        ASSERT_TRUE(pty.wait_text(9, 36, "A")) << pty.dump();
        std::string burst;
        std::vector<std::size_t> ends;  // where the keys of each place end
        const int places = 2 + static_cast<int>(random() % 5);
        for (int i = 0; i < places; ++i) {
          burst += place_keys("Crash " + std::to_string(kill) + "-" + std::to_string(i));
          ends.push_back(burst.size());
        }
        const std::size_t typed = random() % (burst.size() + 1);
        const long data_before = e2e::file_size(dir.file("HL.DAT"));  // before any key arrives
        pty.type(burst.substr(0, typed));
        // The kill comes once horalis has read what was typed and written
        // the record of a chosen one of the places typed whole (none: at
        // once): while it is somewhere in its work on that one.
        const long whole = std::count_if(ends.begin(), ends.end(), [&](std::size_t end) { return end <= typed; });
        const long written = static_cast<long>(random() % (whole + 1));
        ASSERT_TRUE(pty.wait_until([&] {
          return pty.unread_input() == 0 &&
                 e2e::file_size(dir.file("HL.DAT")) >= data_before + written * kPlaceRecordSize;
        })) << pty.dump();
      }
      pty.send_signal(SIGKILL);
      ASSERT_EQ(pty.wait_exit(), 128 + SIGKILL);
      ++figures.kills;
    }
    // The next start rebuilds and says so (unless the kill came before the
    // database was open), and is left in order.
    Pty pty(e2e::horalis_path(), Options{{dir.path()}});
    ASSERT_TRUE(pty.wait_until([&] { return pty.screen_contains("Enter your choice:") ||
                                            pty.screen_contains("Press any key to continue."); }))
        << pty.dump();
    if (pty.screen_contains("Press any key to continue.")) {
      EXPECT_TRUE(pty.screen_contains("The database was not closed in order: its indexes were rebuilt."))
          << pty.dump();
      ++figures.rebuilds;
      pty.key(keys::kEnter);
    }
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    pty.type("8");
    ASSERT_EQ(pty.wait_exit(), 0);

    long records = 0, partial = 0;
    figures.records_lost += records_not_found(dir.path(), records, partial);
    figures.partial_records += partial;
    figures.records_added = records - kPlacesBefore;
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("crash test: %d kills (%d while opening), %d rebuilds, %ld records added, %ld records "
              "lost, %ld partial records left\n",
              figures.kills, figures.kills_while_opening, figures.rebuilds, figures.records_added,
              figures.records_lost, figures.partial_records);
  EXPECT_EQ(figures.records_lost, 0);
  EXPECT_EQ(figures.partial_records, 0);
  EXPECT_GE(figures.records_added, kKills) << "the kills came too early to test anything";
}

// The keys that delete one place on the edit screen, from its search
// field back to it: the name, F7, "y" and Enter, and Enter for the notice.
std::string delete_keys(const std::string& name) {
  return name + "\r" + keys::encode(keys::kF7, true) + "y\r" + "\r";
}

// Starts horalis on directory and waits for the menu, past the notice of
// a rebuild; whether there was one.
bool start_at_menu(Pty& pty) {
  EXPECT_TRUE(pty.wait_until([&] { return pty.screen_contains("Enter your choice:") ||
                                          pty.screen_contains("Press any key to continue."); }))
      << pty.dump();
  const bool rebuilt = pty.screen_contains("Press any key to continue.");
  if (rebuilt) pty.key(keys::kEnter);
  EXPECT_TRUE(menu_shown(pty)) << pty.dump();
  return rebuilt;
}

long deleted_records(const std::string& directory) {
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  return std::count_if(records.begin(), records.end(), [](const PlaceRecord& r) { return place_is_deleted(r); });
}

TEST(CrashTest, KilledAtRandomMomentsWhileDeletingLeavesEachPlaceWholeOrGone) {
  constexpr int kPlaces = 120;
  constexpr int kDeleteKills = 30;
  e2e::TempDir dir;
  std::vector<e2e::Place> places;
  std::vector<e2e::ZoneLinkOf> links;
  for (int n = 0; n < kPlaces; ++n) {
    places.push_back({"Place " + std::to_string(100 + n * 53 % kPlaces)});
    if (n % 4 == 0) links.push_back({places.back().name, "Europe/Paris"});
  }
  e2e::make_database(dir.path(), places);
  e2e::link_places(dir.path(), links);
  std::mt19937 random(kSeed + 1);
  int kills = 0, rebuilds = 0;
  long half_deleted = 0;

  for (int kill = 0; kill < kDeleteKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    std::vector<std::string> live;
    for (const PlaceRecord& record : e2e::read_records(dir.path()))
      if (!place_is_deleted(record)) live.emplace_back(record.name, strnlen(record.name, 40));
    ASSERT_GE(live.size(), 8u);
    {
      Pty pty(e2e::horalis_path(), Options{{dir.path()}});
      start_at_menu(pty);
      pty.type("3");
      ASSERT_TRUE(pty.wait_text(6, 4, "F2=Sounds-like search")) << pty.dump();
      std::string burst;
      std::vector<std::size_t> ends;
      const int deletes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < deletes; ++i) {
        const std::size_t pick = random() % live.size();
        std::string name = live[pick];
        name.erase(name.find_last_not_of(' ') + 1);
        live.erase(live.begin() + static_cast<long>(pick));
        burst += delete_keys(name);
        ends.push_back(burst.size());
      }
      const std::size_t typed = random() % (burst.size() + 1);
      const long deleted_before = deleted_records(dir.path());
      pty.type(burst.substr(0, typed));
      // Once horalis has read the keys and marked a chosen one of the
      // places whose keys were typed whole: somewhere in its work on it.
      const long whole = std::count_if(ends.begin(), ends.end(), [&](std::size_t end) { return end <= typed; });
      const long marked = static_cast<long>(random() % (whole + 1));
      ASSERT_TRUE(pty.wait_until([&] {
        return pty.unread_input() == 0 && deleted_records(dir.path()) >= deleted_before + marked;
      })) << pty.dump();
      pty.send_signal(SIGKILL);
      ASSERT_EQ(pty.wait_exit(), 128 + SIGKILL);
      ++kills;
    }
    Pty pty(e2e::horalis_path(), Options{{dir.path()}});
    if (start_at_menu(pty)) ++rebuilds;
    pty.type("8");
    ASSERT_EQ(pty.wait_exit(), 0);

    // Each record whole or gone, the trees sound, the links of the places
    // still there kept.
    const std::string problems = e2e::check_indexes(dir.path());
    EXPECT_EQ(problems, "");
    half_deleted += std::count(problems.begin(), problems.end(), '\n');
    PlaceDatabase db = open_database(dir.path() + "/");
    ASSERT_TRUE(db.is_open()) << open_fault_text(db);
    store_test::TreeChecker(db.names()).check();
    store_test::TreeChecker(db.sounds()).check();
    ZoneLinks set;
    std::string error;
    ASSERT_TRUE(set.load(dir.path(), error)) << error;
    const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
    for (const e2e::ZoneLinkOf& link : links) {
      const PlaceRecord wanted = e2e::make_record({link.name});
      for (std::size_t k = 0; k < records.size(); ++k) {
        if (std::memcmp(records[k].name, wanted.name, 40) != 0) continue;
        const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
        EXPECT_NE(set.zone_of(position, std::string_view(records[k].name, 40)), nullptr)
            << link.name << " lost its link";
      }
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  const long deleted = deleted_records(dir.path());
  std::printf("delete crash test: %d kills, %d rebuilds, %ld places deleted, %ld half-deleted\n", kills,
              rebuilds, deleted, half_deleted);
  EXPECT_EQ(half_deleted, 0);
  // A kill after the mark but before the commit takes the delete back, so
  // fewer than a third of the kills leave a place deleted.
  EXPECT_GE(deleted, kDeleteKills / 5) << "the kills came too early to test anything";
}

}  // namespace
