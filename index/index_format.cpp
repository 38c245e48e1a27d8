/*
 * Reads, edits and checks packed node images. Each entry is its key length + 9 bytes, so an entry
 * is found only by stepping from offset 0 through entry_size. Edits shift the bytes after an entry
 * in place. A directory of entry offsets can be built or brought along after an addition, to spare
 * searches that walk. Positions and node images read from disk are tested before anything follows
 * them.
 */
#include "index/index_format.h"

#include <algorithm>

int node_last_offset(const uint8_t* node) {
  const int used = node_used(node);
  int last = -1;
  // Keys "ab" (11 bytes) and "c" (10) give offsets 0 and 11, so the result is 11; a node with used
  // 0 gives -1.
  for (int offset = 0; offset < used; offset += entry_size(node, offset)) last = offset;
  return last;
}

int node_prev_offset(const uint8_t* node, int offset) {
  int prev = -1;
  // An offset of 0 or -1 stops the loop before it runs, leaving -1.
  for (int o = 0; o < offset; o += entry_size(node, o)) prev = o;
  return prev;
}

void entry_get(const uint8_t* node, int offset, IndexEntry& entry) {
  const uint8_t* p = entry_at(node, offset);
  entry.child = get32(p + kEntryChild);
  entry.data_position = get32(p + kEntryDataPosition);
  // The length copied includes the key's NUL.
  std::memcpy(entry.key, p + kEntryKey, static_cast<size_t>(entry_size(node, offset) - kEntryKey));
}

void node_add_entry(uint8_t* node, int offset, const IndexEntry& entry) {
  const int used = node_used(node);
  const int size = entry_size(entry);
  uint8_t* p = entry_at(node, offset);
  // The used - offset bytes from offset on move right by size, so the node needs used + size <=
  // 1014.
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
  std::memmove(p, p + size, static_cast<size_t>(used - offset - size));
  node_set_used(node, used - size);
}

void directory_build(const uint8_t* node, EntryDirectory& directory) {
  const int used = node_used(node);
  int count = 0;
  // The cap of 112 is the most entries that fit: 112 keys of 9-byte entries take 1008 of the 1014
  // bytes.
  for (int offset = 0; offset < used && count < kMaxEntriesPerNode;
       offset += entry_size(node, offset))
    directory.offsets[count++] = static_cast<int16_t>(offset);
  directory.count = count;
}

void directory_add(EntryDirectory& directory, int offset, int size) {
  int16_t* begin = directory.offsets;
  int16_t* end = begin + directory.count;
  // Offsets are ascending, so lower_bound finds the slot the new entry takes.
  int16_t* at = std::lower_bound(begin, end, static_cast<int16_t>(offset));
  // Offsets {0, 11}, with a 10-byte entry added at 11: the old 11 becomes 21 in the next slot, and
  // 11 is stored, giving {0, 11, 21}.
  for (int16_t* p = end; p > at; --p) *p = static_cast<int16_t>(p[-1] + size);
  *at = static_cast<int16_t>(offset);
  ++directory.count;
}

bool directory_matches(const uint8_t* node, const EntryDirectory& directory) {
  EntryDirectory fresh;
  directory_build(node, fresh);
  return fresh.count == directory.count &&
         std::equal(fresh.offsets, fresh.offsets + fresh.count, directory.offsets);
}

bool node_position_valid(const IndexFile& file, int32_t position) {
  // With file_length 3078, 1030 and 2054 pass and 3078 fails, since its node would end past the
  // file. 0, the root, and -1 never pass.
  return position >= kHeaderSize && (position - kHeaderSize) % kNodeSize == 0 &&
         static_cast<int64_t>(position) + kNodeSize <= file.file_length;
}

int64_t index_capacity(const IndexFile& file) {
  const int64_t nodes = file.file_length > kHeaderSize ? (file.file_length - kHeaderSize) / kNodeSize : 0;
  // The + 1 counts the root. With file_length 3078 there are 2 nodes, so 3 * 112 = 336.
  return (nodes + 1) * kMaxEntriesPerNode;
}

namespace {

bool child_valid(const IndexFile& file, int32_t child) {
  return child == kNoPosition || node_position_valid(file, child);
}

}  // namespace

bool node_sound(const IndexFile& file, const uint8_t* node) {
  const int used = node_used(node);
  if (used < 0 || used > kNodeCapacity) return false;
  if (!child_valid(file, node_first_child(node))) return false;
  for (int offset = 0; offset < used;) {
    // The next entry's fixed 9 bytes must lie within used.
    if (offset + kEntryFixedSize > used) return false;
    const uint8_t* key = entry_at(node, offset) + kEntryKey;
    const int room = used - offset - kEntryKey;
    // The NUL is looked for only in the bytes left in used, so an entry never runs past the area.
    const void* nul = std::memchr(key, 0, static_cast<size_t>(room));
    if (nul == nullptr) return false;
    const int key_length = static_cast<int>(static_cast<const uint8_t*>(nul) - key);
    if (key_length > kMaxKeyLength) return false;
    if (!child_valid(file, entry_child(node, offset))) return false;
    // The NUL lay inside used, so offset never passes used and the entries cover it exactly.
    offset += key_length + kEntryFixedSize;
  }
  return true;
}
