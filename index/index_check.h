// The check of a whole index file when it is opened: every node the tree
// reaches is read once, straight from the file, before the engine uses any
// of them. A tree that reaches a node twice (child pointers that form a
// cycle or meet at one node), a node that is not where its parent says or
// is marked free, an empty node other than the root, leaves at different
// depths, keys out of order, a free list that loops or leads into the
// tree, or a node that neither the tree nor the free list reaches is
// damage: a read fault at the position of the node where it shows. The keys themselves are counted by
// length, so that the caller can tell a name index from a sound index.
// Record positions are not looked at: what they must be depends on HL.DAT,
// which the place layer checks when a record is read.
#pragma once

#include <array>
#include <cstdint>

#include "index/index_format.h"

struct IndexCensus {
  int64_t entries = 0;
  int64_t nodes = 0;  // reached from the root, the root not counted
  std::array<int64_t, kMaxKeyLength + 1> keys_of_length{};
};

// Checks file, just opened (none of its nodes in the buffer yet), and
// counts its entries; a damaged file ends the program with a file fault.
IndexCensus index_check(const IndexFile& file);
