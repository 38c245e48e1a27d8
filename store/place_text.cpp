#include "store/place_text.h"

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace {

// The code point at text[at], moving at past it; -1 for bytes that are not
// UTF-8 (a stray continuation byte, a sequence cut short, an overlong form
// or a surrogate).
long next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (extra < 0 || at + static_cast<std::size_t>(extra) > text.size()) return -1;
  long c = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) return -1;
    c = c << 6 | (next & 0x3F);
  }
  constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  return c;
}

}  // namespace

std::string place_field_utf8(const char* field, std::size_t width) {
  std::size_t length = strnlen(field, width);
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(field[i]);
    append_utf8(text, byte < 0x80 && byte >= 0x20 ? byte : cp437_to_unicode(byte));
  }
  return text;
}

bool place_text_cp437(std::string_view text, std::string& bytes, std::string& fault) {
  bytes.clear();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const long c = next_code_point(text, at);
    if (c < 0) {
      fault = "it is not UTF-8";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      fault = "it holds a control character";
      return false;
    }
    const int byte = cp437_from_unicode(static_cast<char32_t>(c));
    const std::string shown = "\"" + std::string(text.substr(start, at - start)) + "\"";
    if (byte < 0) {
      fault = shown + " is not in code page 437";
      return false;
    }
    // The glyphs of the control bytes cannot be typed (0x01 marks a
    // deleted place), nor can 0x7F.
    if (byte < 0x20 || byte == 0x7F) {
      fault = shown + " cannot be typed into a place";
      return false;
    }
    bytes += static_cast<char>(byte);
  }
  return true;
}
