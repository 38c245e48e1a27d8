// The small files beside HL.DAT (settings and the like): each is read
// whole, and replaced whole and atomically, never written in place. A file
// that is missing reads as absent, not as a fault. Bytes only: what a file
// means belongs to the module that owns it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SideFileRead { read, absent, failed };
enum class SideFileWrite {
  replaced,
  failed,      // the old file as it was
  not_synced,  // the new file in place, but its directory could not be synced
};

// Which file: its name (matched without regard to case, as the database's
// files are), and what the user calls it in messages ("the zone link file").
struct SideFile {
  const char* canonical_name;
  const char* what;
};

// Reads the file of the database in directory into bytes. failed, with
// error naming the file and what is wrong, when it cannot be opened or read
// or is not a regular file (a FIFO in its place is refused rather than
// waited on).
SideFileRead side_file_read(const std::string& directory, const SideFile& file,
                            std::vector<uint8_t>& bytes, std::string& error);

// Replaces the file with bytes: a temporary file in the same directory with
// the permissions of the file it replaces (else those of HL.DAT), synced,
// renamed over the old one, and the directory synced. Unless replaced,
// error says what went wrong and errno is the failed call's. Without sync the two syncs are
// left out: a process stopped at any moment still leaves the old file or
// the new one, but a power cut may lose the change. exact_name, when
// given, is written instead (made whole under that name).
SideFileWrite side_file_replace(const std::string& directory, const SideFile& file,
                                const std::vector<uint8_t>& bytes, std::string& error,
                                bool sync = true, const char* exact_name = nullptr);
