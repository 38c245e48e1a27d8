// The two index keys of a place record, built in one place from the record
// layout: the name index takes the name upper-cased ("a" to "z" only), the
// sound index the sound key.
//
// horalis reads a field up to its terminator and never past its width, so a
// well-formed record gives the 40-character name and the 10-character sound
// key. horafix rebuilds from records that may be damaged: it reads up to the
// first NUL but no further than the field's whole array, so a field whose
// terminator was overwritten gives one character more (the byte in the
// terminator's place), and it upper-cases the sound key too. Both forms give the same key
// for every well-formed record.
#pragma once

#include <cstdint>

#include "store/index_format.h"
#include "store/place_record.h"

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
