/*
 * Opens, creates, re-reads, flushes and closes one index file by keeping the header's root,
 * free_head and levels in the IndexFile, beside a copy of the header as the disk holds it. The
 * root is checked after every header read, and the position is then set before the first entry.
 * The file is attached to its NodeBuffer with work_on before any node is loaded through it, since
 * index_first loads the root through the buffer.
 */
#include "index/index_file.h"

#include <sys/stat.h>

#include "index/file_access.h"
#include "index/index_search.h"

namespace {

int64_t length_of(int fd) {
  struct stat status;
  // A failed fstat is reported like a failed read, at position 0.
  if (fstat(fd, &status) < 0) report_file_fault(kFaultRead, 0);
  return status.st_size;
}

void read_header(IndexFile& file) {
  uint8_t* header = file.header_on_disk;
  // file_read_at takes all 1030 bytes or ends the program, and fills header_on_disk, which
  // write_header later compares against.
  file_read_at(file.fd, 0, header, kHeaderSize);
  std::memcpy(file.root, header, kNodeSize);
  file.free_head = get32(header + kHeaderFreeHead);
  file.levels = get16(header + kHeaderLevels);
  // -1 leaves the root's directory unbuilt, so the next search builds it from the root just read.
  file.root_directory.count = -1;
}

// Writes the header; with only_if_changed, only when it differs from the
// one on disk.
void write_header(IndexFile& file, bool only_if_changed) {
  uint8_t header[kHeaderSize];
  std::memcpy(header, file.root, kNodeSize);
  put32(header + kHeaderFreeHead, file.free_head);
  put16(header + kHeaderLevels, static_cast<int16_t>(file.levels));
  // An unchanged header is not written, so a flush with nothing new touches no file.
  if (only_if_changed && std::memcmp(header, file.header_on_disk, kHeaderSize) == 0) return;
  file.nodes->about_to_write();
  file_write_at(file.fd, 0, header, kHeaderSize);
  file.nodes->note_written(file.fd);
  // Kept only once the write succeeded, so the next comparison is against what the disk holds.
  std::memcpy(file.header_on_disk, header, kHeaderSize);
}

}  // namespace

namespace {

// The header read and checked, the position before the first entry.
void start_reading(IndexFile& file) {
  read_header(file);
  // file_length must be known before node_sound, which checks the root's child positions against
  // it.
  file.file_length = length_of(file.fd);
  if (!node_sound(file, file.root)) report_file_fault(kFaultRead, 0);
  index_first(file);
}

}  // namespace

namespace {

int open_with(int fd, const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes) {
  file.nodes = &nodes;
  nodes.work_on(file);
  file.file_name = name;
  file.fd = fd;
  file.allow_duplicates = allow_duplicates;
  start_reading(file);
  return 1;
}

}  // namespace

int index_open(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes) {
  return open_with(file_open(name), name, file, allow_duplicates, nodes);
}

int index_open_for_reading(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes) {
  return open_with(file_open_for_reading(name), name, file, allow_duplicates, nodes);
}

void index_reread(IndexFile& file) {
  // The file's old nodes leave the buffer before the header is read again, so none of them is used
  // with the new header.
  file.nodes->drop(file);
  file.nodes->work_on(file);
  start_reading(file);
}

int index_create(const char* name, IndexFile& file, int allow_duplicates, NodeBuffer& nodes) {
  file.nodes = &nodes;
  nodes.work_on(file);
  file.file_name = name;
  file.fd = file_create(name);
  file.allow_duplicates = allow_duplicates;
  file.levels = 1;
  file.free_head = kNoPosition;
  file.depth = 0;
  // Position 0 with offset -1: the root, before its first entry.
  file.path[0] = {0, -1};
  node_set_own_position(file.root, 0);
  node_set_used(file.root, 0);
  node_set_first_child(file.root, kNoPosition);
  file.root_directory.count = -1;
  // Not only_if_changed: the new file must get its header even though header_on_disk is still all
  // zero.
  write_header(file, false);
  // No nodes yet: every child position is invalid until a node is appended.
  file.file_length = kHeaderSize;
  index_first(file);
  return 1;
}

void index_flush(IndexFile& file) {
  write_header(file, true);
  file.nodes->flush(file);
}

int index_close(IndexFile& file) {
  NodeBuffer& nodes = work_on(file);
  write_header(file, true);
  // The header goes out before the nodes, as in index_flush.
  nodes.write_back(file);
  file_close(file.fd, file.file_name.c_str());
  nodes.forget_current();
  return 1;
}
