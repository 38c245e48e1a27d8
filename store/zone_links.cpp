#include "store/zone_links.h"

#include <algorithm>
#include <cstring>

#include "store/database_path.h"
#include "store/place_record.h"
#include "store/side_file.h"

namespace {

constexpr char kMagic[8] = {'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S'};
constexpr int kVersion = 1;
constexpr int kHeaderVersion = 8;
constexpr int kHeaderLinkSize = 10;
constexpr int kHeaderCount = 12;
constexpr SideFile kFile{kZoneLinkFileName, "the zone link file"};

uint32_t read_le(const uint8_t* p, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void write_le(uint8_t* p, int size, uint32_t value) {
  for (int i = 0; i < size; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

// Whether the zone field can hold zone: 1 to 83 characters from "!" to "~".
bool zone_text_sound(const std::string& zone) {
  return !zone.empty() && zone.size() < kZoneLinkZoneSize &&
         std::all_of(zone.begin(), zone.end(), [](char c) { return c >= '!' && c <= '~'; });
}

// What is wrong with link number index (from 0), or empty when it is sound.
std::string link_fault(const uint8_t* bytes, int32_t previous_position, int index, ZoneLink& link) {
  const std::string which = "link " + std::to_string(index + 1) + ": ";
  link.record_position = static_cast<int32_t>(read_le(bytes, 4));
  if (link.record_position < 0 || link.record_position % kPlaceRecordSize != 0)
    return which + "record position " + std::to_string(link.record_position) +
           " is not a multiple of " + std::to_string(kPlaceRecordSize);
  if (index > 0 && link.record_position <= previous_position)
    return which + "record position " + std::to_string(link.record_position) + " is out of order";
  link.name_key.assign(reinterpret_cast<const char*>(bytes + kZoneLinkNameKey), kNameKeyLength);
  if (std::any_of(link.name_key.begin(), link.name_key.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return which + "the name key is not upper-cased";
  const char* zone = reinterpret_cast<const char*>(bytes + kZoneLinkZone);
  const std::size_t length = strnlen(zone, kZoneLinkZoneSize);
  link.zone.assign(zone, length);
  if (!zone_text_sound(link.zone)) return which + "the zone name is empty, too long or holds a character no zone name has";
  if (std::any_of(zone + length, zone + kZoneLinkZoneSize, [](char c) { return c != '\0'; }))
    return which + "bytes follow the zone name";
  return "";
}

// Decodes a whole link file into links; what is wrong, or empty.
std::string parse_links(const std::vector<uint8_t>& bytes, std::vector<ZoneLink>& links) {
  const uint8_t* header = bytes.data();
  if (bytes.size() < kZoneLinkHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0)
    return "it does not begin as a zone link file";
  const uint32_t version = read_le(header + kHeaderVersion, 2);
  const uint32_t link_size = read_le(header + kHeaderLinkSize, 2);
  if (version != kVersion || link_size != kZoneLinkSize)
    return "version " + std::to_string(version) + " with links of " + std::to_string(link_size) +
           " bytes is not known";
  const uint64_t count = read_le(header + kHeaderCount, 4);
  if (bytes.size() != kZoneLinkHeaderSize + count * kZoneLinkSize)
    return "its length of " + std::to_string(bytes.size()) + " bytes does not hold " +
           std::to_string(count) + " links";
  links.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string fault = link_fault(header + kZoneLinkHeaderSize + i * kZoneLinkSize,
                                         i > 0 ? links[i - 1].record_position : 0, static_cast<int>(i), links[i]);
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace

std::string zone_link_name_key(std::string_view name_field) {
  std::string key(name_field.substr(0, kNameKeyLength));
  key.resize(kNameKeyLength, ' ');
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

bool ZoneLinks::load(const std::string& directory, std::string& error) {
  links_.clear();
  changed_ = false;
  std::vector<uint8_t> bytes;
  if (side_file_read(directory, kFile, bytes, error) != SideFileRead::read) return error.empty();
  std::vector<ZoneLink> links;
  const std::string fault = parse_links(bytes, links);
  if (!fault.empty()) {
    error = "The zone link file " + database_path(directory_text(directory), kZoneLinkFileName) +
            " is damaged: " + fault + ".";
    return false;
  }
  links_ = std::move(links);
  return true;
}

bool ZoneLinks::save(const std::string& directory, std::string& error, bool sync,
                     const char* file_name) {
  std::vector<uint8_t> bytes(kZoneLinkHeaderSize + links_.size() * kZoneLinkSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  write_le(bytes.data() + kHeaderVersion, 2, kVersion);
  write_le(bytes.data() + kHeaderLinkSize, 2, kZoneLinkSize);
  write_le(bytes.data() + kHeaderCount, 4, static_cast<uint32_t>(links_.size()));
  for (std::size_t i = 0; i < links_.size(); ++i) {
    uint8_t* link = bytes.data() + kZoneLinkHeaderSize + i * kZoneLinkSize;
    write_le(link, 4, static_cast<uint32_t>(links_[i].record_position));
    std::memcpy(link + kZoneLinkNameKey, links_[i].name_key.data(), kNameKeyLength);
    std::memcpy(link + kZoneLinkZone, links_[i].zone.data(), links_[i].zone.size());
  }
  const SideFileWrite written = side_file_replace(directory, kFile, bytes, error, sync, file_name);
  // Not synced, the file holds the set all the same.
  if (written != SideFileWrite::failed) changed_ = false;
  return written == SideFileWrite::replaced;
}

std::vector<ZoneLink>::iterator ZoneLinks::first_at_or_after(int32_t position) {
  return std::lower_bound(links_.begin(), links_.end(), position,
                          [](const ZoneLink& link, int32_t p) { return link.record_position < p; });
}

const std::string* ZoneLinks::zone_of(int32_t position, std::string_view name_field) {
  const auto found = first_at_or_after(position);
  if (found == links_.end() || found->record_position != position) return nullptr;
  if (found->name_key == zone_link_name_key(name_field)) return &found->zone;
  links_.erase(found);
  changed_ = true;
  return nullptr;
}

bool ZoneLinks::link(int32_t position, std::string_view name_field, const std::string& zone) {
  if (position < 0 || position % kPlaceRecordSize != 0 || !zone_text_sound(zone)) return false;
  const auto at = first_at_or_after(position);
  ZoneLink link{position, zone_link_name_key(name_field), zone};
  if (at != links_.end() && at->record_position == position)
    *at = std::move(link);
  else
    links_.insert(at, std::move(link));
  changed_ = true;
  return true;
}

bool ZoneLinks::unlink(int32_t position) {
  const auto at = first_at_or_after(position);
  if (at == links_.end() || at->record_position != position) return false;
  links_.erase(at);
  changed_ = true;
  return true;
}
