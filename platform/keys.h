// Turns the bytes a terminal sends into the key codes of the PC keyboard:
// a printable or control code, or an extended key given as the pair
// 0, scan code. Pure functions, no I/O: the keyboard layer feeds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keys {

// Scan codes of the extended keys the program uses.
enum Scan : int {
  kShiftTab = 15,
  kF1 = 59, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77,
  kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83,
  kF11 = 133, kF12 = 134,
};

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEsc = 27;
// A character typed that code page 437 cannot hold as text (one it lacks,
// or one it has only in place of a control byte) and that has no stand-in
// (cp437_stand_in: "ã" is typed as "a", "œ" as "o" and "e"). Outside the
// byte range, so that no field can store it; the fields of places refuse it
// with a beep.
constexpr int kNotInCodePage = 0x100;

struct Decoded {
  // Bytes used from the input; 0 means the bytes so far begin a key that
  // is not complete yet (wait a moment for the rest).
  std::size_t consumed = 0;
  // The key: a code 0-255 (a UTF-8 character as its code page 437 byte),
  // kNotInCodePage, or a scan code when extended is true, or -1 when the
  // bytes are a sequence that stands for no key we know.
  int code = -1;
  bool extended = false;
  // The codes that follow code, for a character whose stand-in is several
  // characters of the code page ("oe" for "œ"): each byte a key of its own.
  std::string more;
};

// Decodes the first key in bytes[0..length). more_may_come tells whether
// further bytes may still arrive; when false an incomplete sequence is
// settled now (a lone ESC is the Esc key).
Decoded decode(const std::uint8_t* bytes, std::size_t length, bool more_may_come);

// The bytes an xterm-like terminal sends for a key: code for a plain key,
// or the scan code with extended true. Tests use it to type keys.
std::string encode(int code, bool extended = false);

}  // namespace keys
