// Damaged index files: every broken node is reported as a read fault with
// its position, never followed. Each case starts from a good two-level file
// (root with one entry, left leaf at 2054, right leaf at 1030) and breaks
// one thing in it.
#include <gtest/gtest.h>

#include <functional>

#include "index/file_access.h"
#include "index/index_check.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "support/padded.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

constexpr int32_t kRight = 1030;
constexpr int32_t kLeft = 2054;

std::string name_key(int n) {
  std::string text = "K" + std::to_string(100 + n);
  return e2e::padded(text, 40);
}

class IndexDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    report_configure(ReportWording::horalis, nullptr, nullptr);
    NodeBuffer nodes;
    IndexFile file;
    index_create(path_.c_str(), file, 0, nodes);
    for (int n = 0; n <= 20; ++n) {
      IndexEntry entry = make_entry(name_key(n), n * 91);
      index_insert(entry, file);
    }
    index_close(file);
    bytes_ = read_file(path_);
    ASSERT_EQ(bytes_.size(), 3078u);
  }
 public:
  void save() { write_file(path_, bytes_); }
  uint8_t* node(int32_t position) { return bytes_.data() + position; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 protected:

  // Opens the file and inserts keys enough to take nodes for splits.
  void grow_index() {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    for (int n = 21; n < 60; ++n) {
      IndexEntry entry = make_entry(name_key(n), n);
      index_insert(entry, file);
    }
  }

  // Opens the file and walks every entry, then looks up a key in each leaf.
  void use_index() {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    IndexEntry entry{};
    while (index_next(entry, file) == 1) {
    }
    for (int n : {0, 20}) {
      entry = make_entry(name_key(n), 0);
      index_find(entry, file);
    }
    index_close(file);
  }

  ScratchDirectory dir_;
  std::string path_ = dir_.file("HL.IDX");
  std::vector<uint8_t> bytes_;
};

TEST_F(IndexDamage, GoodFileIsReadWithoutFault) {
  save();
  EXPECT_EXIT(
      {
        use_index();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(IndexDamage, EachBrokenNodeIsAReadFaultAtItsPosition) {
  struct Case {
    const char* what;
    std::function<void(IndexDamage&)> damage;
    int32_t reported;
  };
  const Case cases[] = {
      {"used above 1014", [](IndexDamage& t) { node_set_used(t.node(kRight), 1015); }, kRight},
      {"negative used", [](IndexDamage& t) { node_set_used(t.node(kLeft), -4); }, kLeft},
      {"entry runs past used",
       [](IndexDamage& t) { node_set_used(t.node(kRight), 49 + 20); }, kRight},
      {"key of 100 characters",
       [](IndexDamage& t) {
         std::memset(entry_at(t.node(kLeft), 0) + kEntryKey, 'X', 120);
       },
       kLeft},
      {"child beyond the end of the file",
       [](IndexDamage& t) { entry_set_child(t.node(kLeft), 49, 3078); }, kLeft},
      {"child off a node boundary",
       [](IndexDamage& t) { node_set_first_child(t.node(kRight), 1500); }, kRight},
      {"child inside the header",
       [](IndexDamage& t) { entry_set_child(t.node(kRight), 0, 6); }, kRight},
      {"child that is a free-node mark",
       [](IndexDamage& t) { node_set_first_child(t.node(kLeft), -2); }, kLeft},
      {"node claiming another position",
       [](IndexDamage& t) { node_set_own_position(t.node(kRight), kLeft); }, kRight},
      {"root child beyond the file",
       [](IndexDamage& t) { entry_set_child(t.node(0), 0, 9222); }, 0},
      {"root with used above 1014", [](IndexDamage& t) { node_set_used(t.node(0), 2000); }, 0},
      // A node that is its own first child: the descent is stopped at the
      // ninth level instead of running for ever.
      {"cycle of children",
       [](IndexDamage& t) { node_set_first_child(t.node(kLeft), kLeft); }, kLeft},
  };
  for (const Case& c : cases) {
    SetUp();
    c.damage(*this);
    save();
    const std::string pattern = "\n  ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number " +
                                std::to_string(c.reported) + "\n";
    EXPECT_REPORT(use_index(), pattern) << c.what;
  }
}

// The check at opening reads the whole tree before the engine uses it: a
// node reached twice (children that meet or point back), keys out of
// order, a free list that loops or leads into the tree, a node that
// neither reaches, or an empty node below the root is a read fault at the
// node where it shows.
TEST_F(IndexDamage, CheckAtOpeningFindsWhatAWalkWouldNot) {
  auto check = [this] {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    index_check(file);
  };
  // A free node appended to the file, at 3078.
  auto add_free_node = [](IndexDamage& t, int32_t next) {
    std::vector<uint8_t> node(kNodeSize, 0);
    node_set_own_position(node.data(), next);
    node_set_first_child(node.data(), kFreeNodeMark);
    t.bytes().insert(t.bytes().end(), node.begin(), node.end());
    put32(t.bytes().data() + kHeaderFreeHead, 3078);
  };
  struct Case {
    const char* what;
    std::function<void(IndexDamage&)> damage;
    int32_t reported;
  };
  const Case cases[] = {
      {"two children meet at one node",
       [](IndexDamage& t) { entry_set_child(t.node(0), 0, kLeft); }, kLeft},
      {"keys out of order in a leaf",
       [](IndexDamage& t) { std::memcpy(entry_at(t.node(kRight), 0) + kEntryKey, "ZZZZ", 4); }, kRight},
      {"a leaf key above its parent's",
       [](IndexDamage& t) { std::memcpy(entry_at(t.node(kLeft), 0) + kEntryKey, "ZZZZ", 4); }, kLeft},
      {"an inner entry without a child",
       [](IndexDamage& t) { entry_set_child(t.node(0), 0, kNoPosition); }, 0},
      {"a leaf that points back at itself",
       [](IndexDamage& t) { node_set_first_child(t.node(kLeft), kLeft); }, kLeft},
      {"a free list that loops", [&](IndexDamage& t) { add_free_node(t, 3078); }, 3078},
      {"a free list into the tree", [&](IndexDamage& t) { add_free_node(t, kLeft); }, kLeft},
      {"a free list head that is a live node",
       [](IndexDamage& t) { put32(t.bytes().data() + kHeaderFreeHead, kRight); }, kRight},
      // Nodes lost to both the tree and the free list: the first is named.
      {"a node copied over the root",
       [](IndexDamage& t) { std::memcpy(t.node(0), t.node(kLeft), kNodeSize); }, kRight},
      {"a node neither in the tree nor free",
       [](IndexDamage& t) {
         std::vector<uint8_t> node(kNodeSize, 0);
         node_set_own_position(node.data(), 3078);
         node_set_first_child(node.data(), kNoPosition);
         t.bytes().insert(t.bytes().end(), node.begin(), node.end());
       },
       3078},
      {"a node below the root with no entry", [](IndexDamage& t) { node_set_used(t.node(kRight), 0); }, kRight},
  };
  for (const Case& c : cases) {
    SetUp();
    save();
    EXPECT_EXIT(
        {
          check();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the good file, before: " << c.what;
    c.damage(*this);
    save();
    const std::string pattern = "\n  ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number " +
                                std::to_string(c.reported) + "\n";
    EXPECT_REPORT(check(), pattern) << c.what;
  }
}

// Child pointers that meet at one node on every level give a tree whose
// walk would never end (each level multiplies the entries met); the walk
// stops once it has given more entries than the file can hold.
TEST_F(IndexDamage, AWalkThroughNodesThatMeetIsBounded) {
  // Root and seven nodes, one per level, every child of a level pointing
  // at the one node of the next: 11 ^ 7 entries on the way.
  constexpr int kLevels = 8;
  std::vector<uint8_t> bytes(kHeaderSize + (kLevels - 1) * kNodeSize, 0);
  for (int level = 0; level < kLevels; ++level) {
    uint8_t* node = level == 0 ? bytes.data() : bytes.data() + kHeaderSize + (level - 1) * kNodeSize;
    const int32_t own = level == 0 ? 0 : kHeaderSize + (level - 1) * kNodeSize;
    const int32_t child = level + 1 < kLevels ? kHeaderSize + level * kNodeSize : kNoPosition;
    node_set_own_position(node, own);
    node_set_first_child(node, child);
    for (int n = 0; n < 10; ++n) {
      IndexEntry entry = make_entry("K" + std::to_string(level) + std::to_string(n), n);
      entry.child = child;
      node_add_entry(node, node_used(node), entry);
    }
  }
  put32(bytes.data() + kHeaderFreeHead, kNoPosition);
  put16(bytes.data() + kHeaderLevels, kLevels);
  write_file(path_, bytes);
  auto walk = [this] {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    IndexEntry entry{};
    while (index_next(entry, file) == 1) {
    }
    std::exit(0);
  };
  EXPECT_REPORT(walk(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number [0-9]+\n");
  auto check = [this] {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    index_check(file);
  };
  EXPECT_REPORT(check(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number [0-9]+\n");
}

TEST_F(IndexDamage, HeaderShorterThan1030BytesFailsToOpen) {
  bytes_.resize(1029);
  save();
  EXPECT_REPORT(use_index(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 0\n");
}

// A free list head off a node boundary is not used as a place for a node.
TEST_F(IndexDamage, FreeListHeadOffANodeBoundary) {
  put32(bytes_.data() + kHeaderFreeHead, 1500);
  save();
  EXPECT_REPORT(grow_index(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 1500\n");
}

// A free list whose head is a node still in the tree is never used: the
// node would be handed out again while it holds entries.
TEST_F(IndexDamage, FreeListHeadThatIsALiveNode) {
  put32(bytes_.data() + kHeaderFreeHead, kLeft);
  save();
  EXPECT_REPORT(grow_index(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 2054\n");
}

TEST_F(IndexDamage, HorafixWordingHasNoErrorNumber) {
  node_set_used(node(kRight), 1015);
  save();
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horafix, nullptr, nullptr);
        use_index();
      },
      "^\n  ERROR WHILE READING FILE - Record Number 1030\n$");
}

}  // namespace
}  // namespace store_test
