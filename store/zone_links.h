// Zone links: the places whose clocks follow a zone of the time zone
// database ("Europe/Zurich") rather than their stored rules. The links live
// in a small file of their own beside HL.DAT, keyed by record position;
// each link also holds the name key of its place, so that a link whose
// record no longer carries that name (a slot reused, a place renamed by
// another program) is never followed, only dropped. A database without the
// file has no links. The file is always replaced whole and atomically.
// This module knows record positions, name fields and the directory, and
// nothing of the index files or of what a zone means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Link file, little-endian, a header and then fixed-size links in
// ascending record position, each position at most once:
//   OFFSET  SIZE  FIELD
//        0     8  magic        "HLZLINKS"
//        8     2  version      1
//       10     2  link_size    128
//       12     4  count        number of links
//       16   128  link 0 ...
// Link:
//        0     4  record_position  a multiple of 91, at least 0
//        4    40  name_key         the place's 40-character name with "a"
//                                  to "z" upper-cased, as the name index
//                                  keys it (no terminator)
//       44    84  zone             the zone name: 1 to 83 characters from
//                                  "!" to "~", the rest of the field NUL
constexpr const char* kZoneLinkFileName = "HLZONES.LNK";
constexpr int kZoneLinkHeaderSize = 16;
constexpr int kZoneLinkSize = 128;
constexpr int kZoneLinkNameKey = 4;
constexpr int kZoneLinkZone = 44;
constexpr int kZoneLinkZoneSize = kZoneLinkSize - kZoneLinkZone;  // 84
constexpr int kNameKeyLength = 40;
static_assert(kZoneLinkNameKey + kNameKeyLength == kZoneLinkZone);

struct ZoneLink {
  int32_t record_position = 0;
  std::string name_key;  // kNameKeyLength bytes
  std::string zone;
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
  // nullptr when it has no link. A link that holds another name is dropped.
  const std::string* zone_of(int32_t position, std::string_view name_field);

  // Links the place at position to zone, replacing any link it had; false
  // (nothing changed) for a position off the record grid or a zone name
  // the file cannot hold.
  bool link(int32_t position, std::string_view name_field, const std::string& zone);

  // Drops the link of position; false when there was none.
  bool unlink(int32_t position);

  // The links in ascending record position.
  const std::vector<ZoneLink>& links() const { return links_; }

  // Whether the set differs from the file it was loaded from.
  bool changed() const { return changed_; }

 private:
  std::vector<ZoneLink>::iterator first_at_or_after(int32_t position);

  std::vector<ZoneLink> links_;
  bool changed_ = false;
};
