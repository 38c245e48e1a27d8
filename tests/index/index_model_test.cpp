// Long random runs of inserts and deletes against a model of the live
// entries, with the tree checked after every step and the file closed and
// reopened between runs. The trees grow far beyond the 8 node slots, so eviction is exercised.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <random>

#include "index/index_search.h"
#include "index/index_update.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

struct ModelRun {
  int allow_duplicates;
  int distinct_keys;     // size of the key pool; small pools give duplicates
  int min_length, max_length;
  int runs, steps_per_run;
  int insert_percent;    // the rest are deletes
};

class KeyPool {
 public:
  KeyPool(const ModelRun& run, std::mt19937& random) {
    std::uniform_int_distribution<int> length(run.min_length, run.max_length);
    std::uniform_int_distribution<int> letter(0, 3);  // few letters: shared prefixes
    std::set<std::string> made;
    while (static_cast<int>(made.size()) < run.distinct_keys) {
      std::string key;
      const int n = length(random);
      for (int i = 0; i < n; ++i) key += static_cast<char>("AB Z"[letter(random)]);
      made.insert(key);
    }
    keys_.assign(made.begin(), made.end());
  }
  const std::string& pick(std::mt19937& random) const {
    return keys_[std::uniform_int_distribution<size_t>(0, keys_.size() - 1)(random)];
  }

 private:
  std::vector<std::string> keys_;
};

// The model: every live entry, ordered by key and then position (positions
// are unique, so this is a multimap of keys).
using Model = std::set<WalkedEntry>;

Model::iterator first_with_key(Model& model, const std::string& key) {
  auto it = model.lower_bound({key, INT32_MIN});
  return it != model.end() && it->key == key ? it : model.end();
}

// Checks the tree and compares its entries with the model; returns the
// checked shape (entries in tree order, equal keys in any order).
TreeShape expect_matches_model(IndexFile& file, const Model& model) {
  const TreeShape shape = TreeChecker(file).check();
  std::vector<WalkedEntry> sorted = shape.entries;
  for (auto run = sorted.begin(); run != sorted.end();) {
    auto end = std::find_if(run, sorted.end(), [&](const WalkedEntry& e) { return e.key != run->key; });
    std::sort(run, end);
    run = end;
  }
  EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), model.begin(), model.end()))
      << "index and model differ";
  return shape;
}

struct ModelResult {
  int most_nodes = 0;
  int successor_splits = 0;  // deletes whose successor did not fit its new node
};

// True when deleting `target` makes its successor replace it in an internal
// node that has no room for the longer key, so that the replacement splits.
bool successor_must_split(const TreeShape& shape, const WalkedEntry& target) {
  for (size_t i = 0; i + 1 < shape.entries.size(); ++i) {
    if (!(shape.entries[i] == target)) continue;
    const EntryPlace& place = shape.places[i];
    if (place.child == kNoPosition) return false;
    return place.node_used - place.size + shape.places[i + 1].size > kNodeCapacity;
  }
  return false;
}

ModelResult run_model(const ModelRun& run, unsigned seed) {
  ModelResult result;
  int& most_nodes = result.most_nodes;
  ScratchDirectory dir;
  const std::string path = dir.file("MODEL.IDX");
  std::mt19937 random(seed);
  KeyPool pool(run, random);
  Model model;
  int32_t next_position = 0;
  NodeBuffer nodes(kSmallNodes);
  IndexFile file;
  index_create(path.c_str(), file, run.allow_duplicates, nodes);
  TreeShape shape;  // the tree as checked after the last step
  for (int r = 0; r < run.runs; ++r) {
    for (int step = 0; step < run.steps_per_run; ++step) {
      const bool insert = std::uniform_int_distribution<int>(0, 99)(random) < run.insert_percent;
      if (insert || model.empty()) {
        IndexEntry entry = make_entry(pool.pick(random), next_position);
        const bool present = first_with_key(model, entry.key) != model.end();
        const int inserted = index_insert(entry, file);
        if (present && !run.allow_duplicates) {
          EXPECT_EQ(inserted, 0) << "duplicate " << entry.key;
        } else {
          EXPECT_EQ(inserted, 1);
          EXPECT_EQ(entry.child, -1);
          model.insert({entry.key, next_position});
        }
        next_position += 91;
      } else if (std::uniform_int_distribution<int>(0, 9)(random) == 0) {
        // An entry that is not there: a key never used, or a used key with
        // a position it does not carry.
        IndexEntry entry = make_entry(pool.pick(random), next_position + 1);
        const auto present = first_with_key(model, entry.key);
        const int expected = present != model.end() && !run.allow_duplicates ? 1 : 0;
        EXPECT_EQ(index_delete(entry, file), expected);
        if (expected) model.erase(present);
      } else {
        auto it = model.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
        IndexEntry entry = make_entry(it->key, it->data_position);
        if (successor_must_split(shape, *it))
          ++result.successor_splits;
        EXPECT_EQ(index_delete(entry, file), 1) << "delete " << it->key;
        EXPECT_EQ(entry.data_position, it->data_position);
        model.erase(it);
      }
      shape = expect_matches_model(file, model);
      if (::testing::Test::HasFailure()) return result;
      most_nodes = std::max(most_nodes, shape.live_nodes);
    }
    // Close, then reopen: the header on disk must describe the same tree.
    const int levels = file.levels;
    index_close(file);
    uint8_t header[kHeaderSize];
    const std::vector<uint8_t> bytes = read_file(path);
    std::copy(bytes.begin(), bytes.begin() + kHeaderSize, header);
    EXPECT_EQ(get16(header + kHeaderLevels), levels);
    index_open(path.c_str(), file, run.allow_duplicates, nodes);
    shape = expect_matches_model(file, model);
    EXPECT_EQ(shape.height, levels);
    if (::testing::Test::HasFailure()) return result;
  }
  // Empty it completely: an empty root with no child is left.
  while (!model.empty()) {
    IndexEntry entry = make_entry(model.begin()->key, model.begin()->data_position);
    EXPECT_EQ(index_delete(entry, file), 1);
    model.erase(model.begin());
  }
  expect_matches_model(file, model);
  EXPECT_EQ(node_used(file.root), 0);
  EXPECT_EQ(node_first_child(file.root), kNoPosition);
  EXPECT_EQ(file.levels, 1);
  index_close(file);
  return result;
}

// Name-like keys: 40 characters, no duplicates allowed.
TEST(IndexModel, UniqueNameKeysAgainstMultimap) {
  EXPECT_GT(run_model({0, 3000, 40, 40, 4, 1500, 60}, 11).most_nodes, 3 * kSmallNodes.slots);
}

// Sound-like keys: 10 characters from a small pool, many equal keys that
// spread over several nodes.
TEST(IndexModel, DuplicateSoundKeysAgainstMultimap) {
  EXPECT_GT(run_model({1, 60, 10, 10, 4, 1500, 60}, 12).most_nodes, 3 * kSmallNodes.slots);
}

// Keys of every length up to 99, so that entries of very different sizes
// meet in one node: successors that do not fit where they replace an entry,
// borrowing that splits a parent, and deep trees.
TEST(IndexModel, MixedKeyLengthsUniqueAgainstMultimap) {
  EXPECT_GT(run_model({0, 4000, 1, 99, 3, 2000, 55}, 13).successor_splits, 0);
}

TEST(IndexModel, MixedKeyLengthsWithDuplicatesAgainstMultimap) {
  EXPECT_GT(run_model({1, 80, 1, 99, 3, 2000, 55}, 14).successor_splits, 0);
}

}  // namespace
}  // namespace store_test
