#include "store/index_format.h"

#include <sys/stat.h>

#include "store/file_access.h"
#include "store/index_search.h"

namespace {

struct NodeSlot {
  int dirty = 0;
  int fd = -1;
  uint8_t image[kNodeSize] = {};
};

// The one node buffer of the program, shared by every open index file, and
// the engine's pointers into it.
struct NodeBuffer {
  NodeSlot slots[kNodeSlots];
  int current = 0;
  bool initialised = false;
};

NodeBuffer buffer;
IndexFile* current_file = nullptr;
uint8_t* current_node = nullptr;
int current_slot = -1;

void buffer_initialise() {
  for (NodeSlot& slot : buffer.slots) {
    slot.dirty = 0;
    slot.fd = -1;
    node_set_own_position(slot.image, kNoPosition);
  }
  buffer.current = 0;
  buffer.initialised = true;
}

bool node_position_valid(const IndexFile& file, int32_t position) {
  return position >= kHeaderSize && (position - kHeaderSize) % kNodeSize == 0 &&
         static_cast<int64_t>(position) + kNodeSize <= file.file_length;
}

bool child_valid(const IndexFile& file, int32_t child) {
  return child == kNoPosition || node_position_valid(file, child);
}

// A node whose sizes or child positions cannot be right is never followed.
bool node_sound(const IndexFile& file, const uint8_t* node) {
  const int used = node_used(node);
  if (used < 0 || used > kNodeCapacity) return false;
  if (!child_valid(file, node_first_child(node))) return false;
  for (int offset = 0; offset < used;) {
    if (offset + kEntryFixedSize > used) return false;
    const uint8_t* key = entry_at(node, offset) + kEntryKey;
    const int room = used - offset - kEntryKey;
    const void* nul = std::memchr(key, 0, static_cast<size_t>(room));
    if (nul == nullptr) return false;
    const int key_length = static_cast<int>(static_cast<const uint8_t*>(nul) - key);
    if (key_length > kMaxKeyLength) return false;
    if (!child_valid(file, entry_child(node, offset))) return false;
    offset += key_length + kEntryFixedSize;
  }
  return true;
}

int64_t length_of(int fd) {
  struct stat status;
  if (fstat(fd, &status) < 0) report_file_fault(kFaultRead, 0);
  return status.st_size;
}

void read_header(IndexFile& file) {
  uint8_t header[kHeaderSize];
  file_read_at(file.fd, 0, header, kHeaderSize);
  std::memcpy(file.root, header, kNodeSize);
  file.free_head = get32(header + kHeaderFreeHead);
  file.levels = get16(header + kHeaderLevels);
}

void write_header(const IndexFile& file) {
  uint8_t header[kHeaderSize];
  std::memcpy(header, file.root, kNodeSize);
  put32(header + kHeaderFreeHead, file.free_head);
  put16(header + kHeaderLevels, static_cast<int16_t>(file.levels));
  file_write_at(file.fd, 0, header, kHeaderSize);
}

// Takes the slot after the current one, writing back what it held if dirty.
int take_victim() {
  const int victim = (buffer.current + 1) % kNodeSlots;
  NodeSlot& slot = buffer.slots[victim];
  if (slot.dirty) file_write_at(slot.fd, node_own_position(slot.image), slot.image, kNodeSize);
  slot.fd = current_file->fd;
  slot.dirty = 0;
  return victim;
}

}  // namespace

int node_last_offset(const uint8_t* node) {
  const int used = node_used(node);
  int last = -1;
  for (int offset = 0; offset < used; offset += entry_size(node, offset)) last = offset;
  return last;
}

int node_prev_offset(const uint8_t* node, int offset) {
  int prev = -1;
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

int key_compare(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int>(*x) - static_cast<int>(*y);
}

int index_open(const char* name, IndexFile& file, int allow_duplicates) {
  index_set_current(file);
  file.fd = file_open(name);
  file.allow_duplicates = allow_duplicates;
  read_header(file);
  file.file_length = length_of(file.fd);
  if (!node_sound(file, file.root)) report_file_fault(kFaultRead, 0);
  if (!buffer.initialised) buffer_initialise();
  index_first(file);
  return 1;
}

int index_create(const char* name, IndexFile& file, int allow_duplicates) {
  index_set_current(file);
  file.fd = file_create(name);
  file.allow_duplicates = allow_duplicates;
  file.levels = 1;
  file.free_head = kNoPosition;
  file.depth = 0;
  file.path[0] = {0, -1};
  node_set_own_position(file.root, 0);
  node_set_used(file.root, 0);
  node_set_first_child(file.root, kNoPosition);
  write_header(file);
  file.file_length = kHeaderSize;
  if (!buffer.initialised) buffer_initialise();
  index_first(file);
  return 1;
}

int index_close(IndexFile& file) {
  index_set_current(file);
  write_header(file);
  for (NodeSlot& slot : buffer.slots) {
    if (slot.fd != file.fd) continue;
    if (slot.dirty) {
      file_write_at(slot.fd, node_own_position(slot.image), slot.image, kNodeSize);
      slot.dirty = 0;
    }
    node_set_own_position(slot.image, kNoPosition);
  }
  file_close(file.fd);
  current_node = nullptr;
  current_slot = -1;
  return 1;
}

void index_set_current(IndexFile& file) { current_file = &file; }
IndexFile& index_current_file() { return *current_file; }
uint8_t* node_current() { return current_node; }
int node_current_slot() { return current_slot; }
uint8_t* node_slot_image(int slot) { return buffer.slots[slot].image; }

void node_load(int level, int32_t position) {
  IndexFile& file = *current_file;
  if (level == 0) {
    current_node = file.root;
    current_slot = -1;
  } else {
    // A descent below the deepest level can only come from a damaged file.
    if (level >= kMaxLevels || !node_position_valid(file, position))
      report_file_fault(kFaultRead, position);
    int found = -1;
    for (int i = 0; i < kNodeSlots; ++i) {
      const NodeSlot& slot = buffer.slots[i];
      if (node_own_position(slot.image) == position && slot.fd == file.fd) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      found = take_victim();
      NodeSlot& slot = buffer.slots[found];
      buffer.current = found;
      file_read_at(file.fd, position, slot.image, kNodeSize);
      if (node_own_position(slot.image) != position || !node_sound(file, slot.image)) {
        node_set_own_position(slot.image, kNoPosition);
        report_file_fault(kFaultRead, position);
      }
    }
    buffer.current = found;
    current_slot = found;
    current_node = buffer.slots[found].image;
  }
  file.path[level].node_position = node_own_position(current_node);
}

void node_mark_dirty() {
  if (current_slot >= 0) buffer.slots[current_slot].dirty = 1;
}

void node_slot_mark_dirty(int slot) { buffer.slots[slot].dirty = 1; }

void node_slot_empty(int slot) {
  buffer.slots[slot].dirty = 0;
  node_set_own_position(buffer.slots[slot].image, kNoPosition);
}

int node_fresh_slot() { return take_victim(); }

int32_t node_allocate() {
  IndexFile& file = *current_file;
  if (file.free_head == kNoPosition) return static_cast<int32_t>(file.file_length);
  const int32_t position = file.free_head;
  if (!node_position_valid(file, position)) report_file_fault(kFaultRead, position);
  uint8_t next[4];
  file_read_at(file.fd, position, next, sizeof next);
  file.free_head = get32(next);
  return position;
}

void node_release(int32_t position, uint8_t* image) {
  IndexFile& file = *current_file;
  node_set_first_child(image, kFreeNodeMark);
  node_set_own_position(image, file.free_head);
  node_write(position, image);
  file.free_head = position;
}

void node_write(int32_t position, const uint8_t* image) {
  IndexFile& file = *current_file;
  file_write_at(file.fd, position, image, kNodeSize);
  if (static_cast<int64_t>(position) + kNodeSize > file.file_length)
    file.file_length = static_cast<int64_t>(position) + kNodeSize;
}

void node_buffer_reset() { buffer_initialise(); }

void node_peek(const IndexFile& file, int32_t position, uint8_t* image) {
  for (const NodeSlot& slot : buffer.slots) {
    if (slot.fd == file.fd && node_own_position(slot.image) == position) {
      std::memcpy(image, slot.image, kNodeSize);
      return;
    }
  }
  file_read_at(file.fd, position, image, kNodeSize);
}
