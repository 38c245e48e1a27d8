// The lock file of a database: HL.LCK beside HL.DAT. It keeps a second
// program from changing a database that one already changes, and tells the
// next program whether the last one closed the database in order.
//
// A program that changes a database holds an advisory fcntl write lock on
// the whole lock file from opening to closing. The lock dies with its
// process (kill -9 included), works on network shares, and lets a refused
// program name the process that holds it. The file is never removed, so no
// two programs can ever lock two different files of that name. Its content
// is one line of text:
//   "open <pid> <program>\n"  a program holds the database, or held it and
//                             ended without closing it (a crash, kill -9, a
//                             file fault): its indexes may lag behind HL.DAT
//   "closed\n"                the last program closed the database in order
// An empty or missing lock file is a database closed in order (one made
// before lock files); any other content counts as open. HL.DAT and the
// index files are not touched here.
#pragma once

#include <sys/types.h>

#include <string>

constexpr const char* kLockFileName = "HL.LCK";

// How taking the lock ended.
enum class LockOutcome {
  held,         // this program holds the lock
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

class DatabaseLock {
 public:
  DatabaseLock() = default;
  DatabaseLock(DatabaseLock&& other) noexcept;
  DatabaseLock& operator=(DatabaseLock&& other) noexcept;
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  ~DatabaseLock() { release(); }

  // Takes the lock of the database in directory (ends in "/" or is empty),
  // making the lock file when there is none. A database this process holds
  // already is in use by this process. On any outcome but held nothing is
  // written, and error_number() tells why where a system call failed.
  LockOutcome take(const std::string& directory);

  bool held() const { return fd_ >= 0; }
  // Whether the lock file said, when the lock was taken, that a program had
  // the database open and did not close it in order.
  bool left_open() const { return left_open_; }
  const LockHolder& holder() const { return holder_; }
  int error_number() const { return error_number_; }
  const std::string& path() const { return path_; }

  // Records an open session ("open <pid> <program>"), on disk before it
  // returns. False, with error_number() set, when it cannot be written.
  bool mark_open();
  // Records an orderly close, on disk before it returns. False, with
  // error_number() set, when it cannot be written: the file is then made to
  // say "open" again as far as it can be, so that the next program rebuilds.
  bool mark_closed();
  // Ends the lock (closing the file ends it); the content stays.
  void release();

 private:
  bool write_content(const std::string& content);

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool left_open_ = false;
  LockHolder holder_;
  int error_number_ = 0;
  std::string path_;
};
