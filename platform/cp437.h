// Code page 437, the character set of the display pages, and its mapping to
// Unicode for the terminal (and back, for reading a terminal's cells).
#pragma once

#include <cstdint>
#include <string>

// The Unicode code point that shows the code page 437 byte.
char32_t cp437_to_unicode(std::uint8_t byte);

// The code page 437 byte for a code point, or -1 when it has none.
int cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 form of a code point to out.
void append_utf8(std::string& out, char32_t code_point);
