/*
 * Walks, edits and checks the packed entries of an index node image. Entries lie back to back from
 * offset 0 up to node_used bytes, and each entry's size depends on its key, so the last or
 * previous entry can only be found by stepping forward from the start. Adding and removing an
 * entry shift the tail with memmove and adjust the used count. node_sound checks an image read
 * from disk before any of these trust its sizes.
 */
#include "store/index_format.h"

int node_last_offset(const uint8_t* node) {
  const int used = node_used(node);
  int last = -1;
  // Gives -1 for an empty node; otherwise the offset whose entry's step reaches used.
  for (int offset = 0; offset < used; offset += entry_size(node, offset)) last = offset;
  return last;
}

int node_prev_offset(const uint8_t* node, int offset) {
  int prev = -1;
  // Gives -1 when offset is 0; offset is expected to be the start of an entry.
  for (int o = 0; o < offset; o += entry_size(node, o)) prev = o;
  return prev;
}

void entry_get(const uint8_t* node, int offset, IndexEntry& entry) {
  const uint8_t* p = entry_at(node, offset);
  entry.child = get32(p + kEntryChild);
  entry.data_position = get32(p + kEntryDataPosition);
  std::memcpy(entry.key, p + kEntryKey, static_cast<size_t>(entry_size(node, offset) - kEntryKey));
}

void node_add_entry(uint8_t* node, int offset, const IndexEntry& entry) {
  const int used = node_used(node);
  const int size = entry_size(entry);
  uint8_t* p = entry_at(node, offset);
  // Every entry from offset on moves up by size; nothing here checks that used plus size fits the
  // node, so the caller must.
  std::memmove(p + size, p, static_cast<size_t>(used - offset));
  put32(p + kEntryChild, entry.child);
  put32(p + kEntryDataPosition, entry.data_position);
  std::memcpy(p + kEntryKey, entry.key, static_cast<size_t>(size - kEntryKey));
  node_set_used(node, used + size);
}

void node_remove_entry(uint8_t* node, int offset) {
  const int used = node_used(node);
  const int size = entry_size(node, offset);
  uint8_t* p = entry_at(node, offset);
  // The entries after the removed one move down by its size, closing the gap.
  std::memmove(p, p + size, static_cast<size_t>(used - offset - size));
  node_set_used(node, used - size);
}

int key_compare(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  // Bytes compare unsigned, so a byte above 0x7F sorts after ASCII, and a key that is a prefix of
  // the other sorts first because its 0 is the lowest byte.
  return static_cast<int>(*x) - static_cast<int>(*y);
}

bool node_position_valid(const IndexFile& file, int32_t position) {
  // With header H and node size N, position H+2N is valid only if the file is at least H+3N bytes
  // long.
  return position >= kHeaderSize && (position - kHeaderSize) % kNodeSize == 0 &&
         static_cast<int64_t>(position) + kNodeSize <= file.file_length;
}

int64_t index_capacity(const IndexFile& file) {
  // One node more than the file holds: a file of the header and 3 nodes gives 4 times
  // kMaxEntriesPerNode, and a file no longer than the header gives one node's worth.
  const int64_t nodes = file.file_length > kHeaderSize ? (file.file_length - kHeaderSize) / kNodeSize : 0;
  return (nodes + 1) * kMaxEntriesPerNode;
}

namespace {

bool child_valid(const IndexFile& file, int32_t child) {
  return child == kNoPosition || node_position_valid(file, child);
}

}  // namespace

bool node_sound(const IndexFile& file, const uint8_t* node) {
  const int used = node_used(node);
  // The used count is checked before any entry is read, so the walk below stays inside the node.
  if (used < 0 || used > kNodeCapacity) return false;
  if (!child_valid(file, node_first_child(node))) return false;
  for (int offset = 0; offset < used;) {
    if (offset + kEntryFixedSize > used) return false;
    const uint8_t* key = entry_at(node, offset) + kEntryKey;
    const int room = used - offset - kEntryKey;
    // Each key must end in a NUL within the used bytes, so later entry sizes cannot run past used.
    const void* nul = std::memchr(key, 0, static_cast<size_t>(room));
    if (nul == nullptr) return false;
    const int key_length = static_cast<int>(static_cast<const uint8_t*>(nul) - key);
    if (key_length > kMaxKeyLength) return false;
    if (!child_valid(file, entry_child(node, offset))) return false;
    offset += key_length + kEntryFixedSize;
  }
  return true;
}
