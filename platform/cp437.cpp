/*
 * Maps code page 437 bytes to Unicode through two fixed tables, one for the control bytes and one
 * from 0x7F upward, with ASCII passed as is between them. The reverse mapping is a binary search
 * over a sorted copy of those tables, built on first use. Alongside sit a small UTF-8 decoder and
 * encoder, and a mutex-guarded cache of ICU Latin-ASCII transliterations that gives printable code
 * page bytes for a character the code page lacks.
 */
#include "platform/cp437.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Bytes 0x00-0x1F show their classic glyphs; 0x20-0x7E are ASCII.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t kHigh[129] = {
    0x2302,  // 0x7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  return kHigh[byte - 0x7F];
}

int cp437_from_unicode(char32_t code_point) {
  // Printable ASCII maps to itself before the table is consulted, so code point 0x20 always yields
  // byte 0x20.
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  // Every other byte by the code point it shows, looked up by halves.
  struct Shown {
    char32_t code_point;
    std::uint8_t byte;
  };
  // Holds the 161 bytes outside 0x20-0x7E (32 low plus 129 high); a function-local static is
  // initialized once, even under concurrent first calls.
  static const std::array<Shown, 256 - 0x5F> kByCodePoint = [] {
    std::array<Shown, 256 - 0x5F> table{};
    std::size_t at = 0;
    for (int byte = 0; byte < 256; ++byte)
      if (byte != 0x20 && (byte < 0x20 || byte >= 0x7F))
        table[at++] = {cp437_to_unicode(static_cast<std::uint8_t>(byte)), static_cast<std::uint8_t>(byte)};
    // The stable sort keeps equal code points in ascending byte order, so if two bytes show the
    // same code point, lower_bound finds the lower byte.
    std::stable_sort(table.begin(), table.end(), [](const Shown& a, const Shown& b) { return a.code_point < b.code_point; });
    return table;
  }();
  const auto found = std::lower_bound(kByCodePoint.begin(), kByCodePoint.end(), code_point,
                                      [](const Shown& shown, char32_t c) { return shown.code_point < c; });
  // A code point that no byte shows gives -1.
  return found != kByCodePoint.end() && found->code_point == code_point ? found->byte : -1;
}

Utf8Char utf8_next(const std::uint8_t* bytes, std::size_t size) {
  const std::uint8_t lead = bytes[0];
  if (lead < 0x80) return {lead, 1};
  const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3
                    : lead >= 0xE0 && lead < 0xF0 ? 2
                    : lead >= 0xC2 && lead < 0xE0 ? 1
                                                  : -1;
  if (extra < 0) return {-1, 1};
  // Keeps the lead byte's payload bits, a mask that shrinks as the sequence grows. For "é" (C3
  // A9): extra 1, 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
  long code_point = lead & (0x3F >> extra);
  for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k) {
    // The input ended inside the sequence: length 0 tells the caller to wait for more bytes.
    if (k >= size) return {-1, 0};
    // Skips the lead and the valid continuations read so far, but not the offending byte, which is
    // decoded afresh as the next character.
    if ((bytes[k] & 0xC0) != 0x80) return {-1, k};
    code_point = code_point << 6 | (bytes[k] & 0x3F);
  }
  const std::size_t length = static_cast<std::size_t>(extra) + 1;
  constexpr long kLeast[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms by the least code point each length may hold (E0 80 80 decodes to 0,
  // below 0x800). Also rejects values past U+10FFFF, which an F4 lead can still reach, and
  // surrogates; the whole sequence is passed over.
  if (code_point < kLeast[extra] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return {-1, length};
  return {code_point, length};
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

namespace {

// ICU's Latin-ASCII transliterator, made once; nullptr when ICU cannot
// make it. Each character's stand-in is kept once found.
class StandIns {
 public:
  std::string of(char32_t code_point) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto known = known_.find(code_point);
    if (known != known_.end()) return known->second;
    std::string bytes = transliterate(code_point);
    known_.emplace(code_point, bytes);
    return bytes;
  }

 private:
  std::string transliterate(char32_t code_point) {
    if (!made_) {
      made_ = true;
      UErrorCode status = U_ZERO_ERROR;
      latin_ascii_.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) latin_ascii_.reset();
    }
    if (!latin_ascii_) return "";
    icu::UnicodeString text(static_cast<UChar32>(code_point));
    const icu::UnicodeString before = text;
    latin_ascii_->transliterate(text);
    // Unchanged text means Latin-ASCII has no rule for the character.
    if (text == before) return "";
    std::string bytes;
    // moveIndex32 steps by code point, so a result outside the BMP is not split into UTF-16
    // halves.
    for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) {
      const int byte = cp437_from_unicode(static_cast<char32_t>(text.char32At(at)));
      // Printable text only: no control byte's glyph, no DEL.
      if (byte < 0x20 || byte == 0x7F) return "";
      bytes += static_cast<char>(byte);
    }
    return bytes;
  }

  std::mutex mutex_;
  bool made_ = false;
  std::unique_ptr<icu::Transliterator> latin_ascii_;
  std::unordered_map<char32_t, std::string> known_;
};

}  // namespace

std::string cp437_stand_in(char32_t code_point) {
  static StandIns stand_ins;
  return stand_ins.of(code_point);
}
