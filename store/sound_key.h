// The sound key: a Metaphone-style phonetic code of a place name, so that
// names that sound alike share a key in the sound index. Keys computed now
// must equal the keys stored in existing records, so the coding rules are
// fixed, including where they differ from the published Metaphone. Pure text
// work: no files, no screen.
#pragma once

// Number of characters in the record's sound key field.
inline constexpr int kSoundKeyLength = 10;

// Writes exactly length characters to out: the code characters of name
// followed by spaces. No terminator is written. Only the first 80 characters
// of name are looked at; a name without letters gives all spaces.
void make_sound_key(const char* name, char* out, int length);
