#include "platform/keys.h"

#include "platform/cp437.h"

namespace keys {
namespace {

constexpr std::uint8_t kEscByte = 0x1B;

Decoded plain(std::size_t consumed, int code) { return {consumed, code, false, {}}; }
Decoded extended(std::size_t consumed, int scan) { return {consumed, scan, true, {}}; }
Decoded ignored(std::size_t consumed) { return {consumed, -1, false, {}}; }

// The keys of "ESC [ n ~" sequences, by n.
int tilde_key(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return -1;
  }
}

// The keys of "ESC [ x" and "ESC O x" sequences, by their final letter.
int letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'Z': return kShiftTab;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return -1;
  }
}

Decoded from_key(std::size_t consumed, int scan) {
  return scan < 0 ? ignored(consumed) : extended(consumed, scan);
}

// ESC [ parameters intermediates final.
Decoded decode_csi(const std::uint8_t* b, std::size_t n, bool more) {
  // The Linux console sends F1-F5 as ESC [ [ A-E.
  if (n >= 3 && b[2] == '[') {
    if (n < 4) return more ? Decoded{} : ignored(n);
    if (b[3] >= 'A' && b[3] <= 'E') return extended(4, kF1 + (b[3] - 'A'));
    return ignored(4);
  }
  std::size_t i = 2;
  int first_param = -1;
  int value = -1;
  while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) {
    if (b[i] >= '0' && b[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (b[i] - '0');
      if (value > 9999) value = 9999;
    } else if (first_param < 0) {
      first_param = value;
      value = -2;
    }
    ++i;
  }
  if (first_param < 0 && value != -2) first_param = value;
  while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
  if (i >= n) return more ? Decoded{} : ignored(n);
  std::uint8_t final_byte = b[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return ignored(i);  // broken: drop what came
  if (final_byte == '~') return from_key(i + 1, tilde_key(first_param));
  return from_key(i + 1, letter_key(final_byte));
}

Decoded decode_utf8(const std::uint8_t* b, std::size_t n, bool more) {
  const Utf8Char c = utf8_next(b, n);
  if (c.length == 0) return more ? Decoded{} : ignored(n);
  if (c.code_point < 0) return ignored(c.length);  // not UTF-8: dropped
  // The upper half of the code page is text; the rest of it (its glyphs
  // for control bytes and DEL) can stand in no field, nor can a character
  // it lacks: those are typed as their stand-in, when they have one.
  const int byte = cp437_from_unicode(static_cast<char32_t>(c.code_point));
  if (byte >= 0x80) return plain(c.length, byte);
  const std::string stand_in = cp437_stand_in(static_cast<char32_t>(c.code_point));
  if (stand_in.empty()) return plain(c.length, kNotInCodePage);
  Decoded key = plain(c.length, static_cast<std::uint8_t>(stand_in[0]));
  key.more = stand_in.substr(1);
  return key;
}

}  // namespace

Decoded decode(const std::uint8_t* b, std::size_t n, bool more) {
  if (n == 0) return {};
  std::uint8_t first = b[0];
  if (first == kEscByte) {
    if (n == 1) return more ? Decoded{} : plain(1, kEsc);
    if (b[1] == '[') return decode_csi(b, n, more);
    if (b[1] == 'O') {
      if (n < 3) return more ? Decoded{} : ignored(n);
      if (b[2] == 'M') return plain(3, kEnter);  // keypad Enter
      return from_key(3, letter_key(b[2]));
    }
    // ESC before anything but "[" or "O" is the Esc key, and what follows
    // is a key of its own: keys typed ahead while the program was busy
    // arrive together (no key of the program is meant with Alt).
    return plain(1, kEsc);
  }
  if (first == '\n') return plain(1, kEnter);
  if (first == 0x7F) return plain(1, kBackspace);
  if (first >= 0x80) return decode_utf8(b, n, more);
  return plain(1, first);
}

std::string encode(int code, bool is_extended) {
  if (!is_extended) {
    if (code == kBackspace) return "\x7f";
    return std::string(1, static_cast<char>(code));
  }
  switch (code) {
    case kShiftTab: return "\x1b[Z";
    case kF1: return "\x1bOP";
    case kF2: return "\x1bOQ";
    case kF3: return "\x1bOR";
    case kF4: return "\x1bOS";
    case kF5: return "\x1b[15~";
    case kF6: return "\x1b[17~";
    case kF7: return "\x1b[18~";
    case kF8: return "\x1b[19~";
    case kF9: return "\x1b[20~";
    case kF10: return "\x1b[21~";
    case kF11: return "\x1b[23~";
    case kF12: return "\x1b[24~";
    case kHome: return "\x1b[H";
    case kEnd: return "\x1b[F";
    case kUp: return "\x1b[A";
    case kDown: return "\x1b[B";
    case kRight: return "\x1b[C";
    case kLeft: return "\x1b[D";
    case kPageUp: return "\x1b[5~";
    case kPageDown: return "\x1b[6~";
    case kInsert: return "\x1b[2~";
    case kDelete: return "\x1b[3~";
    default: return "";
  }
}

}  // namespace keys
