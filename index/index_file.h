// Opening, creating and closing one index file. The file is attached to the
// node buffer it is opened with, which it shares with the other index files
// of its database; the database (database.h) is what opens its two index
// files, and only tests of the engine open one on its own.
#pragma once

#include "index/index_format.h"
#include "index/node_buffer.h"

// Opens an existing index file for reading and writing: its header is read
// and its root checked (a short or damaged header is a read fault at 0), and
// the position is set before the first entry. Returns 1; failures end the
// program with a file fault.
int index_open(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes);

// The same for a program that only reads the file, which another program
// may change meanwhile: opened for reading alone.
int index_open_for_reading(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes);

// For a reader, after another program changed the file: its nodes leave
// the buffer, its header (and length) is read again and checked, and the
// position is set before the first entry.
void index_reread(IndexFile& file);

// Creates the index file anew (an existing one is truncated) as a 1030-byte
// header with an empty root. Returns 1; failures end the program.
int index_create(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes);

// Writes the header, when it changed since it was last read or written,
// and the file's dirty nodes, which stay in the buffer; the file stays open
// and its position is kept. What is on disk is then a whole index.
void index_flush(IndexFile& file);

// Writes the header (when it changed) and the file's dirty nodes, then
// closes it. Returns 1.
int index_close(IndexFile& file);
