// The places of one Master Clock screen and the time each shows. A screen
// holds up to 57 places of one screen character (A-Z, 0-9) in name order,
// read through the name index. A place shows GMT plus its offset: for a
// place linked to a zone (the zone links beside HL.DAT) the offset and the
// daylight colour come from the zone, exact at every instant; for any other
// place from its record's GMT adjust and daylight-saving rules. Instants
// are seconds since 1970-01-01 00:00:00 GMT. Nothing is drawn here: the
// Master Clock draws the table, and tests ask it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "store/place_record.h"
#include "store/zone_links.h"
#include "time/calendar.h"
#include "time/zone_time.h"

inline constexpr int kClockSlots = 57;  // 3 columns of 19

// One place of the screen.
struct ClockSlot {
  int32_t offset = 0;           // seconds added to GMT, as last evaluated
  int32_t standard_offset = 0;  // the record's GMT adjust in seconds
  int16_t in_dst = 0;           // 1: the daylight colour, as last evaluated
  char short_name[11] = {};
  char dst_start[8] = {};
  char dst_end[8] = {};
  char dst_applies = 'N';
  const TimeZone* zone = nullptr;  // the linked zone; nullptr: the record's rules
  char country[3] = {};            // ISO 3166 code ("OM"), empty when unknown
};

// The zones that the places of one database follow: its zone links, read
// again for each screen build, and each zone loaded once and kept.
class ClockZones {
 public:
  // Reads the link file of the database in directory. A file that cannot
  // be read or is damaged leaves no place linked; link_error() then says
  // why. The zones not found are forgotten.
  void load_links(const std::string& directory);

  // The zone of the place at position with this 40-character name field;
  // nullptr when it has no link, when its link holds another name (the
  // link is dropped) or when the zone is not in the system's time zone
  // database (it is then one of missing_zones()).
  const TimeZone* zone_of(int32_t position, std::string_view name_field);

  // Writes the links back when zone_of dropped one; false with error when
  // that fails (the file stays as it was).
  bool save_dropped_links(const std::string& directory, std::string& error);

  // The country of a place: its city's, where it was taken from the
  // world's cities (the zone links keep it), else that of the zone it
  // follows, as zone.tab gives it; empty for a place of its own rules
  // (typed by hand, no link).
  std::string_view country_of(int32_t position, std::string_view name_field, const TimeZone* zone);

  const std::string& link_error() const { return link_error_; }
  const std::set<std::string>& missing_zones() const { return missing_; }

 private:
  ZoneLinks links_;
  std::string link_error_;
  std::map<std::string, std::optional<TimeZone>> zones_;
  std::set<std::string> missing_;
};

struct ClockTable {
  char screen = 'A';
  int count = 0;          // places on the screen, at most kClockSlots
  bool overflow = false;  // the screen has more places than fit
  ClockSlot slots[kClockSlots];
};

// Fills table with the places of screen, in name order, each evaluated at
// instant. The walk reads the records of the name index into record (the
// program's record buffer); a record that cannot be read ends the program
// with the report of the step (sections 250 and 251 while filling, 255 and
// 256 while looking for one place more).
void clock_table_build(PlaceDatabase& db, PlaceRecord& record, ClockZones& zones, char screen,
                       std::time_t instant, ClockTable& table);

// Fills slot with a place's record, the zone it follows (nullptr: its
// record's rules) and its country, not yet evaluated.
void clock_slot_fill(ClockSlot& slot, const PlaceRecord& record, const TimeZone* zone,
                     std::string_view country);

// Evaluates slot at instant, as a build at that instant would: its offset
// and daylight state.
void clock_slot_evaluate(ClockSlot& slot, std::time_t instant);

// The offset the slot shows at instant, leaving the slot as it is.
int32_t clock_slot_offset_at(const ClockSlot& slot, std::time_t instant);

// The offsets of one slot at many instants, as clock_slot_offset_at gives
// them, its rules' days worked out once a year (the planner asks each
// place hour by hour).
class SlotOffsets {
 public:
  explicit SlotOffsets(const ClockSlot& slot) : slot_(&slot) {}
  int32_t at(std::time_t instant);

 private:
  const ClockSlot* slot_;
  RuleYear year_;
};

// The slot's time at instant (instant + its offset, broken down as a GMT
// time) in a strftime format, into text; as evaluated last.
void clock_slot_text(const ClockSlot& slot, std::time_t instant, const char* format, char* text,
                     std::size_t size);
