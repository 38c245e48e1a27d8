#include "index/index_search.h"

#include "index/file_access.h"
#include "index/node_buffer.h"

namespace {

int16_t& current_offset(IndexFile& file) { return file.path[file.depth].offset; }

// The first entry of node whose key is not less than key, by halves over
// the node's directory: its index, or the count when there is none. equal
// tells whether its key is key. The keys of a node are in order (the check
// at opening holds every node to it, and every change keeps it).
int first_not_less(const uint8_t* node, const EntryDirectory& directory, const IndexEntry& key,
                   bool& equal) {
  int low = 0;
  int high = directory.count;
  equal = false;
  while (low < high) {
    const int middle = (low + high) / 2;
    const int order = entry_key_compare(node, directory.offsets[middle], key);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
      equal = order == 0;
    }
  }
  return low;
}

// Searches the current node for key. Leaves the first equal entry, else the
// last smaller one, else -1 as the current offset; returns 0 on an equal
// entry.
int node_search(IndexFile& file, const IndexEntry& key) {
  const EntryDirectory& directory = file.nodes->directory();
  bool equal;
  const int index = first_not_less(file.nodes->current(), directory, key, equal);
  if (equal) {
    current_offset(file) = directory.offsets[index];
    return 0;
  }
  current_offset(file) = static_cast<int16_t>(index == 0 ? -1 : directory.offsets[index - 1]);
  return 1;
}

// The entry after offset: -1 becomes 0, `used` stays `used`.
int advance(const uint8_t* node, int offset) {
  if (offset < 0) return 0;
  const int used = node_used(node);
  if (offset >= used) return used;
  return offset + entry_size(node, offset);
}

void return_current(IndexFile& file, IndexEntry& entry) {
  entry_get(file.nodes->current(), current_offset(file), entry);
}

// The position was set anew: a walk from it starts counting again.
void walk_restart(IndexFile& file) {
  file.walk_steps = 0;
  file.walk_direction = 0;
}

// One more entry given by a walk in direction. A walk that gives more
// entries than the file can hold without turning round is circling through
// child pointers that point back or twice at one node: a damaged file.
void walk_step(IndexFile& file, int direction) {
  if (file.walk_direction != direction) {
    file.walk_direction = direction;
    file.walk_steps = 0;
  }
  if (++file.walk_steps > index_capacity(file))
    report_file_fault(kFaultRead, file.path[file.depth].node_position);
}

// Descends to the leaf, always through the last entry smaller than the key:
// the position is then just before the leftmost entry equal to it.
void locate_before(const IndexEntry& entry, IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  walk_restart(file);
  int32_t position = 0;
  for (int level = 0; position != kNoPosition; ++level) {
    file.depth = level;
    nodes.load(level, position);
    const uint8_t* node = nodes.current();
    const EntryDirectory& directory = nodes.directory();
    bool equal;
    const int index = first_not_less(node, directory, entry, equal);
    const int result = index == 0 ? -1 : directory.offsets[index - 1];
    current_offset(file) = static_cast<int16_t>(result);
    position = result < 0 ? node_first_child(node) : entry_child(node, result);
  }
}

}  // namespace

int index_locate(const IndexEntry& entry, IndexFile& file, int stop_at_match) {
  NodeBuffer& nodes = work_on(file);
  walk_restart(file);
  int found = 0;
  int32_t position = 0;
  int level = 0;
  while (position != kNoPosition) {
    file.depth = level;
    nodes.load(level, position);
    if (node_search(file, entry) == 0) found = 1;
    if (found && stop_at_match) return 1;
    const uint8_t* node = nodes.current();
    const int offset = current_offset(file);
    position = offset < 0 ? node_first_child(node) : entry_child(node, offset);
    ++level;
  }
  return found;
}

int index_first(IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  walk_restart(file);
  file.depth = 0;
  nodes.load(0, 0);
  file.path[0] = {0, -1};
  while (node_first_child(nodes.current()) != kNoPosition) {
    ++file.depth;
    nodes.load(file.depth, node_first_child(nodes.current()));
    current_offset(file) = -1;
  }
  return 1;
}

int index_last(IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  walk_restart(file);
  file.depth = 0;
  nodes.load(0, 0);
  file.path[0].node_position = 0;
  for (;;) {
    const uint8_t* node = nodes.current();
    const int last = node_last_offset(node);
    current_offset(file) = static_cast<int16_t>(last);
    if (last < 0 || entry_child(node, last) == kNoPosition) break;
    ++file.depth;
    nodes.load(file.depth, entry_child(node, last));
  }
  current_offset(file) = static_cast<int16_t>(node_used(nodes.current()));
  return 1;
}

int index_next(IndexEntry& entry, IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  nodes.load(file.depth, file.path[file.depth].node_position);
  const uint8_t* node = nodes.current();
  int offset = current_offset(file);
  int32_t child;
  if (offset < 0)
    child = node_first_child(node);
  else if (offset >= node_used(node))
    child = kNoPosition;
  else
    child = entry_child(node, offset);
  // Down to the leftmost leaf of the subtree after the current entry.
  while (child != kNoPosition) {
    ++file.depth;
    nodes.load(file.depth, child);
    current_offset(file) = -1;
    child = node_first_child(nodes.current());
  }
  current_offset(file) = static_cast<int16_t>(advance(nodes.current(), current_offset(file)));
  while (current_offset(file) >= node_used(nodes.current())) {
    if (file.depth == 0) {
      index_last(file);
      return kIndexEnd;
    }
    --file.depth;
    nodes.load(file.depth, file.path[file.depth].node_position);
    current_offset(file) = static_cast<int16_t>(advance(nodes.current(), current_offset(file)));
  }
  walk_step(file, 1);
  return_current(file, entry);
  return 1;
}

int index_prev(IndexEntry& entry, IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  nodes.load(file.depth, file.path[file.depth].node_position);
  const uint8_t* node = nodes.current();
  int offset = current_offset(file);
  offset = offset > 0 ? node_prev_offset(node, offset) : -1;
  current_offset(file) = static_cast<int16_t>(offset);
  int32_t child = offset < 0 ? node_first_child(node) : entry_child(node, offset);
  // Down to the rightmost leaf of the subtree before the old current entry.
  while (child != kNoPosition) {
    ++file.depth;
    nodes.load(file.depth, child);
    node = nodes.current();
    const int last = node_last_offset(node);
    current_offset(file) = static_cast<int16_t>(last);
    child = last < 0 ? node_first_child(node) : entry_child(node, last);
  }
  if (current_offset(file) < 0) {
    do {
      if (file.depth == 0) {
        index_first(file);
        return kIndexEnd;
      }
      --file.depth;
    } while (current_offset(file) < 0);
    nodes.load(file.depth, file.path[file.depth].node_position);
  }
  walk_step(file, -1);
  return_current(file, entry);
  return 1;
}

int index_find(IndexEntry& entry, IndexFile& file) {
  if (index_locate(entry, file, 1) != 1) return 0;
  return_current(file, entry);
  return 1;
}

int index_find_ge(IndexEntry& entry, IndexFile& file) {
  if (index_locate(entry, file, 1) == 1) {
    return_current(file, entry);
    return 1;
  }
  if (index_next(entry, file) == kIndexEnd) return kIndexEnd;
  return 0;
}

int index_find_exact(IndexEntry& entry, IndexFile& file) {
  IndexEntry work = entry;
  if (!file.allow_duplicates) {
    if (index_find(work, file) == 0) return 0;
    entry = work;
    return 1;
  }
  // Equal keys may lie on both sides of the first one a descent meets (a
  // split can promote any of them), so the walk starts before the leftmost.
  locate_before(entry, file);
  for (;;) {
    if (index_next(work, file) == kIndexEnd) return 0;
    if (key_compare(work.key, entry.key) != 0) return 0;
    if (work.data_position == entry.data_position) {
      entry = work;
      return 1;
    }
  }
}
