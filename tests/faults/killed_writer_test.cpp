// A writer killed in the middle of a save (the preloaded library kills it
// at a chosen file call) with a reader open beside it: the reader puts the
// database right and shows it whole.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/keys.h"
#include "support/padded.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::cursor_at;
using e2e::menu_shown;
using e2e::Options;
using e2e::Pty;

constexpr int kFollowMs = 1000;
constexpr int kNameRow = 5, kNameColumn = 16;

void quit(Pty& pty) {
  ASSERT_TRUE(menu_shown(pty)) << pty.dump();
  pty.type("8");
  ASSERT_EQ(pty.wait_exit(), 0) << pty.dump();
}

// The writer dies in the middle of a save (its first write to HL.IDX,
// with the readers' lock taken): the reader, whose Master Clock is open,
// puts the database right and shows it whole, and the next horalis opens
// it without a rebuild.
TEST(KilledWriter, AReaderPutsTheDatabaseRightAndShowsItWhole) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Oslo", "", "1"}, {"Lima", "", "-5"}});
  Options killed{{dir.path()}};
  killed.env = {{"LD_PRELOAD", FAIL_NTH_LIBRARY},
                {"FAIL_NTH_DIRECTORY", dir.path()},
                {"FAIL_NTH_FILE", "HL.IDX"},
                {"FAIL_NTH_CALL", "1"},
                {"FAIL_NTH_MODE", "kill"}};
  Pty writer(e2e::horalis_path(), killed);
  ASSERT_TRUE(menu_shown(writer)) << writer.dump();
  Pty reader(e2e::horalis_path(), Options{{dir.path()}});
  ASSERT_TRUE(reader.wait_row_contains(20, "Read-only: the database is open for changes in horalis, process " +
                                              std::to_string(writer.pid()) + "."))
      << reader.dump();
  reader.type("6");
  ASSERT_TRUE(reader.wait_row_contains(24, "Showing screen A.")) << reader.dump();
  ASSERT_TRUE(e2e::clock_line_moves(reader)) << reader.dump();

  // The first write of HL.IDX is the commit's: the record is in HL.DAT, the
  // indexes not yet.
  writer.type("1");
  ASSERT_TRUE(cursor_at(writer, kNameRow, kNameColumn)) << writer.dump();
  writer.type("Quito");
  for (int i = 0; i < 3; ++i) writer.key(keys::kTab);
  writer.type("n");
  writer.extended(keys::kF9);
  EXPECT_EQ(writer.wait_exit(), 128 + SIGKILL) << writer.dump();
  EXPECT_TRUE(reader.wait_screen_contains("Quito", kFollowMs)) << reader.dump();
  EXPECT_TRUE(reader.screen_contains("Oslo"));
  reader.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(reader)) << reader.dump();
  EXPECT_EQ(reader.row(20).find("Read-only"), std::string::npos) << "no writer now";
  quit(reader);
  EXPECT_EQ(e2e::lock_state_line(dir.path()), "closed\n");
  EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  Pty again(e2e::horalis_path(), Options{{dir.path()}});
  quit(again);
  EXPECT_EQ(again.output().find("Rebuilding"), std::string::npos);
}

}  // namespace
