// The open database: HL.DAT and its two index files in one directory, with
// the node buffer both indexes share. Programs, tools and tests open a
// database only through the calls below; the three file names are found
// without regard to letter case (database_path.h).
//
// Opening takes the data file, then the name and the sound index; closing
// takes HL.DAT, then each open index with its header and dirty nodes. A data
// file that cannot be opened gives back a database that is not open, with
// the reason, and the caller decides; a failure on an index file ends the
// program with a file fault. Such an end goes through std::exit, which
// leaves a database in an automatic variable unclosed, as a fault must (its
// index headers wait for a rebuild): programs keep theirs out of static
// storage.
#pragma once

#include <memory>
#include <string>

#include "store/index_format.h"
#include "store/node_buffer.h"

// Why a database is not open.
enum class OpenFault {
  none,       // open, or closed after use
  data_file,  // HL.DAT could not be opened; error_number() tells why
};

// The two indexes of a database.
enum class IndexRole {
  names,   // HL.IDX: upper-cased names, duplicates refused
  sounds,  // HLSZ.IDX: sound keys, duplicates allowed
};

class PlaceDatabase {
 public:
  PlaceDatabase() = default;  // not open
  PlaceDatabase(PlaceDatabase&& other) noexcept;
  PlaceDatabase& operator=(PlaceDatabase&& other) noexcept;
  PlaceDatabase(const PlaceDatabase&) = delete;
  PlaceDatabase& operator=(const PlaceDatabase&) = delete;
  ~PlaceDatabase() { close(); }

  bool is_open() const { return data_fd_ >= 0; }
  bool is_new() const { return new_; }  // the data file was made by this open
  const std::string& directory() const { return directory_; }
  OpenFault fault() const { return fault_; }
  int error_number() const { return error_number_; }

  int data_fd() const { return data_fd_; }
  IndexFile& names() { return names_; }
  IndexFile& sounds() { return sounds_; }
  IndexFile& index(IndexRole role) { return role == IndexRole::names ? names_ : sounds_; }

  // Closes HL.DAT and every open index. Nothing happens when not open.
  void close();

  // The second step after open_data_file: both index files opened, or made
  // new and empty when the data file is new.
  void open_indexes();

  // Brings both index files to the disk (headers and changed nodes) and
  // opens them again; HL.DAT stays open.
  void checkpoint();

  // The rebuild's steps, for a database from open_database_for_rebuild:
  // create_index makes the index file of role anew (an old one of any
  // spelling is truncated), close_index writes and closes it.
  IndexFile& create_index(IndexRole role);
  void close_index(IndexRole role);

 private:
  friend PlaceDatabase open_data_file(const std::string& directory, bool may_create);
  friend PlaceDatabase create_database(const std::string& directory);
  friend PlaceDatabase open_database_for_rebuild(const std::string& directory);

  // A database whose data file is open as data_fd; no index is open yet.
  PlaceDatabase(const std::string& directory, int data_fd);
  // A database that is not open because HL.DAT could not be opened.
  static PlaceDatabase refused(int error_number);
  void open_index(IndexRole role);

  std::string directory_;               // ends in "/", or empty for the current one
  std::unique_ptr<NodeBuffer> nodes_;   // on the heap: the indexes point at it
  int data_fd_ = -1;
  IndexFile names_;
  IndexFile sounds_;
  bool names_open_ = false;
  bool sounds_open_ = false;
  bool new_ = false;
  OpenFault fault_ = OpenFault::none;
  int error_number_ = 0;
};

// Whether directory holds a data file (of any spelling; a link counts as
// what it leads to).
bool database_exists(const std::string& directory);

// horalis's way in: HL.DAT for reading and writing and both index files as
// they are (missing or damaged ones end the program with a file fault, and
// nothing on disk changes). directory ends in "/" or is empty.
PlaceDatabase open_database(const std::string& directory);

// The first step of opening, for a caller that checks HL.DAT before its
// indexes are opened with open_indexes (a tool that appends places): HL.DAT
// alone, for reading and writing. With may_create, a directory without one
// gets a new, empty data file, made only if none has appeared meanwhile,
// and the database is_new(). Not open when HL.DAT can be neither opened nor
// made; error_number() tells why.
PlaceDatabase open_data_file(const std::string& directory, bool may_create);

// The same as open_database, for a data file the caller has seen exists: one that cannot be
// opened ends the program with "Unable to open data file", section 501.
PlaceDatabase open_existing_database(const std::string& directory);

// A new database where there is no data file: HL.DAT created for reading and
// writing, and both index files created new and empty, so that old index
// files of any spelling are emptied. A data file that cannot be created ends
// the program with "Unable to open data file", section 500.
PlaceDatabase create_database(const std::string& directory);

// horafix's way in: HL.DAT read-only, no index open yet; the rebuild makes
// each index anew with create_index. Also the way for a reader of HL.DAT
// alone. Not open when HL.DAT cannot be opened.
PlaceDatabase open_database_for_rebuild(const std::string& directory);

// Section numbers of the report lines of this module.
constexpr int kSectionCreateData = 500;
constexpr int kSectionOpenData = 501;
