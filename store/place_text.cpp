/*
 * Converts between the code page 437 bytes of a place field and UTF-8. place_field_utf8 reads a
 * fixed-width field out as UTF-8, and place_text_cp437 turns typed UTF-8 back into the bytes a
 * field stores, or gives the reason it cannot. Both work one byte or one character at a time
 * through the tables of cp437.h.
 */
#include "store/place_text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

std::string place_field_utf8(const char* field, std::size_t width) {
  std::size_t length = strnlen(field, width);
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(field[i]);
    // Printable ASCII maps to itself, while control bytes and the upper half go through the code
    // page table so that their glyphs show.
    append_utf8(text, byte < 0x80 && byte >= 0x20 ? byte : cp437_to_unicode(byte));
  }
  return text;
}

bool place_text_cp437(std::string_view text, std::string& bytes, std::string& fault) {
  bytes.clear();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const Utf8Char next = utf8_next(reinterpret_cast<const std::uint8_t*>(text.data()) + at,
                                    text.size() - at);
    const long c = next.code_point;
    at += next.length;
    if (c < 0) {
      fault = "it is not UTF-8";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      fault = "it holds a control character";
      return false;
    }
    const int byte = cp437_from_unicode(static_cast<char32_t>(c));
    if (byte < 0x20 || byte == 0x7F) {
      // What the code page lacks as text stands as its stand-in, if any.
      const std::string stand_in = cp437_stand_in(static_cast<char32_t>(c));
      if (!stand_in.empty()) {
        bytes += stand_in;
        continue;
      }
    }
    if (byte >= 0x20 && byte != 0x7F) {
      bytes += static_cast<char>(byte);
      continue;
    }
    // The glyphs of the control bytes cannot be typed (0x01 marks a
    // deleted place), nor can 0x7F.
    const std::string shown = "\"" + std::string(text.substr(start, at - start)) + "\"";
    fault = shown + (byte < 0 ? " is not in code page 437" : " cannot be typed into a place");
    return false;
  }
  return true;
}
