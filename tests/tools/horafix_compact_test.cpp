// horafix --compact: HL.DAT written anew without deleted records, every
// live place and its zone link kept (at its new position), both indexes
// rebuilt; and what a compaction stopped half-way leaves is finished or
// thrown away when the database is next opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/place_delete.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "tests/store/store_fixture.h"

namespace {

constexpr int kPlaces = 60;

// Every live place by name key: its record and the zone it follows, with
// its country after a "/".
std::map<std::string, std::pair<std::string, std::string>> live_places(const std::string& directory) {
  ZoneLinks links;
  std::string error;
  EXPECT_TRUE(links.load(directory, error)) << error;
  std::map<std::string, std::pair<std::string, std::string>> places;
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (place_is_deleted(records[k])) continue;
    const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
    const std::string* zone = links.zone_of(position, std::string_view(records[k].name, 40));
    std::string link = zone ? *zone : "";
    if (const std::string* country = links.country_of(position, std::string_view(records[k].name, 40)))
      link += "/" + *country;
    places[place_key(records[k], IndexRole::names, position).key] = {
        std::string(reinterpret_cast<const char*>(&records[k]), sizeof records[k]), link};
  }
  return places;
}

// kPlaces places, every third linked, every fifth given a country, every
// fourth (and the first and the last) deleted.
void make_holey_database(const std::string& directory) {
  std::vector<e2e::Place> places;
  std::vector<e2e::ZoneLinkOf> links;
  for (int n = 0; n < kPlaces; ++n) {
    places.push_back({"Place " + std::to_string(1000 + n * 37 % kPlaces), "", std::to_string(n % 12)});
    const std::string zone = n % 3 != 0 ? "" : n % 2 ? "Europe/Paris" : "Asia/Tokyo";
    const std::string country = n % 5 != 0 ? "" : n % 2 ? "FR" : "JP";
    if (!zone.empty() || !country.empty()) links.push_back({places.back().name, zone, country});
  }
  e2e::make_database(directory, places);
  e2e::link_places(directory, links);
  PlaceDatabase db = open_database(directory + "/");
  const std::vector<PlaceRecord> records = e2e::read_records(directory);
  for (int n = 0; n < kPlaces; ++n)
    if (n % 4 == 0 || n == kPlaces - 1) place_delete(db, records[n], n * kPlaceRecordSize);
}

e2e::RunResult compact(const std::string& directory) {
  const std::string yes = "Y\n";
  return e2e::run_plain(e2e::horafix_path(), e2e::Options{{"--compact", directory}}, &yes);
}

void expect_sound_trees(const std::string& directory) {
  PlaceDatabase db = open_database(directory + "/");
  ASSERT_TRUE(db.is_open());
  store_test::TreeChecker(db.names()).check();
  store_test::TreeChecker(db.sounds()).check();
}

TEST(HorafixCompact, KeepsEveryLivePlaceAndLinkAndLeavesOutDeletedOnes) {
  e2e::TempDir dir;
  make_holey_database(dir.path());
  const auto before = live_places(dir.path());
  const long links_before = std::count_if(before.begin(), before.end(), [](const auto& p) { return !p.second.second.empty(); });
  ASSERT_EQ(before.size(), 44u);

  const e2e::RunResult run = compact(dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Compacted: 16 deleted places left out; 44 places and " + std::to_string(links_before) +
                         " zone links kept.\nDone.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(e2e::file_size(dir.file("HL.DAT")), 44 * kPlaceRecordSize);
  EXPECT_EQ(live_places(dir.path()), before);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  expect_sound_trees(dir.path());
  EXPECT_EQ(e2e::file_size(dir.file("HL.DAT.NEW")), -1);
  EXPECT_EQ(e2e::file_size(dir.file("HLZONES.LNK.NEW")), -1);

  // Nothing left to leave out: the data file stays as it is.
  const std::string data = e2e::read_file(dir.file("HL.DAT"));
  const e2e::RunResult again = compact(dir.path());
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("Compacted: 0 deleted places left out; 44 places"), std::string::npos) << again.out;
  EXPECT_EQ(e2e::read_file(dir.file("HL.DAT")), data);
}

TEST(HorafixCompact, PlacesOfOneNameRefuseItAndNothingChanges) {
  e2e::TempDir dir;
  make_holey_database(dir.path());
  // A second "Place 1001" in a record written behind the store's back.
  PlaceRecord copy = e2e::make_record({"PLACE 1001"});
  std::string data = e2e::read_file(dir.file("HL.DAT"));
  data.append(reinterpret_cast<const char*>(&copy), sizeof copy);
  e2e::write_file(dir.file("HL.DAT"), data);
  const std::string links = e2e::read_file(dir.file(kZoneLinkFileName));
  const e2e::RunResult run = compact(dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("has the same name as the place at position"), std::string::npos) << run.out;
  EXPECT_EQ(e2e::read_file(dir.file("HL.DAT")), data);
  EXPECT_EQ(e2e::read_file(dir.file(kZoneLinkFileName)), links);
}

// Leaves the database in directory marked open, as a program stopped by
// kill -9 leaves it.
void leave_open(const std::string& directory) {
  const pid_t child = fork();
  if (child == 0) {
    PlaceDatabase db = open_database(directory + "/");
    _exit(db.is_open() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
}

// A compaction stopped at each point that leaves files behind: the new
// data file half-made, both new files made, the data file renamed.
TEST(HorafixCompact, AStoppedCompactionIsFinishedOrThrownAwayAtTheNextOpening) {
  e2e::TempDir done;
  make_holey_database(done.path());
  const auto old_places = live_places(done.path());
  std::map<std::string, std::string> old_files;
  for (const char* name : {"HL.DAT", "HL.IDX", "HLSZ.IDX", "HLZONES.LNK"}) old_files[name] = e2e::read_file(done.file(name));
  ASSERT_EQ(compact(done.path()).status, 0);
  const std::string new_data = e2e::read_file(done.file("HL.DAT"));
  const std::string new_links = e2e::read_file(done.file("HLZONES.LNK"));

  struct Case {
    const char* stopped;
    std::map<std::string, std::string> files;  // beside the old index files
    bool finished;
  };
  const Case cases[] = {
      {"while the new data file was written",
       {{"HL.DAT", old_files["HL.DAT"]}, {"HLZONES.LNK", old_files["HLZONES.LNK"]},
        {"HL.DAT.NEW", new_data.substr(0, 1000)}},
       false},
      {"with both new files made",
       {{"HL.DAT", old_files["HL.DAT"]}, {"HLZONES.LNK", old_files["HLZONES.LNK"]},
        {"HL.DAT.NEW", new_data}, {"HLZONES.LNK.NEW", new_links}},
       true},
      {"after the data file was renamed",
       {{"HL.DAT", new_data}, {"HLZONES.LNK", old_files["HLZONES.LNK"]}, {"HLZONES.LNK.NEW", new_links}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopped);
    e2e::TempDir dir;
    for (const char* name : {"HL.IDX", "HLSZ.IDX"}) e2e::write_file(dir.file(name), old_files[name]);
    for (const auto& [name, bytes] : c.files) e2e::write_file(dir.file(name), bytes);
    leave_open(dir.path());
    {
      PlaceDatabase db = open_database(dir.path() + "/");
      ASSERT_TRUE(db.is_open()) << open_fault_text(db);
      EXPECT_EQ(db.recovery().reason, RecoveryReason::unclean_shutdown);
    }
    EXPECT_EQ(e2e::read_file(dir.file("HL.DAT")), c.finished ? new_data : old_files["HL.DAT"]);
    EXPECT_EQ(live_places(dir.path()), old_places);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
    EXPECT_EQ(e2e::file_size(dir.file("HL.DAT.NEW")), -1);
    EXPECT_EQ(e2e::file_size(dir.file("HLZONES.LNK.NEW")), -1);
  }
}

}  // namespace
