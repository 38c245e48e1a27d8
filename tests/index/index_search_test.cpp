// Searching and walking: results at the ends, positions after each call,
// and duplicates in the sound index.
#include <gtest/gtest.h>

#include "index/index_search.h"
#include "index/index_update.h"
#include "support/padded.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Each test gets a fresh index file, created with flag 0, in a scratch directory of its own, and
// closes it afterwards. A second insert of an existing key into it returns 0, unlike the index
// created with flag 1 further down.
class IndexSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    index_create(dir_.file("HL.IDX").c_str(), file_, 0, nodes_);
  }
  void TearDown() override { index_close(file_); }
  // Enough 40-character keys for a three-level tree.
  void fill(int count) {
    for (int n = 0; n < count; ++n) {
      IndexEntry entry = make_entry(key(n), n * 91);
      ASSERT_EQ(index_insert(entry, file_), 1);
    }
  }
  // Keys are "P" plus n*10 in five zero-padded digits, padded to 40 characters, so n*10 must fit
  // five digits. For n=123 this gives "P01230". The gaps of ten leave room for searched keys that
  // fall between stored ones.
  static std::string key(int n) {
    std::string text = std::to_string(n * 10);
    text = "P" + std::string(5 - text.size(), '0') + text;
    return e2e::padded(text, 40);
  }
  ScratchDirectory dir_;
  NodeBuffer nodes_;
  IndexFile file_;
  // Every search and walk call writes its result into this entry.
  IndexEntry entry_{};
};

TEST_F(IndexSearch, EmptyIndexHasNothingInEitherDirection) {
  entry_ = make_entry("ANY", 0);
  // On the empty index, walking and find_ge answer -2 and the key-matching calls answer 0.
  EXPECT_EQ(index_next(entry_, file_), -2);
  EXPECT_EQ(index_prev(entry_, file_), -2);
  EXPECT_EQ(index_find(entry_, file_), 0);
  EXPECT_EQ(index_find_ge(entry_, file_), -2);
  EXPECT_EQ(index_find_exact(entry_, file_), 0);
  EXPECT_EQ(index_delete(entry_, file_), 0);
}

TEST_F(IndexSearch, WalksForwardAndBackOverEveryEntry) {
  const int count = 800;
  fill(count);
  // 800 keys of 40 characters need three levels, so walks cross node boundaries at every level.
  ASSERT_EQ(file_.levels, 3);
  index_first(file_);
  for (int n = 0; n < count; ++n) {
    ASSERT_EQ(index_next(entry_, file_), 1);
    ASSERT_EQ(entry_.key, key(n));
    ASSERT_EQ(entry_.data_position, n * 91);
  }
  // A second next past the end still answers -2, and the position stays at the end, so prev
  // returns the last entry.
  EXPECT_EQ(index_next(entry_, file_), -2);
  EXPECT_EQ(index_next(entry_, file_), -2);
  ASSERT_EQ(index_prev(entry_, file_), 1);
  EXPECT_EQ(entry_.key, key(count - 1));

  index_last(file_);
  for (int n = count - 1; n >= 0; --n) {
    ASSERT_EQ(index_prev(entry_, file_), 1);
    ASSERT_EQ(entry_.key, key(n));
  }
  EXPECT_EQ(index_prev(entry_, file_), -2);
  ASSERT_EQ(index_next(entry_, file_), 1);
  EXPECT_EQ(entry_.key, key(0));
}

TEST_F(IndexSearch, FoundEntryIsTheCurrentPosition) {
  fill(800);
  for (int n : {0, 1, 37, 400, 799}) {
    entry_ = make_entry(key(n), 0);
    ASSERT_EQ(index_find(entry_, file_), 1);
    EXPECT_EQ(entry_.data_position, n * 91);
    // The copy keeps the found entry_ intact. The position lives in file_, so walking from it
    // starts at the found key.
    IndexEntry around = entry_;
    if (n < 799) {
      ASSERT_EQ(index_next(around, file_), 1);
      EXPECT_EQ(around.key, key(n + 1));
      ASSERT_EQ(index_prev(around, file_), 1);
      EXPECT_EQ(around.key, key(n));
    }
    // The next and prev above leave the position back on key n, so this prev reaches n-1.
    if (n > 0) {
      ASSERT_EQ(index_prev(around, file_), 1);
      EXPECT_EQ(around.key, key(n - 1));
    }
  }
}

TEST_F(IndexSearch, FindGreaterOrEqual) {
  fill(800);
  struct Case {
    std::string search;
    int result;
    std::string found;
  } cases[] = {
      {key(123), 1, key(123)},
      {"P01235", 0, key(124)},  // a partly typed key: the next one
      {"P0123", 0, key(123)},   // a prefix sorts before the keys it begins
      {"A", 0, key(0)},
      {"Q", -2, ""},
  };
  for (const Case& c : cases) {
    entry_ = make_entry(c.search, -7);
    EXPECT_EQ(index_find_ge(entry_, file_), c.result) << c.search;
    if (c.result != -2) {
      EXPECT_EQ(entry_.key, c.found) << c.search;
    }
  }
  entry_ = make_entry(key(5), 0);
  EXPECT_EQ(index_find(entry_, file_), 1);
  // "P00055" lies between key(5) "P00050" and key(6) "P00060". find, unlike find_ge, answers 0
  // because the key does not match.
  entry_ = make_entry("P00055", 0);
  EXPECT_EQ(index_find(entry_, file_), 0);
}

TEST_F(IndexSearch, NameIndexMatchesOnKeyAloneAndRefusesDuplicates) {
  fill(300);
  entry_ = make_entry(key(42), 12345);
  // The passed position 12345 is ignored in this index, and the stored 42*91 is written back.
  EXPECT_EQ(index_find_exact(entry_, file_), 1);
  EXPECT_EQ(entry_.data_position, 42 * 91);
  entry_ = make_entry(key(42), 5);
  EXPECT_EQ(index_insert(entry_, file_), 0);
  EXPECT_EQ(TreeChecker(file_).check().entries.size(), 300u);
}

// Equal sound keys spread over many nodes. Every one of them can be found
// by its position and deleted, also those left of the first equal entry a
// descent from the root meets.
TEST(IndexDuplicates, EveryEqualEntryCanBeFoundAndDeleted) {
  ScratchDirectory dir;
  NodeBuffer nodes;
  IndexFile file;
  index_create(dir.file("HLSZ.IDX").c_str(), file, 1, nodes);
  const int count = 600;
  for (int n = 0; n < count; ++n) {
    // Every third n gets "KNT", giving 200 entries, and the rest share "LNTN", giving 400. Each
    // key is repeated with distinct positions.
    IndexEntry entry = make_entry(n % 3 == 0 ? "KNT       " : "LNTN      ", n);
    ASSERT_EQ(index_insert(entry, file), 1);
  }
  ASSERT_GE(file.levels, 2);
  IndexEntry missing = make_entry("LNTN      ", count + 5);
  EXPECT_EQ(index_find_exact(missing, file), 0);
  // The loop deletes odd n from 599 down to 1, 300 entries in all. Here find_exact must match the
  // position as well as the key.
  for (int n = count - 1; n >= 0; n -= 2) {
    IndexEntry entry = make_entry(n % 3 == 0 ? "KNT       " : "LNTN      ", n);
    ASSERT_EQ(index_find_exact(entry, file), 1) << n;
    EXPECT_EQ(entry.data_position, n);
    ASSERT_EQ(index_delete(entry, file), 1) << n;
  }
  EXPECT_EQ(TreeChecker(file).check().entries.size(), static_cast<size_t>(count / 2));
  // The last equal keys of the index, with a position none of them carries.
  missing = make_entry("LNTN      ", 1);
  EXPECT_EQ(index_find_exact(missing, file), 0);
  index_close(file);
}

}  // namespace
}  // namespace store_test
