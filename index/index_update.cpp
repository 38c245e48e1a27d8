#include "index/index_update.h"

#include "index/file_access.h"
#include "index/index_search.h"
#include "index/node_buffer.h"

namespace {

enum class Rebalance { no_merge, merged };

int16_t& offset_at(IndexFile& file, int level) { return file.path[level].offset; }

void load_level(IndexFile& file, int level) {
  file.nodes->load(level, file.path[level].node_position);
}

// Splits the current node X around its middle for the pending entry at
// insertion offset b. The right part goes to a new node Y; returns the
// entry promoted to the parent (its child is Y).
IndexEntry split_current(NodeBuffer& nodes, int b, const IndexEntry& pending) {
  uint8_t* x = nodes.current();
  const int used = node_used(x);
  const int limit = used / 2 + 4;
  int s = 0;
  for (int offset = 0; offset < used && offset < limit; offset += entry_size(x, offset)) s = offset;

  IndexEntry promoted;
  if (b == s) {
    promoted = pending;
  } else {
    entry_get(x, s, promoted);
    node_remove_entry(x, s);
  }
  const int32_t y_position = nodes.allocate();
  const int y_slot = nodes.fresh_slot(y_position);
  uint8_t* y = nodes.slot_image(y_slot);
  const int moved = node_used(x) - s;
  std::memcpy(entry_at(y, 0), entry_at(x, s), static_cast<size_t>(moved));
  std::memset(entry_at(y, moved), 0, static_cast<size_t>(kNodeCapacity - moved));
  node_set_used(y, moved);
  node_set_own_position(y, y_position);
  node_set_first_child(y, promoted.child);
  node_set_used(x, s);
  promoted.child = y_position;
  if (b < s)
    node_add_entry(x, b, pending);
  else if (b > s)
    node_add_entry(y, b - entry_size(promoted) - s, pending);
  nodes.node_made(y_slot);
  return promoted;
}

// The root was split: its left part moves to a node of its own and the root
// keeps only the promoted entry. The tree grows by one level.
void grow_root(IndexFile& file, const IndexEntry& promoted) {
  NodeBuffer& nodes = *file.nodes;
  for (int level = kMaxLevels - 1; level >= 1; --level) file.path[level] = file.path[level - 1];
  const int32_t left_position = nodes.allocate();
  const int left_slot = nodes.fresh_slot(left_position);
  uint8_t* left = nodes.slot_image(left_slot);
  std::memcpy(left, file.root, kNodeSize);
  node_set_own_position(left, left_position);
  nodes.node_made(left_slot);
  file.path[1].node_position = left_position;
  node_set_first_child(file.root, left_position);
  node_set_used(file.root, 0);
  node_add_entry(file.root, 0, promoted);
  offset_at(file, 0) = 0;
  file.depth = 0;
  ++file.levels;
}

// Inserts entry at the current position: right after the current entry, or
// first when the position is before the first entry. Splits climb the path.
// Returns true when a node split, after re-locating entry's key.
bool insert_at_current(IndexFile& file, const IndexEntry& entry) {
  NodeBuffer& nodes = *file.nodes;
  IndexEntry pending = entry;
  bool split = false;
  for (;;) {
    uint8_t* node = nodes.current();
    int16_t& offset = offset_at(file, file.depth);
    const int b = offset < 0 ? 0 : offset + entry_size(node, offset);
    offset = static_cast<int16_t>(b);
    if (node_used(node) + entry_size(pending) <= kNodeCapacity) {
      nodes.add_entry(b, pending);
      break;
    }
    nodes.mark_dirty();
    pending = split_current(nodes, b, pending);
    split = true;
    if (--file.depth < 0) {
      grow_root(file, pending);
      break;
    }
    load_level(file, file.depth);
  }
  if (split) index_locate(entry, file, 0);
  return split;
}

// Replaces the entry at the current position by replacement, which keeps the
// child of the entry it replaces. Returns true when this split nodes.
bool replace_current(IndexFile& file, IndexEntry& replacement) {
  NodeBuffer& nodes = *file.nodes;
  load_level(file, file.depth);
  uint8_t* node = nodes.current();
  int16_t& offset = offset_at(file, file.depth);
  replacement.child = entry_child(node, offset);
  nodes.mark_dirty();
  node_remove_entry(node, offset);
  offset = static_cast<int16_t>(offset > 0 ? node_prev_offset(node, offset) : -1);
  return insert_at_current(file, replacement);
}

// Sets the path from the root down to the leaf at target, through children
// whose key range holds key. Used when a successor that no longer fitted has
// split the nodes above its leaf: the leaf itself is unchanged.
bool path_to_leaf(IndexFile& file, int level, int32_t position, const char* key, int32_t target) {
  NodeBuffer& nodes = *file.nodes;
  file.depth = level;
  nodes.load(level, position);
  if (level > 0 && position == target) {
    offset_at(file, level) = 0;
    return true;
  }
  const uint8_t* node = nodes.current();
  if (node_first_child(node) == kNoPosition) return false;
  const int used = node_used(node);
  for (int offset = -1; offset < used;) {
    const int next = offset < 0 ? 0 : offset + entry_size(node, offset);
    const bool above_lower = offset < 0 || key_compare(entry_key(node, offset), key) <= 0;
    const bool below_upper = next >= used || key_compare(key, entry_key(node, next)) <= 0;
    if (above_lower && below_upper) {
      const int32_t child = offset < 0 ? node_first_child(node) : entry_child(node, offset);
      offset_at(file, level) = static_cast<int16_t>(offset);
      if (path_to_leaf(file, level + 1, child, key, target)) return true;
      file.depth = level;
      nodes.load(level, position);
      node = nodes.current();
    }
    if (!above_lower) break;  // the children further right hold greater keys
    offset = next;
  }
  return false;
}

Rebalance rebalance_right(IndexFile& file, int level, int32_t n_position, int n_used, int separator) {
  NodeBuffer& nodes = *file.nodes;
  IndexEntry moving;
  entry_get(nodes.current(), separator, moving);
  const int32_t r_position = entry_child(nodes.current(), separator);
  file.depth = level;
  nodes.load(level, r_position);
  const int r_slot = nodes.current_slot();
  nodes.load(level, n_position);
  uint8_t* n = nodes.current();
  uint8_t* r = nodes.slot_image(r_slot);
  const int r_used = node_used(r);
  const int moving_size = entry_size(moving);
  if (n_used + r_used + moving_size >= kNodeCapacity && r_used <= n_used + moving_size)
    return Rebalance::no_merge;

  moving.child = node_first_child(r);
  node_add_entry(n, node_used(n), moving);
  nodes.mark_dirty();
  if (node_used(n) + r_used < kNodeCapacity) {
    std::memcpy(entry_at(n, node_used(n)), entry_at(r, 0), static_cast<size_t>(r_used));
    node_set_used(n, node_used(n) + r_used);
    nodes.release(r_position, r);
    nodes.empty_slot(r_slot);
    file.depth = level - 1;
    return Rebalance::merged;
  }
  IndexEntry borrowed;
  entry_get(r, 0, borrowed);
  node_remove_entry(r, 0);
  node_set_first_child(r, borrowed.child);
  nodes.mark_slot_dirty(r_slot);
  file.depth = level - 1;
  replace_current(file, borrowed);
  return Rebalance::no_merge;
}

Rebalance rebalance_left(IndexFile& file, int level, int32_t n_position, int n_used, int separator) {
  NodeBuffer& nodes = *file.nodes;
  const uint8_t* parent = nodes.current();
  // Only a damaged parent has a last child but no entry before it.
  if (separator < 0) report_file_fault(kFaultRead, file.path[level - 1].node_position);
  IndexEntry moving;
  entry_get(parent, separator, moving);
  const int before = separator > 0 ? node_prev_offset(parent, separator) : -1;
  offset_at(file, level - 1) = static_cast<int16_t>(before);
  const int32_t l_position = before < 0 ? node_first_child(parent) : entry_child(parent, before);
  file.depth = level;
  nodes.load(level, l_position);
  const int l_slot = nodes.current_slot();
  uint8_t* left = nodes.current();
  const int l_last = node_last_offset(left);
  offset_at(file, level) = static_cast<int16_t>(l_last);
  nodes.load(level, n_position);
  uint8_t* n = nodes.current();
  const int l_used = node_used(left);
  const int moving_size = entry_size(moving);
  if (n_used + l_used + moving_size >= kNodeCapacity && l_used <= n_used + moving_size)
    return Rebalance::no_merge;

  nodes.mark_slot_dirty(l_slot);
  offset_at(file, level) = 0;
  moving.child = node_first_child(n);
  node_add_entry(n, 0, moving);
  if (node_used(n) + l_used < kNodeCapacity) {
    std::memcpy(entry_at(left, l_used), entry_at(n, 0), static_cast<size_t>(node_used(n)));
    node_set_used(left, l_used + node_used(n));
    nodes.release(n_position, n);
    nodes.empty_slot(nodes.current_slot());
    file.depth = level - 1;
    offset_at(file, level - 1) = static_cast<int16_t>(separator);
    return Rebalance::merged;
  }
  node_set_first_child(n, entry_child(left, l_last));
  IndexEntry borrowed;
  entry_get(left, l_last, borrowed);
  node_set_used(left, l_last);
  nodes.mark_dirty();
  file.depth = level - 1;
  offset_at(file, level - 1) = static_cast<int16_t>(separator);
  replace_current(file, borrowed);
  return Rebalance::no_merge;
}

// The current node (not the root) fell below the underflow limit: merge it
// with a sibling through their separator, or borrow one entry through it.
Rebalance rebalance(IndexFile& file) {
  NodeBuffer& nodes = *file.nodes;
  const int level = file.depth;
  const int32_t n_position = file.path[level].node_position;
  const int n_used = node_used(nodes.current());
  file.depth = level - 1;
  const int po = offset_at(file, level - 1);
  load_level(file, level - 1);
  const uint8_t* parent = nodes.current();
  const int no = po < 0 ? 0 : po + entry_size(parent, po);
  offset_at(file, level - 1) = static_cast<int16_t>(no);
  if (no < node_used(parent)) return rebalance_right(file, level, n_position, n_used, no);
  return rebalance_left(file, level, n_position, n_used, po);
}

// The root has no entry left but one child: the child becomes the root.
void shrink_root(IndexFile& file) {
  NodeBuffer& nodes = *file.nodes;
  const int32_t child = node_first_child(file.root);
  nodes.load(1, child);
  std::memcpy(file.root, nodes.current(), kNodeSize);
  --file.levels;
  const int slot = nodes.current_slot();
  nodes.release(child, nodes.slot_image(slot));
  nodes.empty_slot(slot);
}

}  // namespace

int index_insert(IndexEntry& entry, IndexFile& file) {
  work_on(file);
  if (index_locate(entry, file, 0) == 1 && !file.allow_duplicates) return 0;
  entry.child = kNoPosition;
  insert_at_current(file, entry);
  return 1;
}

int index_insert_located(IndexEntry& entry, IndexFile& file) {
  work_on(file);
  entry.child = kNoPosition;
  insert_at_current(file, entry);
  return 1;
}

int index_delete(IndexEntry& entry, IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  if (index_find_exact(entry, file) == 0) return 0;

  if (entry.child != kNoPosition) {
    // An internal entry gives way to its successor, the first entry of the
    // leftmost leaf of its right subtree, which is then removed from there.
    const int internal_level = file.depth;
    int32_t child = entry.child;
    do {
      ++file.depth;
      nodes.load(file.depth, child);
      offset_at(file, file.depth) = -1;
      child = node_first_child(nodes.current());
    } while (child != kNoPosition);
    offset_at(file, file.depth) = 0;
    IndexEntry successor;
    entry_get(nodes.current(), 0, successor);
    const int leaf_level = file.depth;
    const int32_t leaf_position = file.path[leaf_level].node_position;
    file.depth = internal_level;
    if (replace_current(file, successor)) {
      // The longer successor split nodes above its leaf; find the leaf again.
      if (!path_to_leaf(file, 0, 0, successor.key, leaf_position))
        report_file_fault(kFaultRead, leaf_position);
    } else {
      file.depth = leaf_level;
    }
  }

  for (;;) {
    load_level(file, file.depth);
    uint8_t* node = nodes.current();
    nodes.mark_dirty();
    node_remove_entry(node, offset_at(file, file.depth));
    if (file.depth == 0) {
      if (node_used(file.root) == 0 && node_first_child(file.root) != kNoPosition)
        shrink_root(file);
      break;
    }
    if (node_used(node) >= kNodeUnderflow) break;
    if (rebalance(file) != Rebalance::merged) break;
  }
  index_locate(entry, file, 0);
  return 1;
}
