// The node buffer: the 8 node slots through which the index engine reads and
// writes every node but the root, and the engine's place in them.
//
// One buffer serves all index files of one open database (both indexes share
// it, so the slot taken next depends on the work on either); two databases
// have two buffers. A node is found in a slot by its own position and the fd
// of its file. A slot needed for another node is the one after the slot last
// used, written back first if dirty; dirty slots are otherwise written when
// their file is flushed or closed. The engine is not reentrant: one index operation
// at a time per buffer.
#pragma once

#include <cstdint>
#include <set>

#include "store/index_format.h"

class NodeBuffer {
 public:
  static constexpr int kSlots = 8;

  NodeBuffer();
  NodeBuffer(const NodeBuffer&) = delete;
  NodeBuffer& operator=(const NodeBuffer&) = delete;

  // Makes file the one the next node operations work on and returns this
  // buffer; every public index operation starts here.
  NodeBuffer& work_on(IndexFile& file);
  IndexFile& file() { return *file_; }

  uint8_t* current() { return node_; }  // the root or the image of the current slot
  int current_slot() const { return slot_; }  // -1 while the current node is the root
  uint8_t* slot_image(int slot) { return slots_[slot].image; }

  // Makes the node at position the current node of level; level 0 is the
  // root. A node read from disk is checked first; a damaged one is a read
  // fault.
  void load(int level, int32_t position);
  void mark_dirty();  // the current node, unless it is the root
  void mark_slot_dirty(int slot);
  void empty_slot(int slot);
  // Takes the slot after the current one for a new node (written back first
  // if dirty) without making it current; returns its index.
  int fresh_slot();

  // The position for a new node: the head of the free list, else the end.
  int32_t allocate();
  // Puts the node image at position on the free list and writes it at once.
  void release(int32_t position, uint8_t* image);
  // Writes a node image at position.
  void write(int32_t position, const uint8_t* image);

  // Writes back the dirty slots of file and empties all of its slots; the
  // engine then has no current node. Part of closing file.
  void write_back(const IndexFile& file);
  // Writes the dirty slots of file and keeps them, clean. Part of a flush.
  void flush(const IndexFile& file);
  // Empties the slots of file without writing them: the file is being
  // thrown away, and a later file may get its descriptor.
  void drop(const IndexFile& file);

  // Whether a node or header of the file fd was written since the last
  // call for fd (which forgets it): a commit syncs only such files.
  bool take_written(int fd);
  void note_written(int fd);

  // Copies the node at position as the engine sees it (its slot image if it
  // holds one, else the disk) without disturbing anything. For checkers.
  void peek(const IndexFile& file, int32_t position, uint8_t* image) const;

  // Forgets the file and node the engine worked on, for a file handle that
  // has moved; the next operation sets them again.
  void forget_current();

 private:
  struct Slot {
    int dirty = 0;
    int fd = -1;
    uint8_t image[kNodeSize] = {};
  };

  int take_victim();

  Slot slots_[kSlots];
  std::set<int> written_;  // fds written since they were last asked about
  int last_used_ = 0;  // the victim is the slot after this one
  IndexFile* file_ = nullptr;
  uint8_t* node_ = nullptr;
  int slot_ = -1;
};

// The buffer of file, made the one the engine works on.
inline NodeBuffer& work_on(IndexFile& file) { return file.nodes->work_on(file); }

// node_peek through the file's own buffer.
inline void node_peek(const IndexFile& file, int32_t position, uint8_t* image) {
  file.nodes->peek(file, position, image);
}
