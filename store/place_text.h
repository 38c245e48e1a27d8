// Place fields as text outside the program: the code page 437 bytes of a
// record field as UTF-8, and UTF-8 text back as the bytes a field of the
// place form would store for it. The form takes the printable characters
// of the code page (ASCII from the space to "~" and the upper half), and a
// character the code page lacks as its stand-in ("São" is stored as "Sao",
// cp437.h); a character without one, a control character or text that is
// not UTF-8 is refused with the reason. Pure text work: no files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The field's characters (up to its terminator, at most width) as UTF-8,
// trailing spaces dropped.
std::string place_field_utf8(const char* field, std::size_t width);

// text in code page 437 bytes, as the form stores it; false when text holds
// a character the form cannot store, with fault saying which ("\"€\" is
// not in code page 437", "it is not UTF-8").
bool place_text_cp437(std::string_view text, std::string& bytes, std::string& fault);
