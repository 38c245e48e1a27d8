// File access for the index files and the two fatal report routines.
//
// Every failure on a database file ends the program: report_fatal for the
// callers' own work on the data file (text, section number, errno) and
// report_file_fault for the index file routines below (fault message and file
// position). Each program chooses its wording and what to tidy up before the
// line is printed; the report goes to standard output and the exit status is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include <sys/types.h>

enum class ReportWording {
  horalis,  // fault lines carry errno; an unreachable position is a seek fault
  horafix,  // fault lines carry no errno; seek faults read as read/write faults
};

// Fault message indexes of report_file_fault.
constexpr int kFaultOpenClose = 0;
constexpr int kFaultRead = 1;
constexpr int kFaultWrite = 2;
constexpr int kFaultSeek = 3;

// Chooses the wording and the clean-up of the running program. before_fatal
// runs first in report_fatal, before_fault first in report_file_fault; either
// may be empty. Until this is called the wording is horalis with no hooks.
void report_configure(ReportWording wording, std::function<void()> before_fatal,
                      std::function<void()> before_fault);

// Work that must end before a report ends the program, for the life of
// the object: a thread that works on the files is stopped and waited for,
// so that the program never exits under its feet. Cleanups run latest
// first, before the program's own hooks. Made and ended on the thread that
// reports; the work it ends must never report.
class ReportCleanup {
 public:
  explicit ReportCleanup(std::function<void()> cleanup);
  ~ReportCleanup();
  ReportCleanup(const ReportCleanup&) = delete;
  ReportCleanup& operator=(const ReportCleanup&) = delete;
};

// Prints "<text>, section <section>, error number <error_number>" and exits 1.
[[noreturn]] void report_fatal(const char* text, int section, int error_number);

// Prints the fault line for message_index with position as its "Record
// Number" and exits 1. A file_name, when given, follows on a line of its
// own ("  File: DIR/HL.IDX").
[[noreturn]] void report_file_fault(int message_index, int32_t position,
                                    const char* file_name = nullptr);

// Whether a report is ending the program: from the first step of
// report_fatal or report_file_fault on. What the program does on its way
// out then (closing a database) must not claim that all went well.
bool report_under_way();

// Writes all length bytes at position: a write cut short is carried on
// from where it stopped until the bytes are whole or a call fails. False
// with errno of the call that failed (ENOSPC for a write that took no byte).
bool write_whole_at(int fd, const void* buffer, std::size_t length, off_t position);

// Reads up to length bytes at position, carrying on after a read cut short
// until the bytes are whole, the file ends or a call fails: the count read,
// or -1 with errno of the call that failed.
ssize_t read_whole_at(int fd, void* buffer, std::size_t length, off_t position);

// Positioned transfers of exactly length bytes; anything less is a file fault
// naming position.
void file_read_at(int fd, int32_t position, void* buffer, int length);
void file_write_at(int fd, int32_t position, const void* buffer, int length);

// New database files are ordinary writable files: read and write for owner,
// group and others, as the user's umask allows.
constexpr mode_t kNewFileMode = 0666;

// Opens for reading and writing, creating or truncating (file_create) or
// requiring the file to exist (file_open); failure is fault 0 at position 0.
int file_create(const char* name);
int file_open(const char* name);
// Opens an existing file for reading alone; failure is fault 0 at 0.
int file_open_for_reading(const char* name);

// Closes fd; failure is fault 2 at position 0, naming name when given.
void file_close(int fd, const char* name = nullptr);

// Brings the data of every file of fds to the disk (fdatasync), all at
// once, so that the disk flushes them together rather than one after the
// other. -1 when all are synced, else the first fd that failed, with errno
// set. With one_thread_only() they are synced one after the other.
int file_sync_all(const std::vector<int>& fds);

// Whether the environment asks the programs to work on one thread
// (HORALIS_ONE_THREAD=1): the order of their file calls is then the same on
// every run, which a test that fails the Nth call needs.
bool one_thread_only();
