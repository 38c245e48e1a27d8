// The node contents after every operation are part of the file format: a
// database written here must be the one the PC program writes for the same
// operations. A second, plain transcription of the B-tree steps works on an
// in-memory file (no node buffer: the buffer is only a cache), and after every
// step of long random runs the engine's file (header, every node, free list)
// and its position must equal it.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "index/index_search.h"
#include "index/index_update.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

using Image = std::array<uint8_t, kNodeSize>;

// Tallies of the branch taken at each rebalance, root shrink, root split and successor replacement
// that split; the tests require some of them to be above zero, so the random runs are shown to
// reach those paths.
struct Counts {
  int right_merge = 0, right_borrow = 0, right_none = 0;
  int left_merge = 0, left_borrow = 0, left_none = 0;
  int shrink = 0, grow = 0, successor_split = 0;
};

// In-memory B-tree that the engine's file is compared against. The root image is kept apart and
// stands for position 0, and every other node lives in disk_ under its file position. path_ holds,
// for each level down to depth_, a node and an offset within it. An offset of -1 means before the
// first entry, and node_used means past the last one.
class ReferenceTree {
 public:
  // Starts as an empty leaf root with no child, with the cursor before everything, as first()
  // leaves it.
  explicit ReferenceTree(bool duplicates) : duplicates_(duplicates) {
    node_set_own_position(root_.data(), 0);
    node_set_used(root_.data(), 0);
    node_set_first_child(root_.data(), kNoPosition);
    first();
  }

  // locate without stopping walks down to a leaf, leaving that leaf's offset on the last entry not
  // above the key. The new entry goes right after that entry. A match at any level refuses the
  // insert unless duplicates are allowed.
  int insert(IndexEntry& entry) {
    if (locate(entry.key, false) && !duplicates_) return 0;
    entry.child = kNoPosition;
    insert_at_current(entry);
    return 1;
  }

  // When the entry found is internal, the successor is the first entry of the leftmost leaf under
  // the entry's right child. The successor replaces the entry, and the successor's old copy is
  // then removed from the leaf. The loop removes an entry, stops once the node holds at least
  // kNodeUnderflow bytes, and otherwise rebalances. After a merge it climbs and removes the
  // separator from the parent.
  int remove(IndexEntry& entry) {
    if (!find_exact(entry)) return 0;
    if (entry.child != kNoPosition) {
      const int internal = depth_;
      int32_t child = entry.child;
      // Each level of the descent starts at offset -1, so the first-child chain is followed down
      // to a leaf.
      do {
        ++depth_;
        path_[depth_] = {child, -1};
        child = node_first_child(node(depth_));
      } while (child != kNoPosition);
      path_[depth_].offset = 0;
      IndexEntry successor;
      entry_get(node(depth_), 0, successor);
      const int leaf = depth_;
      const int32_t leaf_position = path_[leaf].position;
      depth_ = internal;
      // A successor longer than the removed entry may not fit the internal node. That split
      // reshapes the path, so the leaf is searched for again from the root.
      if (replace_current(successor)) {
        ++counts.successor_split;
        EXPECT_TRUE(path_to(leaf_position, 0)) << "successor's leaf lost";
        path_[depth_].offset = 0;
      } else {
        depth_ = leaf;
      }
    }
    for (;;) {
      uint8_t* n = node(depth_);
      node_remove_entry(n, path_[depth_].offset);
      if (depth_ == 0) {
        // A root left empty with a child takes over that child's bytes, and the tree loses a
        // level. The child image is copied before release() overwrites its header fields.
        if (node_used(root_.data()) == 0 && node_first_child(root_.data()) != kNoPosition) {
          const int32_t child = node_first_child(root_.data());
          root_ = disk_.at(child);
          --levels;
          release(child, disk_.at(child));
          ++counts.shrink;
        }
        break;
      }
      if (node_used(n) >= kNodeUnderflow) break;
      // A merge leaves the separator as the parent's current entry, so the next pass removes it
      // there. A borrow or a skip ends the loop.
      if (!rebalance()) break;
    }
    // After any delete the cursor is set where locate leaves it for the deleted key.
    locate(entry.key, false);
    return 1;
  }

  // Follows first children to a leaf with offset -1 at every level, so next() yields the smallest
  // entry.
  void first() {
    depth_ = 0;
    path_[0] = {0, -1};
    while (node_first_child(node(depth_)) != kNoPosition) {
      const int32_t child = node_first_child(node(depth_));
      path_[++depth_] = {child, -1};
    }
  }

  // Follows the last entry's child at each level. The leaf offset goes past its end, so prev()
  // yields the largest entry. An empty root (l < 0) stops the walk at once.
  void last() {
    depth_ = 0;
    for (;;) {
      const uint8_t* n = node(depth_);
      const int l = node_last_offset(n);
      path_[depth_].offset = l;
      if (l < 0 || entry_child(n, l) == kNoPosition) break;
      path_[depth_ + 1].position = entry_child(n, l);
      ++depth_;
    }
    path_[depth_].offset = node_used(node(depth_));
  }

  // Descends into the subtree just right of the cursor and moves to its leftmost leaf. It then
  // steps one entry, and climbs while the offset is past a node's end. For example, offset -1 in a
  // leaf becomes 0, and entry 0 is returned. Running off the root's end parks the cursor with
  // last() and returns kIndexEnd.
  int next(IndexEntry& entry) {
    const uint8_t* n = node(depth_);
    const int offset = path_[depth_].offset;
    int32_t child = offset < 0 ? node_first_child(n)
                    : offset >= node_used(n) ? kNoPosition
                                             : entry_child(n, offset);
    while (child != kNoPosition) {
      path_[++depth_] = {child, -1};
      child = node_first_child(node(depth_));
    }
    advance();
    while (path_[depth_].offset == node_used(node(depth_))) {
      if (depth_ == 0) {
        last();
        return kIndexEnd;
      }
      --depth_;
      advance();
    }
    entry_get(node(depth_), path_[depth_].offset, entry);
    return 1;
  }

  // Steps back to the previous entry, or to -1, and descends into the child that holds the keys
  // just before the old position. At each level of that descent it takes the last entry. While an
  // offset is -1 it climbs, because the parent's offset already names the entry before that
  // subtree.
  int prev(IndexEntry& entry) {
    const uint8_t* n = node(depth_);
    int offset = path_[depth_].offset;
    offset = offset > 0 ? node_prev_offset(n, offset) : -1;
    path_[depth_].offset = offset;
    int32_t child = offset < 0 ? node_first_child(n) : entry_child(n, offset);
    while (child != kNoPosition) {
      ++depth_;
      path_[depth_].position = child;
      const uint8_t* c = node(depth_);
      const int l = node_last_offset(c);
      path_[depth_].offset = l;
      child = l < 0 ? node_first_child(c) : entry_child(c, l);
    }
    while (path_[depth_].offset == -1) {
      if (depth_ == 0) {
        first();
        return kIndexEnd;
      }
      --depth_;
    }
    entry_get(node(depth_), path_[depth_].offset, entry);
    return 1;
  }

  // Returns 1 with an exact match, 0 with the next greater entry, and kIndexEnd when no entry is
  // greater.
  int find_ge(IndexEntry& entry) {
    if (locate(entry.key, true)) {
      entry_get(node(depth_), path_[depth_].offset, entry);
      return 1;
    }
    return next(entry) == kIndexEnd ? kIndexEnd : 0;
  }

  // The engine's file against this one: header, every node (only the fields
  // that carry meaning), and the current position.
  void expect_same(const IndexFile& file, const char* step) const {
    // The header fields are compared first.
    ASSERT_EQ(file.levels, levels) << step;
    ASSERT_EQ(file.free_head, free_head_) << step;
    ASSERT_EQ(file.file_length, length_) << step;
    expect_same_node(file.root, root_.data(), 0, step);
    for (const auto& [position, image] : disk_) {
      uint8_t theirs[kNodeSize];
      node_peek(file, position, theirs);
      expect_same_node(theirs, image.data(), position, step);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Level 0's node position is not compared, since the root is always position 0.
    ASSERT_EQ(file.depth, depth_) << step;
    for (int level = 0; level <= depth_; ++level) {
      ASSERT_EQ(file.path[level].offset, path_[level].offset) << step << " level " << level;
      if (level > 0) {
        ASSERT_EQ(file.path[level].node_position, path_[level].position) << step << " level " << level;
      }
    }
  }

  // Tree height: 1 while the root is the only node.
  int levels = 1;
  Counts counts;

 private:
  struct Level {
    int32_t position;
    int offset;
  };

  static void expect_same_node(const uint8_t* theirs, const uint8_t* ours, int32_t position,
                               const char* step) {
    ASSERT_EQ(node_own_position(theirs), node_own_position(ours)) << step << " node " << position;
    ASSERT_EQ(node_first_child(theirs), node_first_child(ours)) << step << " node " << position;
    // A free node carries meaning only in its mark and in the next-free link stored in its
    // own-position field.
    if (node_first_child(ours) == kFreeNodeMark) return;  // the rest of a free node has no meaning
    ASSERT_EQ(node_used(theirs), node_used(ours)) << step << " node " << position;
    // Entries are compared as raw bytes up to node_used, and anything past that is ignored.
    ASSERT_EQ(std::memcmp(entry_at(theirs, 0), entry_at(ours, 0), node_used(ours)), 0)
        << step << " entries of node " << position;
  }

  // disk_.at throws for a position that was never stored.
  uint8_t* node(int level) { return level == 0 ? root_.data() : disk_.at(path_[level].position).data(); }
  const uint8_t* node(int level) const {
    return level == 0 ? root_.data() : disk_.at(path_[level].position).data();
  }

  // Offset -1 becomes 0. Otherwise the cursor skips the current entry, and an offset already at
  // the end stays there.
  void advance() {
    int& offset = path_[depth_].offset;
    const uint8_t* n = node(depth_);
    if (offset < 0)
      offset = 0;
    else if (offset < node_used(n))
      offset += entry_size(n, offset);
  }

  // At each level it picks the last entry whose key is not above the key, stopping at the first
  // equal one, and descends into that entry's child. It uses the first child when the key is below
  // every entry. For keys B, D: C gives B's offset, and A gives -1. With stop_at_match set, it
  // returns at the first level holding a match, leaving depth_ there.
  bool locate(const char* key, bool stop_at_match) {
    bool found = false;
    int32_t position = 0;
    for (int level = 0; position != kNoPosition; ++level) {
      depth_ = level;
      path_[level].position = position;
      const uint8_t* n = node(level);
      int result = -1;
      bool equal = false;
      for (int offset = 0; offset < node_used(n); offset += entry_size(n, offset)) {
        const int order = key_compare(key, entry_key(n, offset));
        if (order < 0) break;
        result = offset;
        if (order == 0) {
          equal = true;
          break;
        }
      }
      path_[level].offset = result;
      if (equal) found = true;
      if (found && stop_at_match) return true;
      position = result < 0 ? node_first_child(n) : entry_child(n, result);
    }
    return found;
  }

  // With duplicates the walk starts before the leftmost equal key.
  bool find_exact(IndexEntry& entry) {
    // Without duplicates, any entry with the key counts, whatever its data position. The caller's
    // entry is overwritten with the stored one, child included.
    IndexEntry work = entry;
    if (!duplicates_) {
      if (!locate(entry.key, true)) return false;
      entry_get(node(depth_), path_[depth_].offset, entry);
      return true;
    }
    // At each level it picks the last entry strictly below the key, so the cursor sits just before
    // the leftmost equal key. next() then walks the equal keys until the data position matches.
    int32_t position = 0;
    for (int level = 0; position != kNoPosition; ++level) {
      depth_ = level;
      path_[level].position = position;
      const uint8_t* n = node(level);
      int result = -1;
      for (int offset = 0; offset < node_used(n); offset += entry_size(n, offset)) {
        if (key_compare(entry_key(n, offset), entry.key) >= 0) break;
        result = offset;
      }
      path_[level].offset = result;
      position = result < 0 ? node_first_child(n) : entry_child(n, result);
    }
    for (;;) {
      if (next(work) == kIndexEnd || key_compare(work.key, entry.key) != 0) return false;
      if (work.data_position == entry.data_position) {
        entry = work;
        return true;
      }
    }
  }

  // Reuses the free-list head, following the link kept in its own-position field. Otherwise it
  // hands out the end of the file, which store() then extends.
  int32_t allocate() {
    if (free_head_ == kNoPosition) return length_;
    const int32_t position = free_head_;
    free_head_ = node_own_position(disk_.at(position).data());
    return position;
  }

  // For example, with length 1030, storing at 1030 makes the length 2054.
  void store(int32_t position, const uint8_t* image) {
    std::memcpy(disk_[position].data(), image, kNodeSize);
    length_ = std::max(length_, position + kNodeSize);
  }

  // The free list is last-in first-out. Releasing 1030 and then 2054 leaves head 2054, whose link
  // is 1030, whose link is -1.
  void release(int32_t position, Image& image) {
    node_set_first_child(image.data(), kFreeNodeMark);
    node_set_own_position(image.data(), free_head_);
    free_head_ = position;
  }

  // Adds the pending entry right after the current offset (-1 gives offset 0). On overflow, s is
  // the last entry starting below used / 2 + 4. For example, 980 bytes of 49-byte entries give a
  // limit of 494, so s is 490. The entry at s, or the pending one when it would land exactly at s,
  // is promoted. Entries from s onward move to a new right node, and the promoted entry is
  // inserted one level up.
  bool insert_at_current(const IndexEntry& entry) {
    IndexEntry pending = entry;
    bool split = false;
    for (;;) {
      uint8_t* x = node(depth_);
      int& offset = path_[depth_].offset;
      const int b = offset < 0 ? 0 : offset + entry_size(x, offset);
      offset = b;
      if (node_used(x) + entry_size(pending) <= kNodeCapacity) {
        node_add_entry(x, b, pending);
        break;
      }
      const int used = node_used(x);
      int s = 0;
      for (int o = 0; o < used / 2 + 4; o += entry_size(x, o)) s = o;
      IndexEntry promoted = pending;
      if (b != s) {
        entry_get(x, s, promoted);
        node_remove_entry(x, s);
      }
      Image y{};
      const int moved = node_used(x) - s;
      std::memcpy(entry_at(y.data(), 0), entry_at(x, s), moved);
      node_set_used(y.data(), moved);
      const int32_t y_position = allocate();
      node_set_own_position(y.data(), y_position);
      // The promoted entry's old child becomes the right node's first child, and the promoted
      // entry then points to the right node.
      node_set_first_child(y.data(), promoted.child);
      node_set_used(x, s);
      promoted.child = y_position;
      if (b < s) node_add_entry(x, b, pending);
      // The removal of the entry at s shifted later offsets down by its size. Subtracting s then
      // rebases the offset into the right node.
      if (b > s) node_add_entry(y.data(), b - entry_size(promoted) - s, pending);
      store(y_position, y.data());
      pending = promoted;
      split = true;
      // The root split. The old root's contents go to a new left node allocated after the right
      // one, which is why a first split puts the right node at 1030 and the left at 2054. The root
      // keeps only the promoted entry.
      if (--depth_ < 0) {
        // The path moves down one level to make room for the new root level.
        for (int level = kMaxLevels - 1; level >= 1; --level) path_[level] = path_[level - 1];
        Image left = root_;
        const int32_t left_position = allocate();
        node_set_own_position(left.data(), left_position);
        store(left_position, left.data());
        node_set_first_child(root_.data(), left_position);
        node_set_used(root_.data(), 0);
        node_add_entry(root_.data(), 0, pending);
        path_[0].offset = 0;
        depth_ = 0;
        ++levels;
        ++counts.grow;
        break;
      }
    }
    // A split invalidates the path, so the cursor is rebuilt by locating the original key.
    if (split) locate(entry.key, false);
    return split;
  }

  // The replacement inherits the current entry's child. The cursor steps back one entry, so
  // insert_at_current puts the replacement at the same offset. It returns whether that insert
  // split.
  bool replace_current(IndexEntry& replacement) {
    uint8_t* n = node(depth_);
    int& offset = path_[depth_].offset;
    replacement.child = entry_child(n, offset);
    node_remove_entry(n, offset);
    offset = offset > 0 ? node_prev_offset(n, offset) : -1;
    return insert_at_current(replacement);
  }

  // Sets the path from the node at level down to target; true when found.
  bool path_to(int32_t target, int level) {
    // A depth-first search that fills path_ on the way. On success depth_ is the target's level.
    depth_ = level;
    const uint8_t* n = node(level);
    // Only levels below the root are tested, since the root's own position is 0.
    if (level > 0 && path_[level].position == target) return true;
    if (node_first_child(n) == kNoPosition) return false;
    for (int offset = -1; offset < node_used(n); offset = offset < 0 ? 0 : offset + entry_size(n, offset)) {
      path_[level].offset = offset;
      path_[level + 1].position = offset < 0 ? node_first_child(n) : entry_child(n, offset);
      if (path_to(target, level + 1)) return true;
    }
    return false;
  }

  // True when merged (the separator is then the current entry of the parent).
  bool rebalance() {
    const int level = depth_;
    const int32_t n_position = path_[level].position;
    const int n_used = node_used(node(level));
    depth_ = level - 1;
    const int po = path_[level - 1].offset;
    uint8_t* parent = node(level - 1);
    // The parent offset names the entry whose child is this node, so the next entry is the
    // separator to the right sibling.
    const int no = po < 0 ? 0 : po + entry_size(parent, po);
    path_[level - 1].offset = no;
    Image& n = disk_.at(n_position);
    IndexEntry moving;
    if (no < node_used(parent)) {
      entry_get(parent, no, moving);
      const int32_t r_position = entry_child(parent, no);
      Image& r = disk_.at(r_position);
      depth_ = level;
      path_[level].position = n_position;
      const int r_used = node_used(r.data());
      if (n_used + r_used + entry_size(moving) >= kNodeCapacity && r_used <= n_used + entry_size(moving)) {
        ++counts.right_none;
        return false;
      }
      moving.child = node_first_child(r.data());
      node_add_entry(n.data(), node_used(n.data()), moving);
      // Worked case with capacity 1014: node 400, sibling 560 and separator 49 give 449 + 560 =
      // 1009, below 1014, so the nodes merge.
      if (node_used(n.data()) + r_used < kNodeCapacity) {
        std::memcpy(entry_at(n.data(), node_used(n.data())), entry_at(r.data(), 0), r_used);
        node_set_used(n.data(), node_used(n.data()) + r_used);
        release(r_position, r);
        depth_ = level - 1;
        ++counts.right_merge;
        return true;
      }
      // Borrow: the separator has already moved down into the node. The sibling's first entry goes
      // up in its place, and that entry's child becomes the sibling's new first child.
      entry_get(r.data(), 0, moving);
      node_remove_entry(r.data(), 0);
      node_set_first_child(r.data(), moving.child);
      depth_ = level - 1;
      replace_current(moving);
      ++counts.right_borrow;
      return false;
    }
    // Left case: po is the separator whose child is this node. The left sibling hangs from the
    // entry before it, or from the parent's first child.
    entry_get(parent, po, moving);
    const int before = po > 0 ? node_prev_offset(parent, po) : -1;
    path_[level - 1].offset = before;
    const int32_t l_position = before < 0 ? node_first_child(parent) : entry_child(parent, before);
    Image& left = disk_.at(l_position);
    depth_ = level;
    const int l_last = node_last_offset(left.data());
    path_[level] = {n_position, l_last};
    const int l_used = node_used(left.data());
    if (n_used + l_used + entry_size(moving) >= kNodeCapacity && l_used <= n_used + entry_size(moving)) {
      ++counts.left_none;
      return false;
    }
    // The separator goes to the front of the node, carrying the node's old first child.
    path_[level].offset = 0;
    moving.child = node_first_child(n.data());
    node_add_entry(n.data(), 0, moving);
    if (node_used(n.data()) + l_used < kNodeCapacity) {
      std::memcpy(entry_at(left.data(), l_used), entry_at(n.data(), 0), node_used(n.data()));
      node_set_used(left.data(), l_used + node_used(n.data()));
      release(n_position, n);
      depth_ = level - 1;
      path_[level - 1].offset = po;
      ++counts.left_merge;
      return true;
    }
    // Borrow from the left: the left node's last entry goes up, and its child becomes this node's
    // first child.
    node_set_first_child(n.data(), entry_child(left.data(), l_last));
    entry_get(left.data(), l_last, moving);
    node_set_used(left.data(), l_last);
    depth_ = level - 1;
    path_[level - 1].offset = po;
    replace_current(moving);
    ++counts.left_borrow;
    return false;
  }

  bool duplicates_;
  Image root_{};
  // store() creates entries, and node() and allocate() demand they exist.
  std::map<int32_t, Image> disk_;
  int32_t free_head_ = kNoPosition;
  // The root lives in the header, so the first node stored goes right after it.
  int32_t length_ = kHeaderSize;
  Level path_[kMaxLevels] = {};
  int depth_ = 0;
};

struct Run {
  int allow_duplicates;
  int distinct_keys;
  int min_length, max_length;
  int steps;
};

// Random inserts, deletes (present and missing) and moves, compared step by
// step; the file is closed and reopened halfway and its bytes compared again.
Counts compare_with_reference(const Run& run, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> length(run.min_length, run.max_length);
  for (int i = 0; i < run.distinct_keys; ++i) {
    std::string key;
    for (int n = length(random); n > 0; --n) key += "AB Z"[random() % 4];
    keys.push_back(key);
  }
  ScratchDirectory dir;
  const std::string path = dir.file("REF.IDX");
  NodeBuffer nodes;
  IndexFile file;
  index_create(path.c_str(), file, run.allow_duplicates, nodes);
  ReferenceTree reference(run.allow_duplicates != 0);
  std::vector<IndexEntry> live;
  int32_t next_position = 0;
  for (int step = 0; step < run.steps; ++step) {
    const int choice = static_cast<int>(random() % 100);
    IndexEntry ours{}, theirs{};
    const char* what;
    // 50% inserts, 38% deletes of a live entry, 2% deletes that miss, and 10% cursor moves. An
    // empty tree always gets an insert.
    if (choice < 50 || live.empty()) {
      what = "insert";
      theirs = make_entry(keys[random() % keys.size()], next_position);
      next_position += 91;
      ours = theirs;
      const int result = index_insert(theirs, file);
      // Each side gets its own copy, so each fills in its entry on its own.
      EXPECT_EQ(result, reference.insert(ours)) << step;
      if (result == 1) live.push_back(theirs);
    } else if (choice < 88) {
      what = "delete";
      const size_t at = random() % live.size();
      theirs = make_entry(live[at].key, live[at].data_position);
      ours = theirs;
      EXPECT_EQ(index_delete(theirs, file), 1) << step;
      EXPECT_EQ(reference.remove(ours), 1) << step;
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (choice < 90) {
      what = "delete missing";
      theirs = make_entry(keys[random() % keys.size()], next_position + 1);
      ours = theirs;
      EXPECT_EQ(index_delete(theirs, file), reference.remove(ours)) << step;
      // Without duplicates a miss on position still deletes the entry carrying the key, so the
      // live list drops it.
      if (!run.allow_duplicates)
        std::erase_if(live, [&](const IndexEntry& e) { return std::strcmp(e.key, ours.key) == 0; });
    } else {
      what = "move";
      int expected = 0, result = 0;
      // Choices 90 to 99 give two of each case, with find_ge at 94 and 95.
      switch (choice % 6) {
        case 0: index_first(file); reference.first(); break;
        case 1: index_last(file); reference.last(); break;
        case 2: result = index_next(theirs, file); expected = reference.next(ours); break;
        case 3: result = index_prev(theirs, file); expected = reference.prev(ours); break;
        default:
          theirs = make_entry(keys[random() % keys.size()], 0);
          ours = theirs;
          result = index_find_ge(theirs, file);
          expected = reference.find_ge(ours);
      }
      EXPECT_EQ(result, expected) << step;
      // On kIndexEnd the entry returned has no meaning, so the keys are not compared.
      if (result != kIndexEnd) {
        EXPECT_STREQ(theirs.key, ours.key) << step;
      }
    }
    reference.expect_same(file, what);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "first difference at step " << step << " (" << what << ")";
      break;
    }
    // After reopening, the reference moves its cursor to first(), which the next comparison
    // expects the reopened file to match.
    if (step == run.steps / 2) {
      index_close(file);
      index_open(path.c_str(), file, run.allow_duplicates, nodes);
      reference.first();
    }
  }
  index_close(file);
  return reference.counts;
}

// Keys of every length up to 99: entries of very different sizes meet, so
// every rebalancing branch (merge, borrow or nothing, on either side) and
// successors that split the node they move into all occur.
TEST(IndexReference, NodeContentsMatchStepByStepWithoutDuplicates) {
  const Counts counts = compare_with_reference({0, 3000, 1, 99, 6000}, 21);
  EXPECT_GT(counts.right_merge, 0);
  EXPECT_GT(counts.right_borrow, 0);
  EXPECT_GT(counts.right_none, 0);
  EXPECT_GT(counts.left_merge, 0);
  EXPECT_GT(counts.left_borrow, 0);
  EXPECT_GT(counts.left_none, 0);
  EXPECT_GT(counts.shrink, 0);
  EXPECT_GT(counts.successor_split, 0);
}

TEST(IndexReference, NodeContentsMatchStepByStepWithDuplicates) {
  const Counts counts = compare_with_reference({1, 60, 1, 99, 6000}, 22);
  EXPECT_GT(counts.right_borrow + counts.left_borrow, 0);
  EXPECT_GT(counts.right_merge + counts.left_merge, 0);
}

// Name-like keys of 40 characters, the shape of a real name index.
TEST(IndexReference, NodeContentsMatchStepByStepForNameKeys) {
  // More than one root split means the tree has reached at least three levels.
  const Counts counts = compare_with_reference({0, 4000, 40, 40, 6000}, 23);
  EXPECT_GT(counts.grow, 1);
  EXPECT_GT(counts.right_merge + counts.left_merge, 0);
}

// 30-character keys make 39-byte entries, 26 of which fill a node to exactly
// 1014 bytes: the bounds of the merge and borrow tests are met exactly.
TEST(IndexReference, NodeContentsMatchAtExactCapacity) {
  // Each entry takes 9 bytes beyond its key: a 4-byte child, a 4-byte position and a NUL. So 30 +
  // 9 = 39, and 26 × 39 = 1014.
  const Counts counts = compare_with_reference({0, 3000, 30, 30, 8000}, 24);
  EXPECT_GT(counts.right_borrow + counts.left_borrow, 0);
}

}  // namespace
}  // namespace store_test
