/*
 * Reads and writes the screen name file beside the database: a header, then one zero-padded slot
 * per screen character of kScreenCharacters. load parses the file through parse_names into names_,
 * name_of and set_name read and change a name by its screen character, and save writes every name
 * back. A file that could not be read, or that was found damaged, is recorded in unusable_, and
 * save then refuses to replace it.
 */
#include "store/screen_names.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "index/index_format.h"
#include "store/database_path.h"
#include "store/side_file.h"

namespace {

constexpr char kMagic[8] = {'H', 'L', 'S', 'C', 'R', 'E', 'E', 'N'};
constexpr int kVersion = 1;
constexpr int kHeaderVersion = 8;
constexpr int kHeaderNameSize = 10;
constexpr int kHeaderCount = 12;
constexpr SideFile kNameFile{kScreenNameFileName, "the screen name file"};

bool text_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte != 0x7F;
}

// What is wrong with the file's bytes, or empty; names holds them when
// nothing is.
std::string parse_names(const std::vector<uint8_t>& bytes, std::array<std::string, kScreenCount>& names) {
  // The header holds the magic, then a 16-bit version at offset 8, the slot size at 10 and the
  // name count at 12. All three must equal what save writes.
  if (bytes.size() < kScreenNameHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return "it does not begin as a screen name file";
  const int version = static_cast<uint16_t>(get16(bytes.data() + kHeaderVersion));
  const int name_size = static_cast<uint16_t>(get16(bytes.data() + kHeaderNameSize));
  const auto count = static_cast<uint32_t>(get32(bytes.data() + kHeaderCount));
  if (version != kVersion || name_size != kScreenNameSize || count != kScreenCount)
    return "version " + std::to_string(version) + " with " + std::to_string(count) + " names of " +
           std::to_string(name_size) + " bytes is not known";
  // The length must be exact: the header and kScreenCount slots, no more and no fewer.
  if (bytes.size() != kScreenNameHeaderSize + kScreenCount * kScreenNameSize)
    return "its length of " + std::to_string(bytes.size()) + " bytes does not hold " +
           std::to_string(kScreenCount) + " names";
  for (int i = 0; i < kScreenCount; ++i) {
    const char* slot = reinterpret_cast<const char*>(bytes.data() + kScreenNameHeaderSize + i * kScreenNameSize);
    const std::size_t length = strnlen(slot, kScreenNameSize);
    const std::string which = std::string("the name of screen ") + kScreenCharacters[i];
    // strnlen stops at the slot size, so a slot with no zero byte counts its full size.
    if (length > kScreenNameWidth) return which + " is longer than " + std::to_string(kScreenNameWidth) + " characters";
    names[i].assign(slot, length);
    if (!std::all_of(names[i].begin(), names[i].end(), text_byte)) return which + " holds a control character";
    // After the name, the rest of the slot must be all zeros, as save leaves it.
    if (std::any_of(slot + length, slot + kScreenNameSize, [](char c) { return c != '\0'; }))
      return "bytes follow " + which;
  }
  return "";
}

}  // namespace

int screen_index(char screen) {
  const std::size_t at = kScreenCharacters.find(screen);
  // A zero character never names a screen, and neither does any character outside
  // kScreenCharacters.
  return screen == '\0' || at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool ScreenNames::load(const std::string& directory, std::string& error) {
  // Every load starts from empty names and no fault, so a failed load keeps none of the names from
  // before.
  names_ = {};
  present_ = false;
  unusable_.clear();
  std::vector<uint8_t> bytes;
  switch (side_file_read(directory, kNameFile, bytes, error)) {
    // A missing file is not an error: every name stays empty, and save may create the file.
    case SideFileRead::absent: return true;
    case SideFileRead::failed:
      present_ = true;
      unusable_ = error;
      return false;
    case SideFileRead::read: break;
  }
  present_ = true;
  std::array<std::string, kScreenCount> names;
  const std::string fault = parse_names(bytes, names);
  if (!fault.empty()) {
    error = unusable_ = "The screen name file " + database_path(directory_text(directory), kScreenNameFileName) +
                        " is damaged: " + fault + ".";
    return false;
  }
  // names_ is set only once the whole file has parsed, so a damaged file leaves every name empty.
  names_ = std::move(names);
  return true;
}

bool ScreenNames::save(const std::string& directory, std::string& error) {
  if (!unusable_.empty()) {
    error = unusable_ + " It is left as it is.";
    return false;
  }
  // Zero-filled, so each slot ends in zeros after its name, as parse_names requires.
  std::vector<uint8_t> bytes(kScreenNameHeaderSize + kScreenCount * kScreenNameSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  put16(bytes.data() + kHeaderVersion, kVersion);
  put16(bytes.data() + kHeaderNameSize, kScreenNameSize);
  put32(bytes.data() + kHeaderCount, kScreenCount);
  for (int i = 0; i < kScreenCount; ++i)
    std::memcpy(bytes.data() + kScreenNameHeaderSize + i * kScreenNameSize, names_[i].data(), names_[i].size());
  // Not synced, the file holds the names all the same.
  if (side_file_replace(directory, kNameFile, bytes, error) == SideFileWrite::failed) return false;
  present_ = true;
  return true;
}

const std::string& ScreenNames::name_of(char screen) const {
  static const std::string kNone;
  const int at = screen_index(screen);
  // An unknown screen yields a reference to one shared empty string.
  return at < 0 ? kNone : names_[at];
}

bool ScreenNames::set_name(char screen, std::string_view name) {
  const int at = screen_index(screen);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // A refused name leaves the stored name unchanged.
  if (at < 0 || name.size() > kScreenNameWidth || !std::all_of(name.begin(), name.end(), text_byte)) return false;
  names_[at] = name;
  return true;
}
