// The byte layouts that other programs rely on: a new file, the first split
// of the root, the free list, and closing one of two open files.
#include <gtest/gtest.h>

#include "index/index_search.h"
#include "index/index_update.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// 40-character name keys: "K00" .. padded with spaces, 49-byte entries.
std::string name_key(int n) {
  char text[41];
  std::snprintf(text, sizeof text, "K%02d%-37s", n, "");
  return text;
}

const uint8_t* node_at(const std::vector<uint8_t>& bytes, int32_t position) {
  return bytes.data() + position;
}

std::vector<std::string> keys_of(const uint8_t* node) {
  std::vector<std::string> keys;
  for (int offset = 0; offset < node_used(node); offset += entry_size(node, offset))
    keys.emplace_back(entry_key(node, offset));
  return keys;
}

class IndexLayout : public ::testing::Test {
 protected:
  void create() { index_create(path_.c_str(), file_, 0, nodes_); }
  void insert(const std::string& key, int32_t position) {
    IndexEntry entry = make_entry(key, position);
    ASSERT_EQ(index_insert(entry, file_), 1);
  }
  std::vector<uint8_t> close_and_read() {
    index_close(file_);
    return read_file(path_);
  }
  ScratchDirectory dir_;
  std::string path_ = dir_.file("HL.IDX");
  // Shared by every file of a test, as by a database's two indexes; small,
  // and writing new nodes at once, as the PC program's buffer did, so that
  // the files show the nodes as each step leaves them.
  NodeBuffer nodes_{NodeBufferPolicy{8, false}};
  IndexFile file_;
};

TEST_F(IndexLayout, NewFileIsHeaderWithEmptyRoot) {
  create();
  const std::vector<uint8_t> bytes = close_and_read();
  ASSERT_EQ(bytes.size(), 1030u);
  EXPECT_EQ(node_own_position(bytes.data()), 0);
  EXPECT_EQ(node_used(bytes.data()), 0);
  EXPECT_EQ(node_first_child(bytes.data()), -1);
  EXPECT_EQ(get32(bytes.data() + 1024), -1);
  EXPECT_EQ(get16(bytes.data() + 1028), 1);
}

TEST_F(IndexLayout, EntriesArePackedLittleEndianInKeyOrder) {
  create();
  insert("BETA", 0x01020304);
  insert("ALPHA", 91);
  const std::vector<uint8_t> bytes = close_and_read();
  const std::vector<uint8_t> expected_area = {
      0xff, 0xff, 0xff, 0xff, 91,   0,    0,    0,    'A', 'L', 'P', 'H', 'A', 0,
      0xff, 0xff, 0xff, 0xff, 0x04, 0x03, 0x02, 0x01, 'B', 'E', 'T', 'A', 0};
  EXPECT_EQ(node_used(bytes.data()), 27);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 37), expected_area);
}

// Twenty 49-byte entries fill 980 of the 1014 bytes; the 21st splits the
// root at the last entry starting below 980 / 2 + 4, offset 490 (entry 10).
TEST_F(IndexLayout, FirstRootSplitMakesRightThenLeftNode) {
  create();
  for (int n = 0; n < 20; ++n) insert(name_key(n), n * 91);
  EXPECT_EQ(file_.file_length, 1030);
  insert(name_key(20), 20 * 91);
  EXPECT_EQ(file_.levels, 2);
  const std::vector<uint8_t> bytes = close_and_read();
  ASSERT_EQ(bytes.size(), 3078u);
  const uint8_t* root = bytes.data();
  EXPECT_EQ(get16(root + 1028), 2);
  EXPECT_EQ(get32(root + 1024), -1);
  EXPECT_EQ(node_first_child(root), 2054);
  ASSERT_EQ(keys_of(root), std::vector<std::string>{name_key(10)});
  EXPECT_EQ(entry_child(root, 0), 1030);
  EXPECT_EQ(get32(entry_at(root, 0) + kEntryDataPosition), 10 * 91);

  const uint8_t* left = node_at(bytes, 2054);
  const uint8_t* right = node_at(bytes, 1030);
  EXPECT_EQ(node_own_position(left), 2054);
  EXPECT_EQ(node_own_position(right), 1030);
  EXPECT_EQ(node_first_child(left), -1);
  EXPECT_EQ(node_first_child(right), -1);
  std::vector<std::string> left_keys, right_keys;
  for (int n = 0; n < 10; ++n) left_keys.push_back(name_key(n));
  for (int n = 11; n <= 20; ++n) right_keys.push_back(name_key(n));
  EXPECT_EQ(keys_of(left), left_keys);
  EXPECT_EQ(keys_of(right), right_keys);
}

// When the new entry would go exactly at the split offset it becomes the
// separator itself.
TEST_F(IndexLayout, EntryAtSplitOffsetIsPromoted) {
  create();
  for (int n = 0; n < 20; ++n) insert(name_key(n * 2), n);
  const std::string middle = name_key(19);  // between entries 9 and 10
  insert(middle, 99);
  const std::vector<uint8_t> bytes = close_and_read();
  ASSERT_EQ(bytes.size(), 3078u);
  ASSERT_EQ(keys_of(bytes.data()), std::vector<std::string>{middle});
  EXPECT_EQ(keys_of(node_at(bytes, 2054)).size(), 10u);
  EXPECT_EQ(keys_of(node_at(bytes, 1030)).front(), name_key(20));
  EXPECT_EQ(keys_of(node_at(bytes, 1030)).size(), 10u);
}

// Deleting from the left half merges it with the right one (releasing 1030)
// and the empty root takes over its only child (releasing 2054). The next
// split takes both nodes back from the free list: the file does not grow.
TEST_F(IndexLayout, ReleasedNodesAreReusedFromTheFreeList) {
  create();
  for (int n = 0; n <= 20; ++n) insert(name_key(n), n * 91);
  IndexEntry gone = make_entry(name_key(0), 0);
  ASSERT_EQ(index_delete(gone, file_), 1);
  EXPECT_EQ(file_.levels, 1);
  EXPECT_EQ(file_.free_head, 2054);
  EXPECT_EQ(node_first_child(file_.root), -1);
  EXPECT_EQ(node_used(file_.root), 20 * 49);

  std::vector<uint8_t> bytes = read_file(path_);  // released nodes are written at once
  ASSERT_EQ(bytes.size(), 3078u);
  EXPECT_EQ(node_first_child(node_at(bytes, 2054)), -2);
  EXPECT_EQ(node_own_position(node_at(bytes, 2054)), 1030);
  EXPECT_EQ(node_first_child(node_at(bytes, 1030)), -2);
  EXPECT_EQ(node_own_position(node_at(bytes, 1030)), -1);

  insert(name_key(21), 21 * 91);
  EXPECT_EQ(file_.free_head, -1);
  EXPECT_EQ(file_.levels, 2);
  bytes = close_and_read();
  ASSERT_EQ(bytes.size(), 3078u);
  EXPECT_EQ(node_first_child(bytes.data()), 1030);  // the copy of the root's left part
  EXPECT_EQ(entry_child(bytes.data(), 0), 2054);     // the new right node
  EXPECT_EQ(node_own_position(node_at(bytes, 2054)), 2054);
  EXPECT_EQ(node_own_position(node_at(bytes, 1030)), 1030);
}

// Closing one file writes back its own dirty nodes only; the other file's
// changed node stays in the buffer until that file is closed.
TEST_F(IndexLayout, ClosingOneFileLeavesTheOtherFilesSlots) {
  const std::string other_path = dir_.file("HLSZ.IDX");
  IndexFile other;
  create();
  index_create(other_path.c_str(), other, 1, nodes_);
  for (int n = 0; n <= 20; ++n) {
    insert(name_key(n), n * 91);
    IndexEntry entry = make_entry(name_key(n), n * 91);
    ASSERT_EQ(index_insert(entry, other), 1);
  }
  // One more entry in each right leaf: both leaves are now dirty in slots.
  insert(name_key(30), 1);
  IndexEntry entry = make_entry(name_key(30), 1);
  ASSERT_EQ(index_insert(entry, other), 1);

  std::vector<uint8_t> other_bytes = read_file(other_path);
  EXPECT_EQ(keys_of(node_at(other_bytes, 1030)).size(), 10u) << "dirty node not written yet";
  const std::vector<uint8_t> bytes = close_and_read();
  EXPECT_EQ(keys_of(node_at(bytes, 1030)).size(), 11u);
  other_bytes = read_file(other_path);
  EXPECT_EQ(keys_of(node_at(other_bytes, 1030)).size(), 10u) << "other file untouched";

  TreeChecker checker(other);
  EXPECT_EQ(checker.check().entries.size(), 22u);
  index_close(other);
  other_bytes = read_file(other_path);
  EXPECT_EQ(keys_of(node_at(other_bytes, 1030)).size(), 11u);
}

}  // namespace
}  // namespace store_test
