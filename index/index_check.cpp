#include "index/index_check.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "index/file_access.h"

namespace {

class Checker {
 public:
  explicit Checker(const IndexFile& file)
      : file_(file),
        node_count_(file.file_length > kHeaderSize ? (file.file_length - kHeaderSize) / kNodeSize : 0),
        reached_(static_cast<std::size_t>(node_count_), false) {}

  IndexCensus run() {
    // Every node in one read: a check at opening reads each of them anyway,
    // and one call costs far less than a call a node.
    const auto bytes = static_cast<std::size_t>(node_count_ * kNodeSize);
    nodes_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
    if (read_whole_at(file_.fd, nodes_.get(), bytes, kHeaderSize) != static_cast<ssize_t>(bytes))
      report_file_fault(kFaultRead, kHeaderSize);
    walk(file_.root, 0, 0);
    check_free_list();
    // Every node is in the tree or on the free list: one that is neither
    // was lost to both, as when a node is copied over the root.
    for (std::size_t slot = 0; slot < reached_.size(); ++slot)
      if (!reached_[slot]) damaged(static_cast<int32_t>(kHeaderSize + slot * kNodeSize));
    return census_;
  }

 private:
  [[noreturn]] void damaged(int32_t position) const { report_file_fault(kFaultRead, position); }

  std::size_t slot_of(int32_t position) const {
    return static_cast<std::size_t>((position - kHeaderSize) / kNodeSize);
  }

  const uint8_t* image_of(int32_t position) const { return nodes_.get() + slot_of(position) * kNodeSize; }

  // The node at position, which must be a sound node of the file that says
  // it lies there and is not yet reached.
  const uint8_t* read_node(int32_t position) {
    if (!node_position_valid(file_, position)) damaged(position);
    if (reached_[slot_of(position)]) damaged(position);
    reached_[slot_of(position)] = true;
    const uint8_t* image = image_of(position);
    if (node_own_position(image) != position || !node_sound(file_, image)) damaged(position);
    return image;
  }

  void walk(const uint8_t* node, int32_t position, int level) {
    if (level >= kMaxLevels) damaged(position);
    const bool leaf = node_first_child(node) == kNoPosition;
    if (leaf) {
      if (leaf_level_ < 0) leaf_level_ = level;
      if (level != leaf_level_) damaged(position);
    }
    const int used = node_used(node);
    // Only the root may be empty: a node below it always holds an entry.
    if (level > 0 && used == 0) damaged(position);
    visit_child(node_first_child(node), position, leaf, level);
    for (int offset = 0; offset < used; offset += entry_size(node, offset)) {
      const char* key = entry_key(node, offset);
      const std::size_t length = std::strlen(key);
      if (last_key_ != nullptr && key_compare(last_key_, key) > 0) damaged(position);
      last_key_ = key;
      ++census_.entries;
      ++census_.keys_of_length[length];
      visit_child(entry_child(node, offset), position, leaf, level);
    }
  }

  void visit_child(int32_t child, int32_t parent, bool leaf, int level) {
    if (leaf) {
      if (child != kNoPosition) damaged(parent);
      return;
    }
    if (child == kNoPosition) damaged(parent);  // an inner node without a child there
    const uint8_t* image = read_node(child);
    ++census_.nodes;
    walk(image, child, level + 1);
  }

  // The free list: nodes marked free, none of them in the tree, none twice.
  void check_free_list() {
    for (int32_t position = file_.free_head; position != kNoPosition;) {
      if (!node_position_valid(file_, position) || reached_[slot_of(position)]) damaged(position);
      reached_[slot_of(position)] = true;
      const uint8_t* head = image_of(position);
      if (node_first_child(head) != kFreeNodeMark) damaged(position);
      position = node_own_position(head);
    }
  }

  const IndexFile& file_;
  int64_t node_count_;
  std::vector<bool> reached_;
  IndexCensus census_;
  int leaf_level_ = -1;
  std::unique_ptr<uint8_t[]> nodes_;  // the file's nodes, as read at the start
  const char* last_key_ = nullptr;    // the key met last, in nodes_ or the root
};

}  // namespace

IndexCensus index_check(const IndexFile& file) { return Checker(file).run(); }
