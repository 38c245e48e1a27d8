/*
 * Keeps up to eight node images of index files in memory, each slot tagged by its file's fd and by
 * the node's own position stored in the image. load finds or reads the node of a level and records
 * it in the file's path. A node not held takes the slot after the one last used, round-robin,
 * written back first if dirty. allocate and release keep a free list threaded through the
 * own-position field of freed nodes, and every disk write records its fd for take_written. work_on
 * must come before any call that uses file_.
 */
#include "store/node_buffer.h"

#include "store/file_access.h"

NodeBuffer::NodeBuffer() {
  // An empty slot holds kNoPosition as its own position, so no lookup by position matches it.
  for (Slot& slot : slots_) node_set_own_position(slot.image, kNoPosition);
}

NodeBuffer& NodeBuffer::work_on(IndexFile& file) {
  file_ = &file;
  return *this;
}

// Takes the slot after the last one used, writing back what it held if dirty.
int NodeBuffer::take_victim() {
  // Round-robin: with last_used_ 7 and 8 slots, the victim is slot 0.
  const int victim = (last_used_ + 1) % kSlots;
  Slot& slot = slots_[victim];
  if (slot.dirty) {
    // The image goes back under the fd it was read from, which may belong to another index file.
    file_write_at(slot.fd, node_own_position(slot.image), slot.image, kNodeSize);
    note_written(slot.fd);
  }
  slot.fd = file_->fd;
  slot.dirty = 0;
  return victim;
}

void NodeBuffer::load(int level, int32_t position) {
  IndexFile& file = *file_;
  if (level == 0) {
    // The root lives in the IndexFile and never in a slot, so mark_dirty does nothing for it.
    node_ = file.root;
    slot_ = -1;
  } else {
    // A descent below the deepest level can only come from a damaged file.
    if (level >= kMaxLevels || !node_position_valid(file, position))
      report_file_fault(kFaultRead, position);
    int found = -1;
    for (int i = 0; i < kSlots; ++i) {
      const Slot& slot = slots_[i];
      if (node_own_position(slot.image) == position && slot.fd == file.fd) {
        found = i;
        break;
      }
    }
    if (found < 0) {
      found = take_victim();
      Slot& slot = slots_[found];
      last_used_ = found;
      file_read_at(file.fd, position, slot.image, kNodeSize);
      // The image must name the position it was read from and pass node_sound; otherwise the slot
      // is emptied first, so a later lookup never finds the damaged image.
      if (node_own_position(slot.image) != position || !node_sound(file, slot.image)) {
        node_set_own_position(slot.image, kNoPosition);
        report_file_fault(kFaultRead, position);
      }
    }
    last_used_ = found;
    slot_ = found;
    node_ = slots_[found].image;
  }
  // The path takes the position from the image itself, for the root as for a slot.
  file.path[level].node_position = node_own_position(node_);
}

void NodeBuffer::mark_dirty() {
  if (slot_ >= 0) slots_[slot_].dirty = 1;
}

void NodeBuffer::mark_slot_dirty(int slot) { slots_[slot].dirty = 1; }

void NodeBuffer::empty_slot(int slot) {
  slots_[slot].dirty = 0;
  node_set_own_position(slots_[slot].image, kNoPosition);
}

// last_used_ stays as it is, so two calls with no load between them give the same slot.
int NodeBuffer::fresh_slot() { return take_victim(); }

int32_t NodeBuffer::allocate() {
  IndexFile& file = *file_;
  // With an empty free list the node goes at the current end; file_length grows only when write
  // puts it there.
  if (file.free_head == kNoPosition) return static_cast<int32_t>(file.file_length);
  const int32_t position = file.free_head;
  if (!node_position_valid(file, position)) report_file_fault(kFaultRead, position);
  // Only a node marked free may be taken: a free list that leads into a
  // live node (or round to a node taken before, which was written live at
  // once) would hand out a node that still holds entries.
  uint8_t head[kNodeEntries];
  file_read_at(file.fd, position, head, sizeof head);
  if (node_first_child(head) != kFreeNodeMark) report_file_fault(kFaultRead, position);
  // A free node's own-position field links to the next free node.
  file.free_head = node_own_position(head);
  return position;
}

void NodeBuffer::release(int32_t position, uint8_t* image) {
  IndexFile& file = *file_;
  node_set_first_child(image, kFreeNodeMark);
  node_set_own_position(image, file.free_head);
  // Written at once, so the free list on disk holds the node before free_head points to it.
  write(position, image);
  file.free_head = position;
}

void NodeBuffer::write(int32_t position, const uint8_t* image) {
  IndexFile& file = *file_;
  file_write_at(file.fd, position, image, kNodeSize);
  note_written(file.fd);
  // A write past the end extends the tracked length, on which node_position_valid and allocate
  // rely.
  if (static_cast<int64_t>(position) + kNodeSize > file.file_length)
    file.file_length = static_cast<int64_t>(position) + kNodeSize;
}

void NodeBuffer::write_back(const IndexFile& file) {
  for (Slot& slot : slots_) {
    if (slot.fd != file.fd) continue;
    if (slot.dirty) {
      file_write_at(slot.fd, node_own_position(slot.image), slot.image, kNodeSize);
      note_written(slot.fd);
      slot.dirty = 0;
    }
    // Emptied even when clean, so a later file that gets the same fd never matches these images.
    node_set_own_position(slot.image, kNoPosition);
  }
}

void NodeBuffer::flush(const IndexFile& file) {
  for (Slot& slot : slots_) {
    if (slot.fd != file.fd || !slot.dirty) continue;
    file_write_at(slot.fd, node_own_position(slot.image), slot.image, kNodeSize);
    note_written(slot.fd);
    slot.dirty = 0;
  }
}

void NodeBuffer::drop(const IndexFile& file) {
  for (Slot& slot : slots_) {
    if (slot.fd != file.fd) continue;
    slot.dirty = 0;
    node_set_own_position(slot.image, kNoPosition);
  }
  forget_current();
}

void NodeBuffer::note_written(int fd) { written_.insert(fd); }

bool NodeBuffer::take_written(int fd) { return written_.erase(fd) != 0; }

void NodeBuffer::peek(const IndexFile& file, int32_t position, uint8_t* image) const {
  for (const Slot& slot : slots_) {
    if (slot.fd == file.fd && node_own_position(slot.image) == position) {
      std::memcpy(image, slot.image, kNodeSize);
      return;
    }
  }
  // The disk copy is taken without the checks load makes.
  file_read_at(file.fd, position, image, kNodeSize);
}

void NodeBuffer::forget_current() {
  file_ = nullptr;
  node_ = nullptr;
  slot_ = -1;
}
