// Small databases for tests: made through the store itself, with each place
// completed as the add screen completes it (GMT "0" when blank, short name
// from the name, sound key), and a check that every record of HL.DAT (but a
// deleted one) has exactly one entry in each index, carrying its position.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "store/place_record.h"

namespace e2e {

struct Place {
  std::string name;
  std::string short_name;      // blank: the first 10 characters of the name
  std::string gmt = "";        // blank: "0"
  char dst_applies = 'N';
  std::string dst_start, dst_end;
  char screen = 'A';
};

// The record a place becomes.
PlaceRecord make_record(const Place& place);

// Creates HL.DAT, HL.IDX and HLSZ.IDX in directory with these places, in
// this order in the data file.
void make_database(const std::string& directory, const std::vector<Place>& places);

// Links places of the database in directory to zones ("Europe/Zurich"),
// each place given by its name as typed, in the database's zone link file.
struct ZoneLinkOf {
  std::string name;
  std::string zone;     // empty: none
  std::string country;  // empty: none
};
void link_places(const std::string& directory, const std::vector<ZoneLinkOf>& links);

// Runs horaload --zones on directory: every zone of the system's
// zone1970.tab as a place linked to its zone. Empty when it succeeded, else
// what it said.
std::string load_every_zone(const std::string& directory);

// A place of a Master Clock screen as HL.DAT and the zone link file hold
// it, read without the program's own code for screens.
struct ScreenPlace {
  std::string name_key;    // the name index's key
  std::string short_name;  // 10 characters
  std::string zone;        // empty when not linked
};

// The places of each screen of the database in directory, in name order.
std::map<char, std::vector<ScreenPlace>> places_by_screen(const std::string& directory);

// The records of directory/HL.DAT in file order.
std::vector<PlaceRecord> read_records(const std::string& directory);

// An empty text when both indexes of the database in directory hold every
// record exactly once with its position and nothing else (a deleted
// record: not at all), keyed in form
// (as horalis stores keys, or as a rebuild makes them from records whose
// terminators are damaged); else what is wrong.
std::string check_indexes(const std::string& directory, KeyForm form = KeyForm::stored);

// A process of its own that holds the database in directory open (and so
// its lock) from construction until destruction, as a running program
// would. pid() is the process that holds it.
class HeldDatabase {
 public:
  explicit HeldDatabase(const std::string& directory);
  ~HeldDatabase();
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;
  pid_t pid() const { return pid_; }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
};

// The state line of the lock file of the database in directory ("closed\n",
// "open 1234 horalis\n"), without the bytes after it (database_lock.h).
std::string lock_state_line(const std::string& directory);

// A field of a record as a string, padding included.
inline std::string field(const char* text) { return std::string(text); }

}  // namespace e2e
