// kill -9 at random moments while places are added through the add screen
// (and now and then while horalis is still opening, rebuilding after the
// kill before). After every kill horalis starts again, rebuilds, and is
// left in order; then every complete record of HL.DAT must be found by its
// name and by its sound key, no partial record may stay, and both trees
// must be sound. The moments come from a fixed seed: a kill lands after a
// chosen number of the bytes typed for the next few places, wherever
// horalis is in its work on them by then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/database.h"
#include "store/index_search.h"
#include "store/place_record.h"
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

}  // namespace
