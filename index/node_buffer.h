// The node buffer: the slots through which the index engine reads and writes
// every node but the root, and the engine's place in them.
//
// One buffer serves all index files of one open database (both indexes share
// it); two databases have two buffers, and a rebuild has its own. A node is
// found in a slot by its own position and the fd of its file. Slots are
// taken as needed up to the policy's count; past it the least recently used
// slot gives way, written back first if dirty. Dirty slots are otherwise
// written when their file is flushed or closed, in file order, runs of
// neighbouring nodes in one call. What reaches the disk in the end does not
// depend on how many nodes the buffer keeps. The engine is not reentrant:
// one index operation at a time per buffer. Before any write to a file the
// buffer calls the hook its owner set (a database takes the readers' lock
// there); a reader's buffer drops its nodes when another program changed
// the files, and reads them again as they are needed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "index/index_format.h"

// How a buffer keeps nodes.
struct NodeBufferPolicy {
  int slots;             // nodes kept at most (at least 4 are kept)
  bool defer_new_nodes;  // a node made by a split is written with the
                         // other changed nodes, not at once
};

// A database open in a program: about a thousand nodes, 1 MiB.
constexpr NodeBufferPolicy kDatabaseNodes = {1024, true};
// A rebuild: every node of the index it builds, up to 256 MiB of them,
// each written once when the index is finished.
constexpr NodeBufferPolicy kRebuildNodes = {256 * 1024, true};

// The policies new buffers take. Tests set others, to show that the files'
// bytes do not depend on them.
struct NodeBufferPolicies {
  NodeBufferPolicy database = kDatabaseNodes;
  NodeBufferPolicy rebuild = kRebuildNodes;
};
NodeBufferPolicies& node_buffer_policies();

class NodeBuffer {
 public:
  NodeBuffer() : NodeBuffer(node_buffer_policies().database) {}
  explicit NodeBuffer(const NodeBufferPolicy& policy);
  ~NodeBuffer();
  NodeBuffer(const NodeBuffer&) = delete;
  NodeBuffer& operator=(const NodeBuffer&) = delete;

  // Keeps up to slots nodes from now on (never fewer than before).
  void keep_up_to(int slots) { capacity_ = std::max(capacity_, slots); }

  // Runs before the buffer writes a node or header to any file, each time
  // (the hook keeps track of what it has done already); none at first.
  void before_write(std::function<void()> hook) { before_write_ = std::move(hook); }
  // A header is about to be written (index_file.cpp): the hook runs.
  void about_to_write() {
    if (before_write_) before_write_();
  }

  // Makes file the one the next node operations work on and returns this
  // buffer; every public index operation starts here.
  NodeBuffer& work_on(IndexFile& file);
  IndexFile& file() { return *file_; }

  uint8_t* current() { return node_; }  // the root or the image of the current slot
  int current_slot() const { return slot_; }  // -1 while the current node is the root
  uint8_t* slot_image(int slot) { return image_of(slot); }

  // Makes the node at position the current node of level; level 0 is the
  // root. A node read from disk is checked first; a damaged one is a read
  // fault.
  void load(int level, int32_t position);
  // The current node's entry offsets, built first if the node changed.
  const EntryDirectory& directory();
  // Adds entry at offset of the current node (node_add_entry), which the
  // caller has checked has room, and marks it changed.
  void add_entry(int offset, const IndexEntry& entry);
  // The current node changed, or is about to: dirty unless it is the root,
  // and its directory unbuilt. Every change to a node's entries goes with
  // one of these two before the next search.
  void mark_dirty();
  void mark_slot_dirty(int slot);
  // Forgets the node the slot holds, unwritten: it was released.
  void empty_slot(int slot);
  // Takes a slot for a new node at position (from allocate) without making
  // it current; returns its index. The caller fills the whole image and
  // then calls node_made.
  int fresh_slot(int32_t position);
  // The new node in slot is whole: written at once, or marked dirty when
  // the policy defers new nodes.
  void node_made(int slot);

  // The position for a new node: the head of the free list, else the end
  // (the file's length then counts the node, written or not).
  int32_t allocate();
  // Puts the node image at position on the free list and writes it at once.
  void release(int32_t position, uint8_t* image);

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
  static constexpr int kNone = -1;
  static constexpr int kChunkSlots = 256;

  // What the buffer knows of a slot; the images lie apart from it, so
  // that following the order of use touches no image.
  struct Slot {
    int fd = -1;  // -1: the slot is empty
    int32_t position = kNoPosition;
    bool dirty = false;
    bool listed = false;  // in dirty_slots_
    int newer = kNone;  // neighbours in the order of use
    int older = kNone;
  };
  // The slots that hold nodes of one file, by node number.
  struct FileSlots {
    int fd;
    std::vector<int> by_node;
  };

  Slot& slot_at(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
  const Slot& slot_at(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
  uint8_t* image_of(int slot) const {
    return chunks_[static_cast<std::size_t>(slot / kChunkSlots)].get() + slot % kChunkSlots * kNodeSize;
  }
  EntryDirectory& directory_of(int slot) const {
    return directories_[static_cast<std::size_t>(slot / kChunkSlots)][slot % kChunkSlots];
  }
  EntryDirectory& current_directory() const {
    return slot_ < 0 ? file_->root_directory : directory_of(slot_);
  }
  void set_dirty(int slot);
  int find(int fd, int32_t position) const;
  int* entry_for(int fd, int32_t position);
  int take_slot();
  void unlink(int slot);
  void make_newest(int slot);
  void forget(int slot);
  // Writes the dirty slots of fd in file order; with keep false the file's
  // slots are emptied too.
  void write_dirty(int fd, bool keep);

  int capacity_;
  bool defer_new_nodes_;
  std::vector<Slot> slots_;                                     // every slot made so far
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;              // their images, kChunkSlots each
  std::vector<std::unique_ptr<EntryDirectory[]>> directories_;  // and their directories
  int made_ = 0;                                                // slots made so far
  std::vector<int> spare_;                                      // empty slots
  // Every slot made dirty since it was last written, once each; a slot
  // emptied meanwhile stays listed until the next write of dirty slots.
  std::vector<int> dirty_slots_;
  int newest_ = kNone;
  int oldest_ = kNone;
  std::vector<FileSlots> files_;
  std::set<int> written_;  // fds written since they were last asked about
  std::function<void()> before_write_;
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
