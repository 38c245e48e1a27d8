// Inserting and deleting index entries: node splits and growth at the root,
// successor replacement, merging and borrowing between siblings, and
// shrinking at the root.
//
// The node contents after every operation are part of the file format, so the
// steps are exact: a database written here is read by the PC program and the
// other way round. Results: 1 done, 0 refused (duplicate) or not found.
#pragma once

#include "index/index_format.h"

// Inserts entry (key and data_position filled in). 0 when the key is present
// and the file refuses duplicates; on success entry.child is -1.
int index_insert(IndexEntry& entry, IndexFile& file);

// index_insert for a caller that has just run index_locate(entry, file, 0)
// and made its own duplicate test: the entry goes where that descent
// ended, without a second one. Nothing may have used file in between.
int index_insert_located(IndexEntry& entry, IndexFile& file);

// Deletes the entry with entry's key and data_position (the key alone in an
// index without duplicates). On success entry holds the entry as found.
int index_delete(IndexEntry& entry, IndexFile& file);
