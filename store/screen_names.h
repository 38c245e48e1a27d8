// Screen names: what each Master Clock screen (A-Z, 0-9) shows, in words
// ("North America east"), kept in a small file of its own beside HL.DAT.
// A loader names the screens it fills; a user renames them from the
// Master Clock. A database without the file has no names, and its screens
// are shown as they always were. The file is replaced whole and atomically
// (side_file.h). Names are code page 437 text, as place names are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The Master Clock screen characters, in the order screens are listed and
// new screens taken.
inline constexpr std::string_view kScreenCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr int kScreenCount = static_cast<int>(kScreenCharacters.size());

// The index of a screen character in kScreenCharacters, or -1.
int screen_index(char screen);

// Screen names file, little-endian:
//   OFFSET  SIZE  FIELD
//        0     8  magic      "HLSCREEN"
//        8     2  version    1
//       10     2  name_size  32
//       12     4  count      36: one name for each screen, A-Z then 0-9
//       16    32  name of A, then of B ... of 9: 0 to 30 characters of code
//                 page 437 text (no control byte, no DEL), the rest NUL
constexpr const char* kScreenNameFileName = "HLSCREEN.NAM";
constexpr int kScreenNameHeaderSize = 16;
constexpr int kScreenNameSize = 32;
constexpr int kScreenNameWidth = 30;  // characters of a name at most
static_assert(kScreenNameWidth < kScreenNameSize);

class ScreenNames {
 public:
  // Reads the names of the database in directory. Without the file there
  // are none (and present() is false). A file that cannot be read or is
  // damaged leaves no names, present() true, and the result is false with
  // error saying which file and what is wrong.
  bool load(const std::string& directory, std::string& error);

  // Replaces the file with the names held: a temporary file synced and
  // renamed over the old one. False with error saying why; the old file
  // stays as it was. A file that could not be read is never replaced: what
  // it holds may be a user's names.
  bool save(const std::string& directory, std::string& error);

  // Whether the database has the file (read, damaged or saved).
  bool present() const { return present_; }

  // The name of screen ("" when it has none or is no screen).
  const std::string& name_of(char screen) const;

  // Names screen, trailing spaces dropped (an empty name unnames it);
  // false, nothing changed, for a character that is no screen or a name
  // longer than kScreenNameWidth or holding a control byte or DEL.
  bool set_name(char screen, std::string_view name);

 private:
  std::array<std::string, kScreenCount> names_;
  bool present_ = false;
  std::string unusable_;  // why the file on disk could not be read
};
