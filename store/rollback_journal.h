// The rollback journal of a database: HL.JNL beside HL.DAT. Before a step
// of work overwrites a record of HL.DAT (an edit, a rename, a delete, a
// place added in a deleted one's slot, a load of many places) or replaces
// the zone link file, what is there goes to the journal, synced; the step
// then writes, the commit syncs, and only then is the journal emptied. A
// program that opens the database and finds a journal that is not empty
// puts back what it holds: every record, the zone link file, and HL.DAT's
// length at the step's start (records appended by the step go), so that
// the database is as it was before the step; the indexes are then rebuilt
// from HL.DAT. The journal stays while a program has the database open, so
// that a step costs no change of the directory, and is removed at the
// close. A database without one behaves as if it had an empty one.
//
// A step's header goes to the disk with its first entries, in one write and
// one sync. A step ends by overwriting the header's magic with zeros, synced,
// rather than by cutting the file: the file keeps its size, so the next
// step's writes change no metadata and its syncs stay cheap. Entries of an
// earlier, longer step may still follow the new step's own; each entry's
// check is bound to its step's salt, so those fail their check and end the
// journal, as an entry cut short does.
//
// Journal file, little-endian: a header, then entries, each appended and
// synced before what it keeps is changed; an entry cut short (or whose
// check fails) ends the journal, and the change it was to keep was never
// begun. A header cut short, or whose magic is not there, is a journal of
// nothing.
//   OFFSET  SIZE  FIELD
//        0     8  magic        "HLJOURNL" (zeros once its step has ended)
//        8     2  version      2
//       10     2  reserved     0
//       12     8  data_length  HL.DAT's length when the step began
//       20     4  salt         a number of this step, unlike the last one's
//       24     8  check        FNV-1a 64 of bytes 0 to 23
// Entry:
//        0     1  kind         1 a record, 2 the zone link file
//        1     4  length       n, the bytes of what follows
//        5     n  payload      a record: its position (4) and its 91 bytes
//                              the link file: 1 (there) or 0 (not there),
//                              then its bytes
//      5+n     8  check        FNV-1a 64 of bytes 0 to 4+n, exclusive-or
//                              the salt times 0x9E3779B97F4A7C15
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

constexpr const char* kJournalFileName = "HL.JNL";

// Section numbers of the report lines of this module.
constexpr int kSectionJournalWrite = 350;
constexpr int kSectionRollBack = 351;

class RollbackJournal {
 public:
  RollbackJournal() = default;
  RollbackJournal(RollbackJournal&& other) noexcept;
  RollbackJournal& operator=(RollbackJournal&& other) noexcept;
  RollbackJournal(const RollbackJournal&) = delete;
  RollbackJournal& operator=(const RollbackJournal&) = delete;
  ~RollbackJournal() { close_file(); }

  // The journal of the database in directory (ends in "/" or is empty).
  void attach(const std::string& directory) { directory_ = directory; }

  // Whether a step is under way: something is kept that a commit has not
  // yet made safe.
  bool in_step() const { return in_step_; }

  // Keeps the records at positions (each a whole record of HL.DAT, open as
  // data_fd, whose length is data_length) that this step has not kept yet,
  // synced before it returns; the first call of a step begins it, with
  // data_length as HL.DAT's length to go back to. A failure ends the
  // program with "Journal write error" (section 350) before anything of
  // the step is changed.
  void keep_records(int data_fd, int64_t data_length, const std::vector<int32_t>& positions);

  // Keeps the zone link file as it is now (or that there is none), once a
  // step; begins a step as keep_records does.
  void keep_links(int64_t data_length);

  // The step is safe on disk: the journal is emptied, synced.
  void end_step();

  // Closes the journal, removing it when it is empty (no step under way).
  void close_file();

 private:
  void begin(int64_t data_length);
  // Writes the step's header when it is not on disk yet, then entries
  // after what the step wrote, and syncs both.
  void append(const std::string& entries);

  std::string directory_;
  int fd_ = -1;
  bool in_step_ = false;
  bool links_kept_ = false;
  std::string header_;  // the step's header, until it is on disk
  uint32_t salt_ = 0;
  int64_t end_ = 0;  // bytes of the journal in use
  std::set<int32_t> kept_;
};

// At opening, under the lock, before anything else reads HL.DAT: puts back
// what a journal left in directory keeps (HL.DAT open as data_fd) and
// removes the journal, or removes a journal of nothing. True when something
// was put back (the indexes must then be rebuilt). A failure ends the
// program with "Rollback error" (section 351).
bool journal_roll_back(const std::string& directory, int data_fd);

// FNV-1a 64 of bytes, the check of the small files beside the database.
uint64_t check_of(const void* bytes, std::size_t length);
