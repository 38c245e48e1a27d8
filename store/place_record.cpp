#include "store/place_record.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "index/file_access.h"
#include "index/index_search.h"
#include "index/index_update.h"
#include "store/sound_key.h"
#include "store/text_util.h"

namespace {

// Writes the 91 bytes at position, the data file's offset (-1 when it could
// not be told), and leaves the offset after them. A record that is there
// already is kept in the journal first, so that a write cut short or a stop
// puts it back whole at the next opening. A write cut short is carried on;
// one that fails takes the file back to the length it had, so that no
// partial record stays behind, then ends the program with the errno of the
// call that failed. The length is the one the database tracks: no call asks
// the file for it.
void write_record(PlaceDatabase& db, const PlaceRecord& record, off_t position) {
  const int fd = db.data_fd();
  const int64_t length_before = db.data_length();
  if (position < 0) position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) report_fatal("Write error", kSectionWrite, errno);
  db.journal_records({static_cast<int32_t>(position)});
  if (write_whole_at(fd, &record, kPlaceRecordSize, position)) {
    lseek(fd, position + kPlaceRecordSize, SEEK_SET);
    db.note_record_written(position + kPlaceRecordSize);
    return;
  }
  const int error_number = errno;
  if (position >= length_before) {
    const int cut = ftruncate(fd, length_before);
    static_cast<void>(cut);  // the report names the write, whatever the cut did
  }
  report_fatal("Write error", kSectionWrite, error_number);
}

// Where a key's field lies in the record, and whether it is upper-cased
// when horalis stores it.
struct KeyField {
  std::size_t offset;
  std::size_t array_size;  // the field's characters and its terminator
  bool upper_when_stored;
};

constexpr KeyField kNameField = {offsetof(PlaceRecord, name), sizeof PlaceRecord::name, true};
constexpr KeyField kSoundField = {offsetof(PlaceRecord, sound_key), sizeof PlaceRecord::sound_key,
                                  false};
static_assert(kNameField.array_size - 1 == 40 && kSoundField.array_size - 1 == 10);
static_assert(kNameField.array_size <= kMaxKeyLength && kSoundField.array_size <= kMaxKeyLength);

}  // namespace

void place_default_short_name(PlaceRecord& record) {
  if (is_nonblank(record.short_name, kShortNameWidth) != 0) return;
  std::memcpy(record.short_name, record.name, kShortNameWidth);
  record.short_name[kShortNameWidth] = '\0';
}

namespace {

bool is_letter_or_digit(char c) {
  return (c >= '0' && c <= '9') || *name_letters(static_cast<unsigned char>(c)) != '\0';
}

bool is_vowel(char c) {
  const char* letters = name_letters(static_cast<unsigned char>(c));
  return letters[0] != '\0' && letters[1] == '\0' && std::strchr("AEIOU", letters[0]) != nullptr;
}

// Removes characters of text for which drop is true, from its end and never
// its first, until text fits a short name.
template <typename Drop>
void drop_from_end(std::string& text, Drop drop) {
  for (std::size_t at = text.size(); at > 1 && text.size() > kShortNameWidth;) {
    --at;
    if (drop(text[at])) text.erase(at, 1);
  }
}

}  // namespace

std::string place_readable_short_name(std::string_view name, const std::set<std::string>& taken) {
  std::string text(name);
  drop_from_end(text, [](char c) { return !is_letter_or_digit(c); });
  drop_from_end(text, is_vowel);
  if (text.size() > kShortNameWidth) text.resize(kShortNameWidth);
  const std::string base = text;
  for (int n = 2; taken.count(text) != 0; ++n) {
    const std::string number = std::to_string(n);
    text = base.substr(0, kShortNameWidth - number.size()) + number;
  }
  return text;
}

void place_make_sound_key(PlaceRecord& record) {
  make_sound_key(record.name, record.sound_key, kSoundKeyLength);
  record.sound_key[kSoundKeyLength] = '\0';
}

IndexEntry place_key(const PlaceRecord& record, IndexRole role, int32_t position, KeyForm form) {
  const KeyField& field = role == IndexRole::names ? kNameField : kSoundField;
  const char* text = reinterpret_cast<const char*>(&record) + field.offset;
  const std::size_t limit = form == KeyForm::stored ? field.array_size - 1 : field.array_size;
  const std::size_t length = strnlen(text, limit);
  IndexEntry entry;
  std::memcpy(entry.key, text, length);
  entry.key[length] = '\0';
  if (form == KeyForm::rebuilt || field.upper_when_stored) key_upper(entry.key);
  entry.child = kNoPosition;
  entry.data_position = position;
  return entry;
}

void key_upper(char* key) {
  for (char* p = key; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

int place_store(PlaceDatabase& db, PlaceRecord& record, int new_entries) {
  if (new_entries != 1) {
    write_record(db, record, lseek(db.data_fd(), 0, SEEK_CUR));
    return 0;
  }
  const off_t position = lseek(db.data_fd(), 0, SEEK_CUR);
  if (position == -1) report_fatal("Tell error", kSectionTell, errno);
  // A new record goes on the record grid, never after a partial one.
  if (position % kPlaceRecordSize != 0 || position > db.data_length())
    report_fatal("Tell error", kSectionTell, EINVAL);
  IndexEntry name = place_key(record, IndexRole::names, static_cast<int32_t>(position));
  // The duplicate test is the one index_insert makes, and leaves the name
  // index where a refused insertion would; the entries go in only once the
  // record is safely on disk.
  if (index_locate(name, db.names(), 0) == 1 && !db.names().allow_duplicates) return 1;
  write_record(db, record, position);
  index_insert_located(name, db.names());
  IndexEntry sound = place_key(record, IndexRole::sounds, static_cast<int32_t>(position));
  index_insert(sound, db.sounds());
  return 0;
}

void place_position_check(const PlaceDatabase& db, int32_t position) {
  if (position < 0 || position % kPlaceRecordSize != 0 ||
      static_cast<int64_t>(position) + kPlaceRecordSize > db.data_length()) {
    errno = EINVAL;
    report_file_fault(kFaultRead, position);
  }
}

void place_read_at(PlaceDatabase& db, PlaceRecord& record, int32_t position,
                   const char* read_text, int read_section) {
  place_position_check(db, position);
  // One call, and the file's position stays where it was: every writer
  // positions the file itself before it stores a record.
  if (pread(db.data_fd(), &record, kPlaceRecordSize, position) != kPlaceRecordSize)
    report_fatal(read_text, read_section, errno);
}

int place_find(PlaceDatabase& db, PlaceRecord& record, int32_t& position_out, int by_name) {
  // No reset of either index first: the search sets the position of the
  // one it uses, and every walk of the other starts with a search or
  // index_first of its own.
  const IndexRole role = by_name == 1 ? IndexRole::names : IndexRole::sounds;
  IndexEntry entry = place_key(record, role, 0);
  const int result = index_find_ge(entry, db.index(role));
  if (result == kIndexEnd) return 0;
  position_out = entry.data_position;
  place_read_at(db, record, entry.data_position, "Read error",
                kSectionFindRead);
  return 1;
}

void place_list_first(PlaceDatabase& db) {
  // The index is read by the first place_list_next, in the caller's batch.
  db.listing_start();
  db.listing_again_after("");
}

void place_list_after(PlaceDatabase& db, const std::string& key) { db.listing_again_after(key); }

int place_list_next(PlaceDatabase& db, PlaceRecord& record, int32_t& position_out,
                    const char* read_text, int read_section) {
  IndexEntry entry;
  // Another program changed the indexes since the last place: on from the
  // last name given.
  if (std::string after; db.listing_after(after)) {
    if (after.empty()) {
      index_first(db.names());
    } else {
      std::memcpy(entry.key, after.c_str(), after.size() + 1);
      index_locate(entry, db.names(), 1);
    }
  }
  if (index_next(entry, db.names()) == kIndexEnd) return kIndexEnd;
  position_out = entry.data_position;
  place_read_at(db, record, entry.data_position, read_text, read_section);
  db.listing_note(entry.data_position, entry.key);
  return 1;
}
