// Index files: the on-disk B-tree format and the open-file handle.
//
// An index maps text keys (at most 99 bytes) to record positions in HL.DAT.
// The root node lives in the 1030-byte header and in the IndexFile while the
// file is open; every other node passes through the NodeBuffer the file was
// opened with (node_buffer.h). Nodes are decoded from byte images with the
// little-endian helpers below, never overlaid. Opening and closing are in
// index_file.h, searching in index_search.h, updating in index_update.h.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Header, at offset 0 of the file:
//   OFFSET  SIZE  FIELD
//        0  1024  root       the root node, in node layout
//     1024     4  free_head  first free node, -1 when the free list is empty
//     1028     2  levels     height of the tree, 1 while the root is a leaf
// Nodes follow at 1030 + 1024 * k; the file never shrinks.
constexpr int kNodeSize = 1024;
constexpr int kHeaderFreeHead = 1024;
constexpr int kHeaderLevels = 1028;
constexpr int kHeaderSize = 1030;

// Node (also the root):
//   OFFSET  SIZE  FIELD
//        0     4  own_position  the node's position; in a free node the next
//                               free node (-1 ends the list)
//        4     2  used          bytes of the entry area in use, 0 to 1014
//        6     4  first_child   child before the first entry; -1 in a leaf,
//                               -2 in a free node
//       10  1014  entries       `used` bytes of packed entries, in key order
constexpr int kNodeOwnPosition = 0;
constexpr int kNodeUsed = 4;
constexpr int kNodeFirstChild = 6;
constexpr int kNodeEntries = 10;
constexpr int kNodeCapacity = kNodeSize - kNodeEntries;  // 1014
constexpr int kNodeUnderflow = kNodeCapacity / 2;        // 507
static_assert(kNodeCapacity == 1014 && kNodeUnderflow == 507);
static_assert(kHeaderLevels + 2 == kHeaderSize);

// Entry, packed in a node's entry area:
//   OFFSET  SIZE  FIELD
//        0     4  child          child after this entry; -1 in a leaf
//        4     4  data_position  record position in HL.DAT
//        8   n+1  key            n bytes (n <= 99) and a NUL
constexpr int kEntryChild = 0;
constexpr int kEntryDataPosition = 4;
constexpr int kEntryKey = 8;
constexpr int kEntryFixedSize = kEntryKey + 1;  // an entry is key length + 9
constexpr int kMaxKeyLength = 99;
constexpr int kEntryBufferSize = kEntryFixedSize + kMaxKeyLength;  // 108

constexpr int32_t kNoPosition = -1;
constexpr int32_t kFreeNodeMark = -2;
constexpr int kMaxLevels = 8;

// A caller's entry buffer: always room for the longest key.
struct IndexEntry {
  int32_t child;
  int32_t data_position;
  char key[kMaxKeyLength + 1];
};
static_assert(sizeof(IndexEntry) == kEntryBufferSize);

// One level of the current position: the node on the path down from the root
// and the offset of the current entry in its entry area (-1 before the first
// entry, `used` after the last).
struct IndexPathLevel {
  int32_t node_position;
  int16_t offset;
};

// Most entries a node can hold: entries of empty keys.
constexpr int kMaxEntriesPerNode = kNodeCapacity / kEntryFixedSize;  // 112

// The offsets of a node's entries, in key order, so that a search can go by
// halves instead of reading every key before the one it wants. It is built
// from the node's image when a search first needs it after the node
// changed; count is -1 until then. The node buffer keeps one beside each
// node it holds, the IndexFile one for its root.
struct EntryDirectory {
  int count = -1;
  int16_t offsets[kMaxEntriesPerNode];
};

class NodeBuffer;

// The handle of an open index file. root, free_head and levels are the
// header's image; on disk they are current only after index_close. Every
// other node goes through nodes, the buffer the file was opened with.
struct IndexFile {
  NodeBuffer* nodes = nullptr;
  int fd = -1;
  std::string file_name;  // as opened or created, for the reports that name it
  int depth = 0;
  int allow_duplicates = 0;
  IndexPathLevel path[kMaxLevels] = {};
  uint8_t root[kNodeSize] = {};
  int32_t free_head = kNoPosition;
  int levels = 1;
  // Bytes in the file, kept so that child positions can be checked against
  // it; it grows only when a new node is appended.
  int64_t file_length = 0;
  // The header as the disk holds it, so that a flush writes it only when
  // it changed.
  uint8_t header_on_disk[kHeaderSize] = {};
  // Entries a walk has given in one direction since the position was last
  // set. No walk of a sound tree gives more than the file can hold; one
  // that would is going round a damaged tree.
  int64_t walk_steps = 0;
  int walk_direction = 0;  // 1 forwards, -1 backwards, 0 none yet
  // The root's directory: unbuilt whenever the root changes.
  EntryDirectory root_directory;
};

// Little-endian field access over byte images.
inline int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t get16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
inline void put32(uint8_t* p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put16(uint8_t* p, int16_t value) {
  const auto v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Node fields. Entry offsets count from the start of the entry area.
inline int32_t node_own_position(const uint8_t* node) { return get32(node + kNodeOwnPosition); }
inline int node_used(const uint8_t* node) { return get16(node + kNodeUsed); }
inline int32_t node_first_child(const uint8_t* node) { return get32(node + kNodeFirstChild); }
inline void node_set_own_position(uint8_t* node, int32_t v) { put32(node + kNodeOwnPosition, v); }
inline void node_set_used(uint8_t* node, int v) { put16(node + kNodeUsed, static_cast<int16_t>(v)); }
inline void node_set_first_child(uint8_t* node, int32_t v) { put32(node + kNodeFirstChild, v); }

inline uint8_t* entry_at(uint8_t* node, int offset) { return node + kNodeEntries + offset; }
inline const uint8_t* entry_at(const uint8_t* node, int offset) {
  return node + kNodeEntries + offset;
}
inline int32_t entry_child(const uint8_t* node, int offset) {
  return get32(entry_at(node, offset) + kEntryChild);
}
inline void entry_set_child(uint8_t* node, int offset, int32_t v) {
  put32(entry_at(node, offset) + kEntryChild, v);
}
inline const char* entry_key(const uint8_t* node, int offset) {
  return reinterpret_cast<const char*>(entry_at(node, offset) + kEntryKey);
}
// Size of the entry at offset: its key length + 9.
inline int entry_size(const uint8_t* node, int offset) {
  return static_cast<int>(std::strlen(entry_key(node, offset))) + kEntryFixedSize;
}
inline int entry_size(const IndexEntry& entry) {
  return static_cast<int>(std::strlen(entry.key)) + kEntryFixedSize;
}

// Offset of the last entry, -1 when the node has none.
int node_last_offset(const uint8_t* node);
// Offset of the entry before the one at offset (-1 for the first, and for -1).
int node_prev_offset(const uint8_t* node, int offset);
// Copies the entry at offset into entry (9 + key length bytes).
void entry_get(const uint8_t* node, int offset, IndexEntry& entry);
// Opens a gap at offset and copies entry in; the caller has checked the room.
void node_add_entry(uint8_t* node, int offset, const IndexEntry& entry);
// Closes up the entry at offset.
void node_remove_entry(uint8_t* node, int offset);
// Byte order of keys, as unsigned bytes up to the NUL; a prefix sorts first.
inline int key_compare(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// key_compare(the key of the entry at offset of node, entry.key), eight
// bytes at a time while the node's image and entry's key array both have
// eight more: the bytes after a key's NUL are read but never decide.
inline int entry_key_compare(const uint8_t* node, int offset, const IndexEntry& entry) {
  const uint8_t* theirs = entry_at(node, offset) + kEntryKey;
  const auto* ours = reinterpret_cast<const uint8_t*>(entry.key);
  std::ptrdiff_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::ptrdiff_t room = std::min<std::ptrdiff_t>(
        node + kNodeSize - theirs, static_cast<std::ptrdiff_t>(sizeof entry.key));
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    for (; i + 8 <= room; i += 8) {
      uint64_t a;
      uint64_t b;
      std::memcpy(&a, theirs + i, 8);
      std::memcpy(&b, ours + i, 8);
      const uint64_t differ = a ^ b;
      const uint64_t nul = (a - kOnes) & ~a & kHighs;  // the lowest bit set marks a's first NUL
      if ((differ | nul) == 0) continue;
      const int first_difference = differ == 0 ? 8 : std::countr_zero(differ) / 8;
      const int first_nul = nul == 0 ? 8 : std::countr_zero(nul) / 8;
      if (first_nul < first_difference) return 0;
      return static_cast<int>(theirs[i + first_difference]) -
             static_cast<int>(ours[i + first_difference]);
    }
  }
  return key_compare(reinterpret_cast<const char*>(theirs + i),
                     reinterpret_cast<const char*>(ours + i));
}

// Builds directory from node: the offset of every entry, in order.
void directory_build(const uint8_t* node, EntryDirectory& directory);
// An entry of size bytes was added at offset (node_add_entry): directory,
// built before, follows.
void directory_add(EntryDirectory& directory, int offset, int size);
// Whether directory is what directory_build would build from node.
bool directory_matches(const uint8_t* node, const EntryDirectory& directory);

// Whether position can be a node of file: past the header, on a node
// boundary, inside the file.
bool node_position_valid(const IndexFile& file, int32_t position);
// The most entries file can hold: a full root and full nodes all through.
int64_t index_capacity(const IndexFile& file);
// Whether a node image can be right for file: `used` in bounds and covered
// by whole entries, keys of at most 99 bytes, every child a valid position.
// A node that is not is never followed.
bool node_sound(const IndexFile& file, const uint8_t* node);
