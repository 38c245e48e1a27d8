/*
 * Builds the name or sound index entry of a place record from the field at its fixed offset, in
 * the stored or the rebuilt form, and upper-cases keys in place.
 */
#include "store/place_keys.h"

#include <cstddef>
#include <cstring>

namespace {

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
// Each key, terminator included, must fit an index key.
static_assert(kNameField.array_size <= kMaxKeyLength && kSoundField.array_size <= kMaxKeyLength);

}  // namespace

IndexEntry place_key(const PlaceRecord& record, IndexRole role, int32_t position, KeyForm form) {
  const KeyField& field = role == IndexRole::names ? kNameField : kSoundField;
  const char* text = reinterpret_cast<const char*>(&record) + field.offset;
  // For a name the stored limit is 40 and the rebuilt one 41; a name whose terminator was
  // overwritten gives 41 characters only when rebuilt.
  const std::size_t limit = form == KeyForm::stored ? field.array_size - 1 : field.array_size;
  const std::size_t length = strnlen(text, limit);
  IndexEntry entry;
  std::memcpy(entry.key, text, length);
  entry.key[length] = '\0';
  // The sound key is upper-cased only in the rebuilt form; the name always is.
  if (form == KeyForm::rebuilt || field.upper_when_stored) key_upper(entry.key);
  entry.child = kNoPosition;
  entry.data_position = position;
  return entry;
}

void key_upper(char* key) {
  for (char* p = key; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}
