// Code page 437, the character set of the display pages and of the text of
// places: its mapping to Unicode for the terminal (and back, for reading a
// terminal's cells and typed text), and the stand-in for a character it
// lacks, ICU's Latin-ASCII transliteration ("ã" as "a").
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point that shows the code page 437 byte.
char32_t cp437_to_unicode(std::uint8_t byte);

// The code page 437 byte for a code point, or -1 when it has none.
int cp437_from_unicode(char32_t code_point);

// The code page bytes that stand in for a character the code page lacks as
// text (or has only as the glyph of a control byte): ICU's Latin-ASCII
// transliteration of it ("ã" "a", "Ł" "L", "ő" "o", "ș" "s", "’" "'",
// "œ" "oe"), when every character of that is printable text of the code
// page; empty when there is none (CJK, Cyrillic) or ICU cannot give it.
// The transliterator is made the first time a character needs it.
std::string cp437_stand_in(char32_t code_point);

// Appends the UTF-8 form of a code point to out.
void append_utf8(std::string& out, char32_t code_point);

// One UTF-8 character at the start of bytes (size at least 1): its code
// point and the bytes it takes. Bytes that are not UTF-8 (a stray
// continuation byte, a lead byte 0xC0, 0xC1 or 0xF5 and above, a sequence
// broken by another byte, an overlong form, a surrogate) give code point -1
// and the bytes to pass over; bytes that end inside a character give
// code point -1 and length 0, for a reader that may get the rest later.
struct Utf8Char {
  long code_point;
  std::size_t length;
};
Utf8Char utf8_next(const std::uint8_t* bytes, std::size_t size);
