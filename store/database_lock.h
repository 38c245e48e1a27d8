// The lock file of a database: HL.LCK beside HL.DAT. It lets one program
// change a database while any number of others read it, makes sure that a
// reader never sees a change half made, and tells the next program whether
// the last one closed the database in order.
//
// Locks are advisory fcntl locks on single bytes far past the file's
// content, as SQLite keeps them on its database file. They die with their
// process (kill -9 included), work on network shares, and let a refused
// program name the process that holds them:
//   writer byte   the one writer's write lock, from its opening to its
//                 closing; a second writer is refused (or waits for it)
//   pending byte  a write lock while the writer writes; a reader passes it
//                 with a read lock on its way in, so that a stream of
//                 readers can never keep the writer out
//   read byte     a read lock for each read of the files (a screen's worth,
//                 a whole dump); the writer's write lock while it writes
//                 and syncs a change, from its first write to its commit
// fcntl locks belong to a process, and closing any descriptor of the file
// ends them all: a process opens the lock file of a database once.
//
// Lock file, written whole by the writer, read under a read lock:
//   OFFSET  SIZE  FIELD
//        0   248  state    one line of text, then NUL bytes:
//                          "open <pid> <program>\n"  a program holds the
//                            database, or held it and ended without closing
//                            it (a crash, kill -9, a file fault): its
//                            indexes may lag behind HL.DAT
//                          "closed\n"  the last program closed it in order
//      248     8  commits  the commit counter, little-endian: moved by the
//                          writer at the start and at the end of each
//                          change, so that it is odd while a change is
//                          being written and even once it is whole
// A lock file shorter than 256 bytes (as programs before the counter wrote
// it) is its state alone, with the counter at 0. An empty or missing lock
// file is a database closed in order; any other state counts as open. The
// file is never removed, so no two programs can ever lock two different
// files of that name. HL.DAT and the index files are not touched here.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

constexpr const char* kLockFileName = "HL.LCK";

// Sizes and offsets of the lock file's fields.
constexpr int kLockStateSize = 248;
constexpr int kLockCommits = 248;
constexpr int kLockFileSize = 256;

// The locked bytes, 1 GiB into the file: never part of its content.
constexpr off_t kWriterByte = 0x40000000;
constexpr off_t kPendingByte = kWriterByte + 1;
constexpr off_t kReadByte = kWriterByte + 2;

// Section numbers of the report lines of this module.
constexpr int kSectionLockCommits = 504;
constexpr int kSectionLockTake = 505;

// How taking the lock ended.
enum class LockOutcome {
  held,         // this program holds the lock (attach: the file is open)
  in_use,       // another process holds it: holder() names it
  read_only,    // the lock file cannot be made or written here
  not_regular,  // HL.LCK is not a regular file
  failed,       // any other failure (no locks on this file system...)
};

// The process that holds a lock; pid 0 when the system could not tell.
struct LockHolder {
  long pid = 0;
  std::string program;  // from the lock file, when it names that process
};

// Called while another process holds the writer's lock, about ten times a
// second; false stops the waiting.
using WriterWait = std::function<bool(const LockHolder& holder)>;

// The lock file's content as a reader finds it.
struct LockState {
  bool open = false;   // the state is not "closed"
  long pid = 0;        // of "open <pid> <program>", 0 when it names none
  std::string program;
  uint64_t commits = 0;
};

class DatabaseLock {
 public:
  DatabaseLock() = default;
  DatabaseLock(DatabaseLock&& other) noexcept;
  DatabaseLock& operator=(DatabaseLock&& other) noexcept;
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  ~DatabaseLock() { release(); }

  // Takes the writer's lock of the database in directory (ends in "/" or
  // is empty), making the lock file when there is none. A database this
  // process has open already is in use by this process. With wait, a lock
  // that another process holds is waited for as long as wait says. On any
  // outcome but held nothing is written, and error_number() tells why
  // where a system call failed.
  LockOutcome take(const std::string& directory, const WriterWait& wait = {});

  // A reader's way in: opens the lock file (made when there is none and
  // the directory takes it) without taking the writer's lock. held, or why
  // not; a directory that cannot take a missing lock file gives read_only.
  LockOutcome attach(const std::string& directory);
  // Takes the writer's lock on the file attached, without waiting: held or
  // in_use.
  LockOutcome take_attached();

  bool attached() const { return fd_ >= 0; }
  bool held() const { return fd_ >= 0 && writer_; }
  // Whether the lock file said, when the writer's lock was taken, that a
  // program had the database open and did not close it in order (or ended
  // in the middle of a change: the counter odd).
  bool left_open() const { return left_open_; }
  const LockHolder& holder() const { return holder_; }
  int error_number() const { return error_number_; }
  const std::string& path() const { return path_; }

  // The writer's side. begin_write: the pending and read bytes locked (the
  // reads under way are waited for) and the counter made odd; once per
  // change, until end_write makes it even again and lets the readers in.
  // A lock or counter that cannot be taken or written ends the program.
  void begin_write();
  void end_write();
  bool writing() const { return writing_; }

  // Records an open session ("open <pid> <program>"), on disk before it
  // returns. False, with error_number() set, when it cannot be written.
  bool mark_open();
  // Records an orderly close, on disk before it returns. False, with
  // error_number() set, when it cannot be written: the file is then made to
  // say "open" again as far as it can be, so that the next program rebuilds.
  bool mark_closed();

  // The reader's side. share: the read byte read-locked, after the pending
  // one (with wait, as long as a change is being written; without, false
  // at once then). unshare lets it go.
  bool share(bool wait);
  void unshare();
  // The lock file's state and counter, read now.
  LockState state() const;
  // The process that holds the writer's lock now; pid 0 when none does.
  LockHolder writer() const;

  // Ends every lock (closing the file ends them); the content stays.
  void release();

 private:
  LockOutcome open_file(const std::string& directory, bool may_create);
  bool try_writer();
  // The file's 256 bytes for state and the counter as it stands.
  std::string content_of(const std::string& state) const;
  bool write_content(const std::string& state);
  void write_commits();

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool writer_ = false;
  bool writing_ = false;
  bool shared_ = false;
  uint64_t commits_ = 0;  // the writer's counter, as it last wrote it
  bool left_open_ = false;
  LockHolder holder_;
  int error_number_ = 0;
  std::string path_;
};

// The state and counter of a lock file's bytes (its first 256 or fewer).
LockState lock_state_of(const std::string& content);
