#include "index/index_check.h"

#include <cstring>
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
    walk(file_.root, 0, 0);
    check_free_list();
    return census_;
  }

 private:
  [[noreturn]] void damaged(int32_t position) const { report_file_fault(kFaultRead, position); }

  std::size_t slot_of(int32_t position) const {
    return static_cast<std::size_t>((position - kHeaderSize) / kNodeSize);
  }

  // Reads the node at position, which must be a sound node of the file
  // that says it lies there and is not yet reached.
  void read_node(int32_t position, uint8_t* image) {
    if (!node_position_valid(file_, position)) damaged(position);
    if (reached_[slot_of(position)]) damaged(position);
    reached_[slot_of(position)] = true;
    file_read_at(file_.fd, position, image, kNodeSize);
    if (node_own_position(image) != position || !node_sound(file_, image)) damaged(position);
  }

  void walk(const uint8_t* node, int32_t position, int level) {
    if (level >= kMaxLevels) damaged(position);
    const bool leaf = node_first_child(node) == kNoPosition;
    if (leaf) {
      if (leaf_level_ < 0) leaf_level_ = level;
      if (level != leaf_level_) damaged(position);
    }
    visit_child(node_first_child(node), position, leaf, level);
    const int used = node_used(node);
    for (int offset = 0; offset < used; offset += entry_size(node, offset)) {
      const char* key = entry_key(node, offset);
      const std::size_t length = std::strlen(key);
      if (census_.entries > 0 && key_compare(last_key_.c_str(), key) > 0) damaged(position);
      last_key_.assign(key, length);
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
    uint8_t image[kNodeSize];
    read_node(child, image);
    ++census_.nodes;
    walk(image, child, level + 1);
  }

  // The free list: nodes marked free, none of them in the tree, none twice.
  void check_free_list() {
    for (int32_t position = file_.free_head; position != kNoPosition;) {
      uint8_t head[kNodeEntries];
      if (!node_position_valid(file_, position) || reached_[slot_of(position)]) damaged(position);
      reached_[slot_of(position)] = true;
      file_read_at(file_.fd, position, head, sizeof head);
      if (node_first_child(head) != kFreeNodeMark) damaged(position);
      position = node_own_position(head);
    }
  }

  const IndexFile& file_;
  int64_t node_count_;
  std::vector<bool> reached_;
  IndexCensus census_;
  int leaf_level_ = -1;
  std::string last_key_;
};

}  // namespace

IndexCensus index_check(const IndexFile& file) { return Checker(file).run(); }
