// Searching inside one node: the key comparison that reads eight bytes at a
// time, and the directory of entry offsets that a search goes through.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "index/index_format.h"

namespace store_test {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// A key of random length and bytes (never NUL), often sharing a prefix
// with base so that comparisons run past the first word.
std::string random_key(std::mt19937& random, const std::string& base) {
  std::string key = base.substr(0, random() % (base.size() + 1));
  const auto length = static_cast<std::size_t>(random() % (kMaxKeyLength + 1));
  while (key.size() < length) key += static_cast<char>(1 + random() % 255);
  key.resize(std::min<std::size_t>(key.size(), kMaxKeyLength));
  return key;
}

IndexEntry entry_of(const std::string& key, std::mt19937& random) {
  IndexEntry entry;
  // Whatever lies after the NUL must not count.
  for (char& c : entry.key) c = static_cast<char>(random());
  std::memcpy(entry.key, key.c_str(), key.size() + 1);
  entry.child = kNoPosition;
  entry.data_position = 0;
  return entry;
}

// A node whose last entry's key ends on the image's last byte: the
// comparison must never read past the image.
TEST(IndexNode, WordComparisonAgreesWithKeyCompare) {
  std::mt19937 random(7);
  const std::string base = random_key(random, "") + std::string(kMaxKeyLength, 'Q');
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> node(kNodeSize, 0xAB);
    node_set_used(node.data(), 0);
    std::vector<int> offsets;
    auto add = [&](const std::string& key) {
      offsets.push_back(node_used(node.data()));
      node_add_entry(node.data(), offsets.back(), entry_of(key, random));
    };
    for (;;) {
      const std::string key = random_key(random, base);
      if (node_used(node.data()) + static_cast<int>(key.size()) + kEntryFixedSize >
          kNodeCapacity - kEntryBufferSize)
        break;
      add(key);
    }
    // Two entries fill what is left exactly.
    const int room = kNodeCapacity - node_used(node.data());
    add(base.substr(0, static_cast<std::size_t>(room / 2 - kEntryFixedSize)));
    add(base.substr(0, static_cast<std::size_t>(room - room / 2 - kEntryFixedSize)));
    ASSERT_EQ(node_used(node.data()), kNodeCapacity);
    for (int probe = 0; probe < 50; ++probe) {
      const std::string key =
          probe % 5 == 0 ? std::string(entry_key(node.data(), offsets[probe % offsets.size()]))
                         : random_key(random, base);
      const IndexEntry entry = entry_of(key, random);
      for (int offset : offsets)
        ASSERT_EQ(sign(entry_key_compare(node.data(), offset, entry)),
                  sign(key_compare(entry_key(node.data(), offset), entry.key)))
            << "key of " << key.size() << " bytes against the entry at " << offset;
    }
  }
}

TEST(IndexNode, DirectoryFollowsEveryAddedEntry) {
  std::mt19937 random(11);
  std::vector<uint8_t> node(kNodeSize, 0);
  EntryDirectory directory;
  directory_build(node.data(), directory);
  EXPECT_EQ(directory.count, 0);
  for (;;) {
    const IndexEntry entry = entry_of(random_key(random, "").substr(0, random() % 12), random);
    if (node_used(node.data()) + entry_size(entry) > kNodeCapacity) break;
    // At a random entry's offset, or at the end.
    const int at = static_cast<int>(random() % (directory.count + 1));
    const int offset = at == directory.count ? node_used(node.data()) : directory.offsets[at];
    node_add_entry(node.data(), offset, entry);
    directory_add(directory, offset, entry_size(entry));
    ASSERT_TRUE(directory_matches(node.data(), directory)) << directory.count << " entries";
  }
  EXPECT_GT(directory.count, 50);
}

}  // namespace
}  // namespace store_test
