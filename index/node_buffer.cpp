#include "index/node_buffer.h"

#include <sys/uio.h>

#include <algorithm>
#include <cassert>
#include <climits>

#include "index/file_access.h"

namespace {

// The engine holds at most a node, its new sibling and their parent at once.
constexpr int kFewestSlots = 4;

int node_number(int32_t position) { return (position - kHeaderSize) / kNodeSize; }

bool on_node_grid(int32_t position) {
  return position >= kHeaderSize && (position - kHeaderSize) % kNodeSize == 0;
}

}  // namespace

NodeBufferPolicies& node_buffer_policies() {
  static NodeBufferPolicies policies;
  return policies;
}

NodeBuffer::NodeBuffer(const NodeBufferPolicy& policy)
    : capacity_(std::max(policy.slots, kFewestSlots)), defer_new_nodes_(policy.defer_new_nodes) {}

NodeBuffer::~NodeBuffer() = default;

NodeBuffer& NodeBuffer::work_on(IndexFile& file) {
  file_ = &file;
  return *this;
}

int NodeBuffer::find(int fd, int32_t position) const {
  if (!on_node_grid(position)) return kNone;
  for (const FileSlots& file : files_) {
    if (file.fd != fd) continue;
    const auto node = static_cast<std::size_t>(node_number(position));
    return node < file.by_node.size() ? file.by_node[node] : kNone;
  }
  return kNone;
}

// The place that records which slot holds the node at position of fd.
int* NodeBuffer::entry_for(int fd, int32_t position) {
  auto file = std::find_if(files_.begin(), files_.end(), [fd](const FileSlots& f) { return f.fd == fd; });
  if (file == files_.end()) file = files_.insert(files_.end(), FileSlots{fd, {}});
  const auto node = static_cast<std::size_t>(node_number(position));
  if (node >= file->by_node.size()) file->by_node.resize(std::max(node + 1, file->by_node.size() * 2), kNone);
  return &file->by_node[node];
}

void NodeBuffer::unlink(int slot) {
  Slot& s = slot_at(slot);
  (s.newer == kNone ? newest_ : slot_at(s.newer).older) = s.older;
  (s.older == kNone ? oldest_ : slot_at(s.older).newer) = s.newer;
  s.newer = s.older = kNone;
}

void NodeBuffer::make_newest(int slot) {
  if (newest_ == slot) return;
  Slot& s = slot_at(slot);
  if (s.newer != kNone || s.older != kNone || oldest_ == slot) unlink(slot);
  s.older = newest_;
  if (newest_ != kNone) slot_at(newest_).newer = slot;
  newest_ = slot;
  if (oldest_ == kNone) oldest_ = slot;
}

// Empties a slot that holds a node: out of the order of use and the file's
// table, onto the spare list.
void NodeBuffer::forget(int slot) {
  Slot& s = slot_at(slot);
  *entry_for(s.fd, s.position) = kNone;
  unlink(slot);
  s.fd = -1;
  s.position = kNoPosition;
  s.dirty = false;
  spare_.push_back(slot);
}

// An empty slot: a spare one, a new one while the policy allows, else the
// least recently used, written back first if dirty.
int NodeBuffer::take_slot() {
  if (!spare_.empty()) {
    const int slot = spare_.back();
    spare_.pop_back();
    return slot;
  }
  if (made_ < capacity_) {
    if (made_ % kChunkSlots == 0) {
      chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkSlots * kNodeSize));
      directories_.push_back(std::make_unique<EntryDirectory[]>(kChunkSlots));
    }
    slots_.emplace_back();
    return made_++;
  }
  const int victim = oldest_;
  Slot& s = slot_at(victim);
  if (s.dirty) {
    about_to_write();
    file_write_at(s.fd, s.position, image_of(victim), kNodeSize);
    note_written(s.fd);
  }
  forget(victim);
  spare_.pop_back();
  return victim;
}

void NodeBuffer::load(int level, int32_t position) {
  IndexFile& file = *file_;
  if (level == 0) {
    node_ = file.root;
    slot_ = -1;
  } else {
    // A descent below the deepest level can only come from a damaged file.
    if (level >= kMaxLevels || !node_position_valid(file, position))
      report_file_fault(kFaultRead, position);
    int found = find(file.fd, position);
    if (found == kNone) {
      found = take_slot();
      uint8_t* image = image_of(found);
      file_read_at(file.fd, position, image, kNodeSize);
      if (node_own_position(image) != position || !node_sound(file, image)) {
        spare_.push_back(found);
        report_file_fault(kFaultRead, position);
      }
      Slot& slot = slot_at(found);
      slot.fd = file.fd;
      slot.position = position;
      slot.dirty = false;
      directory_of(found).count = -1;
      *entry_for(file.fd, position) = found;
    }
    make_newest(found);
    slot_ = found;
    node_ = image_of(found);
  }
  file.path[level].node_position = node_own_position(node_);
}

const EntryDirectory& NodeBuffer::directory() {
  EntryDirectory& directory = current_directory();
  if (directory.count < 0)
    directory_build(node_, directory);
  else
    assert(directory_matches(node_, directory));
  return directory;
}

void NodeBuffer::add_entry(int offset, const IndexEntry& entry) {
  node_add_entry(node_, offset, entry);
  if (slot_ >= 0) set_dirty(slot_);
  EntryDirectory& directory = current_directory();
  if (directory.count >= 0) directory_add(directory, offset, entry_size(entry));
}

void NodeBuffer::set_dirty(int slot) {
  Slot& s = slot_at(slot);
  s.dirty = true;
  if (!s.listed) {
    s.listed = true;
    dirty_slots_.push_back(slot);
  }
}

void NodeBuffer::mark_dirty() {
  if (slot_ >= 0) set_dirty(slot_);
  current_directory().count = -1;
}

void NodeBuffer::mark_slot_dirty(int slot) {
  set_dirty(slot);
  directory_of(slot).count = -1;
}

void NodeBuffer::empty_slot(int slot) {
  if (slot_at(slot).fd >= 0) forget(slot);
}

int NodeBuffer::fresh_slot(int32_t position) {
  const int found = take_slot();
  Slot& slot = slot_at(found);
  slot.fd = file_->fd;
  slot.position = position;
  slot.dirty = false;
  directory_of(found).count = -1;
  *entry_for(slot.fd, position) = found;
  make_newest(found);
  return found;
}

void NodeBuffer::node_made(int slot) {
  directory_of(slot).count = -1;
  Slot& s = slot_at(slot);
  if (defer_new_nodes_) {
    set_dirty(slot);
    return;
  }
  about_to_write();
  file_write_at(s.fd, s.position, image_of(slot), kNodeSize);
  note_written(s.fd);
  s.dirty = false;
}

int32_t NodeBuffer::allocate() {
  IndexFile& file = *file_;
  if (file.free_head == kNoPosition) {
    const auto position = static_cast<int32_t>(file.file_length);
    file.file_length += kNodeSize;
    return position;
  }
  const int32_t position = file.free_head;
  if (!node_position_valid(file, position)) report_file_fault(kFaultRead, position);
  // Only a node marked free may be taken: a free list that leads into a
  // live node (one in a slot, or one not marked free on disk) would hand
  // out a node that still holds entries.
  if (find(file.fd, position) != kNone) report_file_fault(kFaultRead, position);
  uint8_t head[kNodeEntries];
  file_read_at(file.fd, position, head, sizeof head);
  if (node_first_child(head) != kFreeNodeMark) report_file_fault(kFaultRead, position);
  file.free_head = node_own_position(head);
  return position;
}

void NodeBuffer::release(int32_t position, uint8_t* image) {
  IndexFile& file = *file_;
  node_set_first_child(image, kFreeNodeMark);
  node_set_own_position(image, file.free_head);
  about_to_write();
  file_write_at(file.fd, position, image, kNodeSize);
  note_written(file.fd);
  file.free_head = position;
}

void NodeBuffer::write_dirty(int fd, bool keep) {
  std::vector<std::pair<int32_t, int>> dirty;  // position, slot
  // Only the listed slots can be dirty: a flush after each change costs what
  // the change made dirty, however many nodes the buffer holds.
  std::erase_if(dirty_slots_, [this, fd, &dirty](int slot) {
    Slot& s = slot_at(slot);
    if (s.dirty && s.fd != fd) return false;  // another file's: it stays listed
    if (s.dirty) dirty.emplace_back(s.position, slot);
    s.listed = false;
    return true;
  });
  std::vector<int> held;
  if (!keep)
    for (int slot = 0; slot < made_; ++slot)
      if (slot_at(slot).fd == fd) held.push_back(slot);
  std::sort(dirty.begin(), dirty.end());
  if (!dirty.empty()) about_to_write();
  constexpr std::size_t kMostPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;
  std::vector<iovec> pieces;
  for (std::size_t first = 0; first < dirty.size();) {
    // A run of nodes that lie one after the other in the file.
    std::size_t end = first + 1;
    while (end < dirty.size() && end - first < kMostPieces &&
           dirty[end].first == dirty[end - 1].first + kNodeSize)
      ++end;
    pieces.clear();
    for (std::size_t i = first; i < end; ++i) pieces.push_back({image_of(dirty[i].second), kNodeSize});
    const auto length = static_cast<ssize_t>(pieces.size()) * kNodeSize;
    if (pwritev(fd, pieces.data(), static_cast<int>(pieces.size()), dirty[first].first) != length) {
      // Once more node by node, so that the fault names the node and errno.
      for (std::size_t i = first; i < end; ++i)
        file_write_at(fd, dirty[i].first, image_of(dirty[i].second), kNodeSize);
    }
    for (std::size_t i = first; i < end; ++i) slot_at(dirty[i].second).dirty = false;
    first = end;
  }
  if (!dirty.empty()) note_written(fd);
  for (int slot : held) forget(slot);
  if (!keep) {
    std::erase_if(files_, [fd](const FileSlots& f) { return f.fd == fd; });
    // A buffer left with no node gives its memory back.
    if (files_.empty()) {
      chunks_.clear();
      directories_.clear();
      slots_.clear();
      spare_.clear();
      dirty_slots_.clear();
      made_ = 0;
      newest_ = oldest_ = kNone;
    }
  }
}

void NodeBuffer::write_back(const IndexFile& file) {
  write_dirty(file.fd, false);
  forget_current();
}

void NodeBuffer::flush(const IndexFile& file) { write_dirty(file.fd, true); }

void NodeBuffer::drop(const IndexFile& file) {
  for (int slot = 0; slot < made_; ++slot)
    if (slot_at(slot).fd == file.fd) forget(slot);
  std::erase_if(files_, [&file](const FileSlots& f) { return f.fd == file.fd; });
  forget_current();
}

void NodeBuffer::note_written(int fd) { written_.insert(fd); }

bool NodeBuffer::take_written(int fd) { return written_.erase(fd) != 0; }

void NodeBuffer::peek(const IndexFile& file, int32_t position, uint8_t* image) const {
  const int slot = find(file.fd, position);
  if (slot != kNone) {
    std::memcpy(image, image_of(slot), kNodeSize);
    return;
  }
  file_read_at(file.fd, position, image, kNodeSize);
}

void NodeBuffer::forget_current() {
  file_ = nullptr;
  node_ = nullptr;
  slot_ = -1;
}
