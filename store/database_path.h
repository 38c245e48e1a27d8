// The three database file names and how a directory text leads to them.
//
// Linux names are case-sensitive but the database's are not: "hl.dat" and
// "HL.DAT" are the same file to both programs. New files get the canonical
// upper-case names. Directory texts end in "/" ("./" is the current one).
#pragma once

#include <string>

constexpr const char* kDataFileName = "HL.DAT";
constexpr const char* kNameIndexFileName = "HL.IDX";
constexpr const char* kSoundIndexFileName = "HLSZ.IDX";

// directory + the entry of directory whose name equals canonical_name without
// regard to letter case (the exact name first when both exist), else
// directory + canonical_name.
std::string database_path(const std::string& directory, const char* canonical_name);

// Brings the directory's entries (files made, renamed or removed) to the
// disk: 0, or the errno of the failed open or fsync.
int sync_directory(const std::string& directory);

// The directory text with "/" appended unless it ends in one.
std::string directory_text(const std::string& typed);
