// Helpers shared by the store tests: a scratch directory, a tree checker that
// walks an open index through the engine's eyes, and raw file access.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "index/index_file.h"
#include "store/place_record.h"
#include "store/sound_key.h"
#include "store/text_util.h"

namespace store_test {

// A fresh directory under /tmp, removed with its files at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/horalis-store-XXXXXX";
    path_ = mkdtemp(pattern);
    path_ += "/";
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A node buffer far smaller than the trees the engine tests build, so that
// nodes are evicted and read again all the time.
constexpr NodeBufferPolicy kSmallNodes = {8, true};

// The policies of new node buffers, for the scope of one test.
class BufferPoliciesFor {
 public:
  explicit BufferPoliciesFor(const NodeBufferPolicies& policies) { node_buffer_policies() = policies; }
  ~BufferPoliciesFor() { node_buffer_policies() = NodeBufferPolicies{}; }
  BufferPoliciesFor(const BufferPoliciesFor&) = delete;
  BufferPoliciesFor& operator=(const BufferPoliciesFor&) = delete;
};

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline IndexEntry make_entry(const std::string& key, int32_t data_position) {
  IndexEntry entry{};
  entry.child = -1;
  entry.data_position = data_position;
  std::snprintf(entry.key, sizeof entry.key, "%s", key.c_str());
  return entry;
}

// One entry as the in-order walk meets it.
struct WalkedEntry {
  std::string key;
  int32_t data_position;
  bool operator<(const WalkedEntry& other) const {
    return key != other.key ? key < other.key : data_position < other.data_position;
  }
  bool operator==(const WalkedEntry& other) const = default;
};

// Where an entry lies: its node, the node's fill, its own size, its child.
struct EntryPlace {
  int32_t node_position;
  int node_used;
  int size;
  int32_t child;
};

struct TreeShape {
  std::vector<WalkedEntry> entries;  // in order
  std::vector<EntryPlace> places;    // one per entry
  int height = 0;
  int live_nodes = 0;  // without the root
  int free_nodes = 0;
};

// Checks what a correct index must hold: keys in order (also across levels),
// every leaf at one depth, `used` in bounds and covered exactly by entries,
// each node reached once at its own position, and a well-formed free list
// that with the live nodes accounts for every node of the file.
class TreeChecker {
 public:
  explicit TreeChecker(const IndexFile& file) : file_(file) {}

  TreeShape check() {
    shape_ = TreeShape{};
    leaf_depth_ = -1;
    seen_.clear();
    uint8_t root[kNodeSize];
    std::memcpy(root, file_.root, kNodeSize);
    walk(root, 0, 0, nullptr, nullptr);
    shape_.height = leaf_depth_ + 1;
    EXPECT_EQ(file_.levels, shape_.height) << "levels in the handle";
    check_free_list();
    // The handle counts every node handed out; a new one the buffer holds
    // need not have reached the file yet.
    struct stat status;
    EXPECT_EQ(fstat(file_.fd, &status), 0);
    EXPECT_LE(status.st_size, file_.file_length);
    EXPECT_EQ((file_.file_length - kHeaderSize) % kNodeSize, 0);
    EXPECT_EQ(shape_.live_nodes + shape_.free_nodes, (file_.file_length - kHeaderSize) / kNodeSize)
        << "every node is live or free";
    return shape_;
  }

 private:
  void walk(const uint8_t* node, int32_t position, int level, const std::string* lower,
            const std::string* upper) {
    ASSERT_LT(level, kMaxLevels);
    const int used = node_used(node);
    ASSERT_GE(used, 0);
    ASSERT_LE(used, kNodeCapacity) << "node " << position;
    if (level > 0) {
      EXPECT_GT(used, 0) << "empty node " << position;
      EXPECT_EQ(node_own_position(node), position);
    }
    std::vector<int> offsets;
    for (int offset = 0; offset < used; offset += entry_size(node, offset)) offsets.push_back(offset);
    if (!offsets.empty()) {
      const int last = offsets.back();
      ASSERT_EQ(last + entry_size(node, last), used) << "entries cover used, node " << position;
    }
    const bool leaf = node_first_child(node) == kNoPosition;
    if (leaf) {
      if (leaf_depth_ < 0) leaf_depth_ = level;
      EXPECT_EQ(level, leaf_depth_) << "leaf " << position << " at another depth";
    }
    std::string previous = lower ? *lower : std::string();
    auto visit_child = [&](int32_t child, const std::string* low, const std::string* high) {
      if (leaf) {
        EXPECT_EQ(child, kNoPosition) << "child in leaf " << position;
        return;
      }
      ASSERT_GE(child, kHeaderSize);
      ASSERT_EQ((child - kHeaderSize) % kNodeSize, 0);
      ASSERT_TRUE(seen_.insert(child).second) << "node " << child << " reached twice";
      ++shape_.live_nodes;
      uint8_t image[kNodeSize];
      node_peek(file_, child, image);
      walk(image, child, level + 1, low, high);
    };
    std::vector<std::string> keys;
    for (int offset : offsets) keys.emplace_back(entry_key(node, offset));
    visit_child(node_first_child(node), lower, keys.empty() ? upper : &keys[0]);
    for (size_t i = 0; i < offsets.size(); ++i) {
      const std::string& key = keys[i];
      EXPECT_LE(previous, key) << "key order in node " << position;
      if (upper) {
        EXPECT_LE(key, *upper) << "key above its parent's bound";
      }
      shape_.entries.push_back({key, get32(entry_at(node, offsets[i]) + kEntryDataPosition)});
      shape_.places.push_back({position, used, entry_size(node, offsets[i]),
                               entry_child(node, offsets[i])});
      previous = key;
      visit_child(entry_child(node, offsets[i]), &keys[i], i + 1 < keys.size() ? &keys[i + 1] : upper);
    }
  }

  void check_free_list() {
    std::set<int32_t> free_seen;
    for (int32_t position = file_.free_head; position != kNoPosition;) {
      ASSERT_GE(position, kHeaderSize);
      ASSERT_EQ((position - kHeaderSize) % kNodeSize, 0);
      ASSERT_LE(static_cast<int64_t>(position) + kNodeSize, file_.file_length);
      ASSERT_EQ(seen_.count(position), 0u) << "free node " << position << " is live";
      ASSERT_TRUE(free_seen.insert(position).second) << "free list cycles at " << position;
      uint8_t image[kNodeSize];
      node_peek(file_, position, image);
      EXPECT_EQ(node_first_child(image), kFreeNodeMark);
      position = node_own_position(image);
    }
    shape_.free_nodes = static_cast<int>(free_seen.size());
  }

  const IndexFile& file_;
  TreeShape shape_;
  int leaf_depth_ = -1;
  std::set<int32_t> seen_;
};

// Runs body in a child process with standard output sent to standard error,
// so that death tests can match the report line.
#define EXPECT_REPORT(body, pattern)                              \
  EXPECT_EXIT(                                                   \
      {                                                          \
        dup2(2, 1);                                              \
        body;                                                    \
      },                                                         \
      ::testing::ExitedWithCode(1), pattern)

// A place record with every field blank but the name and its sound key.
inline PlaceRecord place_named(const std::string& name) {
  PlaceRecord record{};
  for (auto [field, width] : {std::pair{record.name, 40}, {record.short_name, 10},
                              {record.sound_key, 10}, {record.gmt_adjust, 7},
                              {record.dst_applies, 1}, {record.dst_start, 7}, {record.dst_end, 7},
                              {record.master_screen, 1}})
    set_padded(field, width, "");
  set_padded(record.name, 40, name.c_str());
  make_sound_key(record.name, record.sound_key, kSoundKeyLength);
  return record;
}

}  // namespace store_test
