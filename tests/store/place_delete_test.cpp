// Deleting places in the store: the deleted record's layout, both index
// entries and the zone link gone, free slots found again after reopening
// and taken by the next adds, and the rebuild leaving deleted records out.
// A random run of adds and deletes is checked against a model after every
// step, with trees of more nodes than the buffer holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/file_access.h"
#include "index/index_search.h"
#include "store/database.h"
#include "store/place_delete.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"
#include "store/zone_links.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Adds as the add screen does; the position taken.
int32_t add(PlaceDatabase& db, const std::string& name) {
  PlaceRecord record = place_named(name);
  const int32_t position = place_add_position(db);
  EXPECT_EQ(place_store(db, record, 1), 0) << name;
  db.commit();
  return position;
}

PlaceRecord read_at(PlaceDatabase& db, int32_t position) {
  PlaceRecord record;
  place_read_at(db, record, position, "Read error", 2);
  return record;
}

// Every live place, name key to position, as both indexes must hold them.
using Model = std::map<std::string, int32_t>;

void expect_indexes_hold(PlaceDatabase& db, const Model& model) {
  const TreeShape names = TreeChecker(db.names()).check();
  const TreeShape sounds = TreeChecker(db.sounds()).check();
  ASSERT_EQ(names.entries.size(), model.size());
  ASSERT_EQ(sounds.entries.size(), model.size());
  auto expected = model.begin();
  for (const WalkedEntry& entry : names.entries) {
    EXPECT_EQ(entry.key, expected->first);
    EXPECT_EQ(entry.data_position, expected->second);
    ++expected;
  }
  for (const WalkedEntry& entry : sounds.entries) {
    const PlaceRecord record = read_at(db, entry.data_position);
    EXPECT_FALSE(place_is_deleted(record)) << entry.data_position;
    EXPECT_EQ(entry.key, place_key(record, IndexRole::sounds, entry.data_position).key);
  }
}

std::string key_of(const std::string& name) {
  return place_key(place_named(name), IndexRole::names, 0).key;
}

class PlaceDelete : public ::testing::Test {
 protected:
  void SetUp() override { report_configure(ReportWording::horalis, nullptr, nullptr); }
  ScratchDirectory dir_;
};

TEST_F(PlaceDelete, DeletedRecordIsNamedByItsPositionAndKeepsItsOtherFields) {
  PlaceRecord record = place_named("Lima");
  set_padded(record.gmt_adjust, 7, "-5");
  place_mark_deleted(record, 182);
  EXPECT_EQ(std::string(record.name, sizeof record.name),
            std::string("\x01" "182") + std::string(36, ' ') + '\0');
  EXPECT_EQ(std::string(record.sound_key, sizeof record.sound_key), std::string(10, ' ') + '\0');
  EXPECT_EQ(std::string(record.gmt_adjust), "-5     ");
  EXPECT_TRUE(place_is_deleted(record));
  EXPECT_FALSE(place_is_deleted(place_named("Lima")));
  // No two deleted records share a name, whatever they held.
  PlaceRecord other = place_named("Lima");
  place_mark_deleted(other, 1820);
  EXPECT_NE(std::memcmp(record.name, other.name, sizeof record.name), 0);
}

TEST_F(PlaceDelete, BothEntriesAndTheLinkGoAndTheSlotIsTakenFirst) {
  Model model;
  {
    PlaceDatabase db = create_database(dir_.path());
    for (const char* name : {"Paris", "Lima", "Oslo", "Quito"}) model[key_of(name)] = add(db, name);
    ZoneLinks links;
    std::string error;
    ASSERT_TRUE(links.load(dir_.path(), error));
    links.link(91, read_at(db, 91).name, "America/Lima");
    links.link(182, read_at(db, 182).name, "Europe/Oslo");
    ASSERT_TRUE(links.save(dir_.path(), error));

    place_delete(db, read_at(db, 91), 91);
    model.erase(key_of("Lima"));
    expect_indexes_hold(db, model);
    EXPECT_TRUE(place_is_deleted(read_at(db, 91)));
    ASSERT_TRUE(links.load(dir_.path(), error));
    ASSERT_EQ(links.links().size(), 1u);
    EXPECT_EQ(links.links()[0].record_position, 182);
    EXPECT_EQ(db.free_slots(), std::vector<int32_t>{91});
    EXPECT_EQ(place_add_positions(db, 3), (std::vector<int32_t>{91, 364, 455}));
  }
  // Found again from HL.DAT after reopening; taken by the next add, then
  // the end.
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.free_slots(), std::vector<int32_t>{91});
  model[key_of("Bogota")] = add(db, "Bogota");
  EXPECT_EQ(model[key_of("Bogota")], 91);
  EXPECT_TRUE(db.free_slots().empty());
  EXPECT_EQ(add(db, "Accra"), 364);
  model[key_of("Accra")] = 364;
  expect_indexes_hold(db, model);
}

TEST_F(PlaceDelete, RebuildLeavesDeletedRecordsOutAndCountsOnlyPlaces) {
  Model model;
  {
    PlaceDatabase db = create_database(dir_.path());
    for (const char* name : {"Paris", "Lima", "Oslo"}) model[key_of(name)] = add(db, name);
    place_delete(db, read_at(db, 0), 0);
    model.erase(key_of("Paris"));
  }
  {
    PlaceDatabase db = open_database_for_rebuild(dir_.path());
    ASSERT_TRUE(db.is_open());
    const RebuildOutcome outcome = db.rebuild_indexes(false);
    EXPECT_TRUE(outcome.replaced);
    EXPECT_EQ(outcome.records, 2);
    EXPECT_TRUE(outcome.same_names.empty());
  }
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  expect_indexes_hold(db, model);
}

// A stale link at a deleted slot (a delete stopped between its record and
// its link) is dropped when the free slots are found, so that a place of
// the same name added there later does not inherit it.
TEST_F(PlaceDelete, LinkLeftAtADeletedSlotIsDroppedWhenSlotsAreFound) {
  {
    PlaceDatabase db = create_database(dir_.path());
    add(db, "Lima");
    add(db, "Oslo");
    PlaceRecord deleted = read_at(db, 0);
    place_mark_deleted(deleted, 0);
    ASSERT_EQ(pwrite(db.data_fd(), &deleted, sizeof deleted, 0), 91);
  }
  ZoneLinks links;
  std::string error;
  links.link(0, place_named("Lima").name, "America/Lima");
  links.link(91, place_named("Oslo").name, "Europe/Oslo");
  ASSERT_TRUE(links.save(dir_.path(), error));
  PlaceDatabase db = open_database(dir_.path());
  ASSERT_TRUE(db.is_open());
  EXPECT_EQ(db.free_slots(), std::vector<int32_t>{0});
  ASSERT_TRUE(links.load(dir_.path(), error));
  ASSERT_EQ(links.links().size(), 1u);
  EXPECT_EQ(links.links()[0].zone, "Europe/Oslo");
}

TEST_F(PlaceDelete, RandomAddsAndDeletesKeepBothIndexesInStepWithTheModel) {
  const BufferPoliciesFor small({kSmallNodes, kSmallNodes});
  std::mt19937 random(4711);
  Model model;
  std::vector<int32_t> free;  // the model's free slots
  int64_t end = 0;
  int next_name = 0;
  PlaceDatabase db = create_database(dir_.path());
  for (int step = 0; step < 900; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (model.empty() || random() % 5 < 3) {
      const std::string name = "Place " + std::to_string(next_name++ * 7919 % 100003);
      const int32_t expected = free.empty() ? static_cast<int32_t>(end) : free.front();
      if (free.empty()) end += kPlaceRecordSize;
      else free.erase(free.begin());
      ASSERT_EQ(add(db, name), expected);
      model[key_of(name)] = expected;
    } else {
      auto victim = model.begin();
      std::advance(victim, static_cast<long>(random() % model.size()));
      const int32_t position = victim->second;
      place_delete(db, read_at(db, position), position);
      free.insert(std::lower_bound(free.begin(), free.end(), position), position);
      model.erase(victim);
    }
    if (step % 50 == 0 || step == 899) {
      expect_indexes_hold(db, model);
      EXPECT_EQ(db.free_slots(), free);
    }
    if (step == 450) {
      db.close();
      db = open_database(dir_.path());
      ASSERT_TRUE(db.is_open());
      EXPECT_EQ(db.free_slots(), free);
    }
  }
  EXPECT_GT(TreeChecker(db.names()).check().live_nodes, kSmallNodes.slots) << "more nodes than the buffer holds";
}

}  // namespace
}  // namespace store_test
