// Place records in HL.DAT and the two index entries that belong to each.
//
// HL.DAT is a plain sequence of 91-byte records, no header; a record is found
// by its position (byte offset, a multiple of 91). The name index maps the
// upper-cased name (all 40 characters) to the position and refuses
// duplicates; the sound index maps the stored sound key and takes duplicates.
// Failures on HL.DAT end the program through report_fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "index/index_format.h"
#include "store/database.h"

// Record layout (each field space-padded, with a NUL at a fixed place):
//   OFFSET  SIZE  FIELD
//        0    41  name           40 characters and NUL
//       41    11  short_name     10 characters and NUL
//       52    11  sound_key      10 characters and NUL
//       63     8  gmt_adjust      7 characters and NUL
//       71     2  dst_applies    "Y" or "N" and NUL
//       73     8  dst_start       7 characters and NUL
//       81     8  dst_end         7 characters and NUL
//       89     2  master_screen  "A"-"Z" or "0"-"9" and NUL
// All single bytes, so the record is read and written as its 91 bytes.
struct PlaceRecord {
  char name[41];
  char short_name[11];
  char sound_key[11];
  char gmt_adjust[8];
  char dst_applies[2];
  char dst_start[8];
  char dst_end[8];
  char master_screen[2];
};
static_assert(sizeof(PlaceRecord) == kPlaceRecordSize);
static_assert(offsetof(PlaceRecord, short_name) == 41 && offsetof(PlaceRecord, sound_key) == 52 &&
              offsetof(PlaceRecord, gmt_adjust) == 63 && offsetof(PlaceRecord, dst_applies) == 71 &&
              offsetof(PlaceRecord, dst_start) == 73 && offsetof(PlaceRecord, dst_end) == 81 &&
              offsetof(PlaceRecord, master_screen) == 89);

// Widths of the text fields (characters before the NUL).
constexpr int kPlaceNameWidth = 40;
constexpr int kShortNameWidth = 10;

// The completions a place receives when it is saved or loaded: a blank
// short name becomes the first 10 characters of the name, and the sound
// key is made from all 40 of the name.
void place_default_short_name(PlaceRecord& record);
void place_make_sound_key(PlaceRecord& record);

// A short name that can be read, for the places a loader or a city adds
// (name: code page 437 text, without padding). A name of at most 10
// characters is its own short name. A longer one loses spaces and
// punctuation first ("LosAngeles"), then vowels from its end, never its
// first letter ("Indianapls", "Kaliningrd"), then letters from its end,
// until it fits. A short name that taken holds (those of the other places
// of the same screen) ends in a number instead ("Springfld2"), the lowest
// that makes it free.
std::string place_readable_short_name(std::string_view name, const std::set<std::string>& taken);

// Section numbers of the report lines of this module.
constexpr int kSectionTell = 300;
constexpr int kSectionWrite = 320;
constexpr int kSectionFindRead = 401;

// The two index keys of a record, built here alone from the record layout.
// horalis reads a field up to its terminator and never past its width, so a
// well-formed record gives the 40-character name and the 10-character sound
// key. horafix rebuilds from records that may be damaged: it reads up to the
// first NUL but no further than the field's whole array, so a field whose
// terminator was overwritten gives one character more (the byte in the
// terminator's place), and it upper-cases the sound key too. Both forms give
// the same key for every well-formed record.
enum class KeyForm {
  stored,   // horalis: the field up to its terminator, at most its width
  rebuilt,  // horafix: up to the first NUL within the field's array, upper-cased
};

// The entry of record in the index of role: its key, data_position position
// and no child.
IndexEntry place_key(const PlaceRecord& record, IndexRole role, int32_t position,
                     KeyForm form = KeyForm::stored);

// Upper-cases "a" to "z" in place; every other byte stays.
void key_upper(char* key);

// Writes the record at the data file's current position. With new_entries 1
// the name and sound entries are added for that position; a name already in
// the name index refuses the record: result 1, nothing written. Result 0
// stored. A short write cuts HL.DAT back to its old length before the report.
int place_store(PlaceDatabase& db, PlaceRecord& record, int new_entries);

// Finds the first record whose name (by_name 1) or sound key (by_name 0) is
// at or after the record's own, reads it into record and gives its position.
// Result 1 found, 0 nothing at or after the key (record unchanged).
int place_find(PlaceDatabase& db, PlaceRecord& record, int32_t& position_out, int by_name);

// A position taken from an index must be that of a complete record of
// HL.DAT: at least 0, on the record grid and before the end. Any other is
// damage in the index, a read fault with the position as its number.
void place_position_check(const PlaceDatabase& db, int32_t position);

// Reads the record at position (checked first, as above); the caller names
// the report of each step.
void place_read_at(PlaceDatabase& db, PlaceRecord& record, int32_t position,
                   const char* read_text, int read_section);

// Listing in name order: place_list_first, then place_list_next until it
// gives -2; each call reads the next record and gives its position. A
// record met twice in one listing is damage in the name index: a file
// fault. A reader reads in batches (ReadBatch); a listing that spans
// several goes on after the last name it gave when another program
// changed the indexes in between.
void place_list_first(PlaceDatabase& db);
// The listing under way goes on after the name key (empty: from the first
// place) rather than where it stands: a page shown again.
void place_list_after(PlaceDatabase& db, const std::string& key);
int place_list_next(PlaceDatabase& db, PlaceRecord& record, int32_t& position_out,
                    const char* read_text, int read_section);
