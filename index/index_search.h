// Searching and walking an index file: the current position and the
// operations that move it and return entries.
//
// The position of an IndexFile is its depth and path (see index_format.h);
// the current entry is the one at the path's offset at level `depth`, which
// need not be a leaf. Results: 1 found or moved, 0 not found (or, for
// index_find_ge, found the next greater key), -2 no entry in that direction.
#pragma once

#include "index/index_format.h"

constexpr int kIndexEnd = -2;

// Descends from the root for entry.key. Returns 1 when an equal key was met.
// With stop_at_match 1 it stops at the first equal entry; otherwise it always
// ends in a leaf, passing to the right of the first equal entry of each node.
int index_locate(const IndexEntry& entry, IndexFile& file, int stop_at_match);

int index_first(IndexFile& file);  // before the first entry
int index_last(IndexFile& file);   // after the last entry
int index_next(IndexEntry& entry, IndexFile& file);
int index_prev(IndexEntry& entry, IndexFile& file);
int index_find(IndexEntry& entry, IndexFile& file);
int index_find_ge(IndexEntry& entry, IndexFile& file);
// Key and data_position must both match; in an index without duplicates the
// key alone decides. With duplicates every equal entry is looked at, from the
// leftmost on.
int index_find_exact(IndexEntry& entry, IndexFile& file);
