#include "time/clock_table.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "index/file_access.h"
#include "index/index_search.h"
#include "time/calendar.h"
#include "time/rule_text.h"
#include "time/zone_table.h"

namespace {

constexpr int32_t kDstExtraSeconds = 3600;

// Section numbers of the report lines of the screen build.
constexpr int kSectionFillRead = 251;
constexpr int kSectionOverflowRead = 256;

// The records of one screen build. A build reads every record of the
// name index, in name order, which is no order at all in HL.DAT; a seek
// and a read per record would cost more than all the rest of the build.
// So the build looks at the data file through a read-only mapping, and
// through seek and read only when no mapping can be made (an empty file).
// Either way a position that is no complete record's is a read fault (the
// index is damaged), and a record HL.DAT no longer holds whole is reported
// as the read would have reported it.
class RecordSource {
 public:
  explicit RecordSource(PlaceDatabase& db) : db_(db) {
    struct stat status{};
    if (fstat(db.data_fd(), &status) != 0 || status.st_size <= 0) return;
    void* map = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED,
                     db.data_fd(), 0);
    if (map == MAP_FAILED) return;
    map_ = static_cast<const unsigned char*>(map);
    size_ = static_cast<std::size_t>(status.st_size);
  }
  ~RecordSource() {
    if (map_) munmap(const_cast<unsigned char*>(map_), size_);
  }
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;

  void read(PlaceRecord& record, int32_t position, const char* read_text, int read_section) {
    if (!map_) {
      place_read_at(db_, record, position, read_text, read_section);
      return;
    }
    place_position_check(db_, position);  // off the records: a damaged index
    if (static_cast<std::size_t>(position) + kPlaceRecordSize > size_)
      report_fatal(read_text, read_section, 0);
    std::memcpy(&record, map_ + position, kPlaceRecordSize);
  }

 private:
  PlaceDatabase& db_;
  const unsigned char* map_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

void clock_slot_fill(ClockSlot& slot, const PlaceRecord& record, const TimeZone* zone,
                     std::string_view country) {
  std::memcpy(slot.short_name, record.short_name, sizeof slot.short_name);
  std::memcpy(slot.dst_start, record.dst_start, sizeof slot.dst_start);
  std::memcpy(slot.dst_end, record.dst_end, sizeof slot.dst_end);
  slot.short_name[sizeof slot.short_name - 1] = '\0';
  slot.dst_start[sizeof slot.dst_start - 1] = '\0';
  slot.dst_end[sizeof slot.dst_end - 1] = '\0';
  slot.dst_applies = record.dst_applies[0];
  slot.standard_offset = gmt_adjust_seconds(record.gmt_adjust);
  slot.zone = zone;
  const std::size_t length = country.size() == 2 ? 2 : 0;
  for (std::size_t i = 0; i < length; ++i) slot.country[i] = country[i];
  slot.country[length] = '\0';
}

void ClockZones::load_links(const std::string& directory) {
  link_error_.clear();
  missing_.clear();
  if (!links_.load(directory, link_error_) && link_error_.empty())
    link_error_ = "The zone link file cannot be read.";
}

const TimeZone* ClockZones::zone_of(int32_t position, std::string_view name_field) {
  const std::string* name = links_.zone_of(position, name_field);
  if (name == nullptr) return nullptr;
  auto known = zones_.find(*name);
  if (known == zones_.end()) known = zones_.emplace(*name, TimeZone::load(*name)).first;
  if (!known->second) {
    missing_.insert(*name);
    return nullptr;
  }
  return &*known->second;
}

std::string_view ClockZones::country_of(int32_t position, std::string_view name_field, const TimeZone* zone) {
  if (const std::string* country = links_.country_of(position, name_field)) return *country;
  if (zone == nullptr) return {};
  return zone_country(zone->name());
}

bool ClockZones::save_dropped_links(const std::string& directory, std::string& error) {
  // A set that could not be read is never written: it would replace the
  // file with an empty one.
  if (!link_error_.empty() || !links_.changed()) return true;
  return links_.save(directory, error);
}

void clock_table_build(PlaceDatabase& db, PlaceRecord& record, ClockZones& zones, char screen,
                       std::time_t instant, ClockTable& table) {
  table.screen = screen;
  table.count = 0;
  table.overflow = false;
  RecordSource records(db);
  IndexEntry entry;
  index_first(db.names());
  while (table.count < kClockSlots && index_next(entry, db.names()) == 1) {
    records.read(record, entry.data_position, "Read error",
                 kSectionFillRead);
    if (record.master_screen[0] != screen) continue;
    ClockSlot& slot = table.slots[table.count++];
    const std::string_view name(record.name, kPlaceNameWidth);
    const TimeZone* zone = zones.zone_of(entry.data_position, name);
    clock_slot_fill(slot, record, zone, zones.country_of(entry.data_position, name, zone));
    clock_slot_evaluate(slot, instant);
  }

  // One more place of this screen means some did not fit.
  if (table.count == kClockSlots)
    while (index_next(entry, db.names()) == 1) {
      records.read(record, entry.data_position, "Read error",
                   kSectionOverflowRead);
      if (record.master_screen[0] == screen) {
        table.overflow = true;
        break;
      }
    }
}

namespace {

// The offset of a place of its record's rules whose daylight state is
// in_dst: the rules decide on its standard time, and the saving hour
// follows the decision.
int32_t rules_offset(const ClockSlot& slot, int in_dst) {
  const int64_t offset = int64_t{slot.standard_offset} + (in_dst == 1 ? kDstExtraSeconds : 0);
  return static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
}

int rules_in_dst(const ClockSlot& slot, std::time_t instant, RuleYear& year) {
  return in_daylight_saving_in(slot.dst_start, slot.dst_end, slot.dst_applies,
                               slot.standard_offset, instant, year);
}

}  // namespace

void clock_slot_evaluate(ClockSlot& slot, std::time_t instant) {
  if (slot.zone != nullptr) {
    const ZoneMoment moment = slot.zone->at(instant);
    slot.offset = moment.offset_seconds;
    slot.in_dst = moment.daylight ? 1 : 0;
    return;
  }
  RuleYear year;
  slot.in_dst = static_cast<int16_t>(rules_in_dst(slot, instant, year));
  slot.offset = rules_offset(slot, slot.in_dst);
}

int32_t clock_slot_offset_at(const ClockSlot& slot, std::time_t instant) {
  return SlotOffsets(slot).at(instant);
}

int32_t SlotOffsets::at(std::time_t instant) {
  if (slot_->zone != nullptr) return slot_->zone->offset_at(instant);
  return rules_offset(*slot_, rules_in_dst(*slot_, instant, year_));
}

void clock_slot_text(const ClockSlot& slot, std::time_t instant, const char* format, char* text,
                     std::size_t size) {
  const std::time_t shown = instant + slot.offset;
  std::tm fields{};
  gmtime_r(&shown, &fields);
  if (std::strftime(text, size, format, &fields) == 0 && size > 0) text[0] = '\0';
}
