// horafix and the zone links beside HL.DAT: a rebuild of both indexes
// leaves the link file as it was, and every link still holds the name of
// the record at its position.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

TEST(HorafixLinks, ARebuildLeavesTheLinkFileAlone) {
  e2e::TempDir dir;
  ASSERT_EQ(e2e::load_every_zone(dir.path()), "");
  const std::string links_path = dir.file(kZoneLinkFileName);
  const std::string before = e2e::read_file(links_path);
  ASSERT_FALSE(before.empty());

  const std::string yes = "Y\n";
  const e2e::RunResult fixed = e2e::run_plain(std::getenv("HORAFIX_BIN"), {{dir.path()}}, &yes);
  ASSERT_EQ(fixed.status, 0) << fixed.out << fixed.err;
  EXPECT_EQ(e2e::read_file(links_path), before);
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");

  ZoneLinks links;
  std::string error;
  ASSERT_TRUE(links.load(dir.path(), error)) << error;
  const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
  ASSERT_EQ(links.links().size(), records.size());
  for (std::size_t k = 0; k < records.size(); ++k)
    EXPECT_NE(links.zone_of(static_cast<int32_t>(k * kPlaceRecordSize),
                            std::string_view(records[k].name, 40)),
              nullptr)
        << records[k].name;
  EXPECT_FALSE(links.changed());
}

}  // namespace
