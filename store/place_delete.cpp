#include "store/place_delete.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "index/file_access.h"
#include "index/index_update.h"
#include "store/sound_key.h"
#include "store/record_reader.h"
#include "store/text_util.h"
#include "store/zone_links.h"

namespace {

constexpr int kSectionDeleteWrite = 340;
constexpr int kSectionSlotRead = 341;
constexpr int kSectionAddSeek = 342;
constexpr int kSectionEachRead = 343;

// Drops the zone links and countries of the slots given, when there are
// any: they name a place the slot no longer holds. A link file that
// cannot be read or written stays as it was.
void drop_links_of(const std::string& directory, const std::vector<int32_t>& slots) {
  ZoneLinks links;
  std::string error;
  if (!links.load(directory, error) || links.links().empty()) return;
  for (int32_t slot : slots) links.forget(slot);
  if (links.changed()) links.save(directory, error);
}

}  // namespace

bool place_is_deleted(const PlaceRecord& record) { return record.name[0] == kDeletedMark; }

void place_mark_deleted(PlaceRecord& record, int32_t position) {
  const std::string name = kDeletedMark + std::to_string(position);
  set_padded(record.name, kPlaceNameWidth, name.c_str());
  set_padded(record.sound_key, kSoundKeyLength, "");
  make_sound_key(record.name, record.sound_key, kSoundKeyLength);
}

void place_delete(PlaceDatabase& db, const PlaceRecord& record, int32_t position) {
  place_position_check(db, position);
  PlaceRecord deleted = record;
  place_mark_deleted(deleted, position);
  // One step: the record as it was, and the link file before its link
  // goes, are kept in the journal, so that a stop anywhere before the
  // commit puts the place back whole.
  db.journal_records({position});
  if (!write_whole_at(db.data_fd(), &deleted, kPlaceRecordSize, position))
    report_fatal("Write error", kSectionDeleteWrite, errno);
  db.note_record_written(position + int64_t{kPlaceRecordSize});
  ZoneLinks links;
  std::string error;
  if (links.load(db.directory(), error) && links.unlink(position)) {
    db.journal_links();
    links.save(db.directory(), error);
  }

  IndexEntry name = place_key(record, IndexRole::names, position);
  index_delete(name, db.names());
  IndexEntry sound = place_key(record, IndexRole::sounds, position);
  index_delete(sound, db.sounds());
  db.commit();

  std::vector<int32_t>& slots = db.free_slots();
  const auto at = std::lower_bound(slots.begin(), slots.end(), position);
  if (at == slots.end() || *at != position) slots.insert(at, position);
}

std::vector<int32_t>& PlaceDatabase::deleted_slots() {
  if (free_slots_known_) return free_slots_;
  free_slots_.clear();
  const int64_t records = data_length_ / kPlaceRecordSize;
  RecordReader reader(data_fd_, records);
  PlaceRecord record;
  for (int32_t position; reader.next(record, position);)
    if (place_is_deleted(record)) free_slots_.push_back(position);
  if (reader.failed()) report_fatal("Read error", kSectionSlotRead, reader.error_number());
  free_slots_known_ = true;
  return free_slots_;
}

std::vector<int32_t>& PlaceDatabase::free_slots() {
  deleted_slots();
  // A link left at a deleted slot (by a program of before the journal)
  // names a place the slot no longer holds.
  if (!std::exchange(deleted_links_dropped_, true) && !free_slots_.empty())
    drop_links_of(directory_, free_slots_);
  return free_slots_;
}

int32_t place_add_position(PlaceDatabase& db) {
  const std::vector<int32_t>& slots = db.free_slots();
  const int64_t position = slots.empty() ? db.data_length() : slots.front();
  if (lseek(db.data_fd(), static_cast<off_t>(position), SEEK_SET) == -1)
    report_fatal("Seek error", kSectionAddSeek, errno);
  return static_cast<int32_t>(position);
}

std::vector<int32_t> place_add_positions(PlaceDatabase& db, std::size_t count) {
  const std::vector<int32_t>& slots = db.free_slots();
  std::vector<int32_t> positions(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(std::min(count, slots.size())));
  for (int64_t end = db.data_length(); positions.size() < count; end += kPlaceRecordSize)
    positions.push_back(static_cast<int32_t>(end));
  return positions;
}

void place_each(PlaceDatabase& db, const std::function<void(const PlaceRecord& record, int32_t position)>& visit) {
  RecordReader reader(db.data_fd(), db.data_length() / kPlaceRecordSize);
  PlaceRecord record;
  for (int32_t position; reader.next(record, position);)
    if (!place_is_deleted(record)) visit(record, position);
  if (reader.failed()) report_fatal("Read error", kSectionEachRead, reader.error_number());
}
