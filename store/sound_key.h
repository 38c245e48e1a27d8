// The sound key: a Metaphone-style phonetic code of a place name, so that
// names that sound alike share a key in the sound index. Keys computed now
// must equal the keys stored in existing records, so the coding rules are
// fixed, including where they differ from the published Metaphone. Pure text
// work: no files, no screen.
//
// Names are code page 437 text. An accented Latin letter counts as its base
// letter (0x81 u-umlaut as U, 0x82 e-acute as E, 0xA4 n-tilde as N, 0x87
// c-cedilla as C), and the ligatures as their two letters (0xE1 sharp s as
// SS, 0x91 ae as AE), so that "Zurich" sounds like the name with the umlaut
// and "Montreal" like the one with the accent. Every other byte outside
// A-Z and a-z is passed over, as blanks and digits are. A name in plain
// ASCII gets the key it always had; a record keeps the key it was stored
// with until it is saved again.
#pragma once

// Number of characters in the record's sound key field.
inline constexpr int kSoundKeyLength = 10;

// Writes exactly length characters to out: the code characters of name
// followed by spaces. No terminator is written. Only the first 80 characters
// of name are looked at; a name without letters gives all spaces.
void make_sound_key(const char* name, char* out, int length);

// The plain upper-case letters a byte of a name stands for: itself for
// A-Z and a-z (upper-cased), the base letters of an accented letter of the
// code page ("E" for 0x82 e-acute, "SS" for 0xE1 sharp s), "" for any other
// byte.
const char* name_letters(unsigned char byte);
