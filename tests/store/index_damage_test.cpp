// Damaged index files: every broken node is reported as a read fault with
// its position, never followed. Each case starts from a good two-level file
// (root with one entry, left leaf at 2054, right leaf at 1030) and breaks
// one thing in it.
#include <gtest/gtest.h>

#include <functional>

#include "store/file_access.h"
#include "store/index_search.h"
#include "store/index_update.h"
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

 protected:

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

TEST_F(IndexDamage, HeaderShorterThan1030BytesFailsToOpen) {
  bytes_.resize(1029);
  save();
  EXPECT_REPORT(use_index(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 0\n");
}

// A free list head off a node boundary is not used as a place for a node.
TEST_F(IndexDamage, FreeListHeadOffANodeBoundary) {
  put32(bytes_.data() + kHeaderFreeHead, 1500);
  save();
  auto grow = [this] {
    NodeBuffer nodes;
    IndexFile file;
    index_open(path_.c_str(), file, 0, nodes);
    for (int n = 21; n < 60; ++n) {
      IndexEntry entry = make_entry(name_key(n), n);
      index_insert(entry, file);
    }
  };
  EXPECT_REPORT(grow(), "ERROR WHILE READING FILE, errno -?[0-9]+ - Record Number 1500\n");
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
