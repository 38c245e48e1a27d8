// Zone links: the places whose clocks follow a zone of the time zone
// database ("Europe/Zurich") rather than their stored rules, and the
// country (an ISO 3166 code, "CH") of the places taken from the world's
// cities. Both live in a small file of their own beside HL.DAT, keyed by
// record position; each entry also holds the name key of its place, so
// that an entry whose record no longer carries that name (a slot reused, a
// place renamed by another program) is never followed, only dropped. A
// place may have a zone, a country or both; a place whose link is dropped
// keeps its country. A database without the file has neither. The file is
// always replaced whole and atomically (side_file.h). This module knows
// record positions, name fields and the directory, and nothing of the
// index files or of what a zone or a country means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/side_file.h"

// Link file, little-endian, a header and then fixed-size entries in
// ascending record position, each position at most once:
//   OFFSET  SIZE  FIELD
//        0     8  magic        "HLZLINKS"
//        8     2  version      1, or 2 when an entry holds a country
//       10     2  link_size    128
//       12     4  count        number of entries
//       16   128  entry 0 ...
// Entry, version 1 (a zone, no country):
//        0     4  record_position  a multiple of 91, at least 0
//        4    40  name_key         the place's 40-character name with "a"
//                                  to "z" upper-cased, as the name index
//                                  keys it (no terminator)
//       44    84  zone             the zone name: 1 to 83 characters from
//                                  "!" to "~", the rest of the field NUL
// Entry, version 2 (a zone, a country or both):
//        0     4  record_position  as in version 1
//        4    40  name_key         as in version 1
//       44    80  zone             0 to 79 characters from "!" to "~", the
//                                  rest NUL; empty only with a country
//      124     2  country          two letters "A" to "Z", or two NULs
//      126     2  reserved         NUL
// A set without countries is written as version 1, so that a database
// that never took a city keeps the file older programs read.
constexpr const char* kZoneLinkFileName = "HLZONES.LNK";
inline constexpr SideFile kZoneLinkFile{kZoneLinkFileName, "the zone link file"};
constexpr int kZoneLinkHeaderSize = 16;
constexpr int kZoneLinkSize = 128;
constexpr int kZoneLinkNameKey = 4;
constexpr int kZoneLinkZone = 44;
constexpr int kZoneLinkZoneSize = kZoneLinkSize - kZoneLinkZone;  // 84
constexpr int kZoneLinkCountry = 124;
constexpr int kZoneLinkZoneSizeWithCountry = kZoneLinkCountry - kZoneLinkZone;  // 80
constexpr int kCountryCodeLength = 2;
constexpr int kNameKeyLength = 40;
static_assert(kZoneLinkNameKey + kNameKeyLength == kZoneLinkZone);
static_assert(kZoneLinkCountry + kCountryCodeLength + 2 == kZoneLinkSize);

struct ZoneLink {
  int32_t record_position = 0;
  std::string name_key;  // kNameKeyLength bytes
  std::string zone;      // empty: the place keeps its stored rules
  std::string country;   // "CH", or empty
};

// The name key of a record's 40-byte name field: "a" to "z" upper-cased.
std::string zone_link_name_key(std::string_view name_field);

class ZoneLinks {
 public:
  // Reads the link file of the database in directory; without the file the
  // set is empty. A file that cannot be read or is damaged leaves the set
  // empty, and the result is false with error saying which file and what is
  // wrong.
  bool load(const std::string& directory, std::string& error);

  // Replaces the link file with the set: a temporary file in the same
  // directory, synced, renamed over the old one, and the directory synced.
  // On failure the old file stays as it was; error says why. Without sync
  // the two syncs are left out: a process stopped at any moment still
  // leaves the old file or the new one, but a power cut may lose the change
  // (for saves that a synced one follows soon). file_name, when given,
  // is written instead of the link file (made whole under that name).
  bool save(const std::string& directory, std::string& error, bool sync = true,
            const char* file_name = nullptr);

  // The zone of the place at position with this 40-byte name field, or
  // nullptr when it has no link. An entry that holds another name is
  // dropped.
  const std::string* zone_of(int32_t position, std::string_view name_field);

  // The country code of the place at position with this name field ("CH"),
  // or nullptr when none is known; an entry that holds another name is
  // dropped, as for zone_of.
  const std::string* country_of(int32_t position, std::string_view name_field);

  // Links the place at position to zone, replacing any link it had and
  // keeping the country its entry holds (a renamed place keeps both); false
  // (nothing changed) for a position off the record grid or a zone name
  // the file cannot hold.
  bool link(int32_t position, std::string_view name_field, const std::string& zone);

  // Gives the place at position its country (two letters "A" to "Z"),
  // keeping the zone its entry holds; false (nothing changed) for a
  // position off the record grid or another text.
  bool set_country(int32_t position, std::string_view name_field, const std::string& country);

  // Drops the zone of position; its country stays. False when it had no
  // zone.
  bool unlink(int32_t position);

  // Drops all the file holds for position (its place was deleted, or the
  // slot holds none); false when there was nothing.
  bool forget(int32_t position);

  // Gives the place at to, named new_name in target (which may be this set),
  // all that the entry of from holds for old_name: its zone and country.
  // From this set the entry of from goes. False when it held nothing.
  bool carry(int32_t from, std::string_view old_name, ZoneLinks& target, int32_t to,
             std::string_view new_name);

  // The entries in ascending record position; an entry's zone is empty
  // when it holds only a country.
  const std::vector<ZoneLink>& links() const { return links_; }

  // Whether the set differs from the file it was loaded from.
  bool changed() const { return changed_; }

 private:
  std::vector<ZoneLink>::iterator first_at_or_after(int32_t position);
  // The entry of position for a place of name_field: found, else made
  // (with no zone and no country) at its place in the order.
  ZoneLink& entry_for(int32_t position, std::string_view name_field);
  // The entry of position when it holds name_field; one holding another
  // name is dropped.
  const ZoneLink* matching(int32_t position, std::string_view name_field);

  std::vector<ZoneLink> links_;
  bool changed_ = false;
};
