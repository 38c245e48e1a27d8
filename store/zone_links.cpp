/*
 * Keeps zone links in a vector sorted by strictly rising record position. Each entry is tied to a
 * place record by its position and by an upper-cased name key, and the set is stored in a side
 * file. load checks the whole file through parse_links and link_fault before taking any of it.
 * save writes version 2 only when some entry has a country, else version 1. Lookups use the binary
 * search in first_at_or_after. matching erases an entry whose name key no longer fits the record,
 * so lookups can change the set. Every change sets changed_, which save clears once the new file
 * is in place.
 */
#include "store/zone_links.h"

#include <algorithm>
#include <cstring>

#include "store/database_path.h"
#include "store/place_record.h"
#include "store/side_file.h"

namespace {

constexpr char kMagic[8] = {'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S'};
constexpr int kZonesOnly = 1;
constexpr int kWithCountries = 2;
constexpr int kHeaderVersion = 8;
constexpr int kHeaderLinkSize = 10;
// Header offsets: magic at 0, version at 8 and link size at 10 (two bytes each), count at 12 (four
// bytes).
constexpr int kHeaderCount = 12;

// Builds the value from the highest byte down: bytes 0x34 0x12 give 0x1234.
uint32_t read_le(const uint8_t* p, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void write_le(uint8_t* p, int size, uint32_t value) {
  for (int i = 0; i < size; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

// The most characters a zone field of a version holds (one NUL at least).
std::size_t zone_room(int version) {
  // One byte of the field is kept for the NUL.
  return (version == kZonesOnly ? kZoneLinkZoneSize : kZoneLinkZoneSizeWithCountry) - 1;
}

// Whether a zone field can hold zone: 1 to room characters from "!" to "~".
bool zone_text_sound(const std::string& zone, std::size_t room) {
  // The range '!' to '~' leaves out the space, so a blank or space-padded zone fails.
  return !zone.empty() && zone.size() <= room &&
         std::all_of(zone.begin(), zone.end(), [](char c) { return c >= '!' && c <= '~'; });
}

bool country_text_sound(const std::string& country) {
  return country.size() == kCountryCodeLength &&
         std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool position_sound(int32_t position) { return position >= 0 && position % kPlaceRecordSize == 0; }

// What is wrong with entry number index (from 0) of a file of version, or
// empty when it is sound.
std::string link_fault(const uint8_t* bytes, int version, int32_t previous_position, int index,
                       ZoneLink& link) {
  const std::string which = "link " + std::to_string(index + 1) + ": ";
  link.record_position = static_cast<int32_t>(read_le(bytes, 4));
  if (!position_sound(link.record_position))
    return which + "record position " + std::to_string(link.record_position) +
           " is not a multiple of " + std::to_string(kPlaceRecordSize);
  // Positions must rise strictly: a repeated position is refused, which keeps lower_bound lookups
  // right.
  if (index > 0 && link.record_position <= previous_position)
    return which + "record position " + std::to_string(link.record_position) + " is out of order";
  link.name_key.assign(reinterpret_cast<const char*>(bytes + kZoneLinkNameKey), kNameKeyLength);
  // Only lower-case ASCII letters are refused; other bytes of the key are taken as they are.
  if (std::any_of(link.name_key.begin(), link.name_key.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return which + "the name key is not upper-cased";
  const int zone_size = version == kZonesOnly ? kZoneLinkZoneSize : kZoneLinkZoneSizeWithCountry;
  const char* zone = reinterpret_cast<const char*>(bytes + kZoneLinkZone);
  // A field with no NUL gives a length equal to the field size, which is more than zone_room
  // allows, so the zone fails below.
  const std::size_t length = strnlen(zone, static_cast<std::size_t>(zone_size));
  link.zone.assign(zone, length);
  link.country.clear();
  if (version == kWithCountries) {
    const char* country = reinterpret_cast<const char*>(bytes + kZoneLinkCountry);
    // Two NUL bytes mean no country; anything else must be two capital letters.
    if (country[0] != '\0' || country[1] != '\0') {
      link.country.assign(country, kCountryCodeLength);
      if (!country_text_sound(link.country)) return which + "the country is not two letters";
    }
    if (bytes[kZoneLinkCountry + 2] != 0 || bytes[kZoneLinkCountry + 3] != 0)
      return which + "bytes follow the country";
  }
  const bool zone_may_be_empty = !link.country.empty();
  // An empty zone is allowed only in an entry that has a country.
  if (!(zone_may_be_empty && link.zone.empty()) && !zone_text_sound(link.zone, zone_room(version)))
    return which + "the zone name is empty, too long or holds a character no zone name has";
  // Once the name ends, every byte to the end of the field must be NUL.
  if (std::any_of(zone + length, zone + zone_size, [](char c) { return c != '\0'; }))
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
  if ((version != kZonesOnly && version != kWithCountries) || link_size != kZoneLinkSize)
    return "version " + std::to_string(version) + " with links of " + std::to_string(link_size) +
           " bytes is not known";
  // Widened to 64 bits, so count * kZoneLinkSize cannot wrap.
  const uint64_t count = read_le(header + kHeaderCount, 4);
  // The length is checked before resize, so a huge count in a short file never allocates.
  if (bytes.size() != kZoneLinkHeaderSize + count * kZoneLinkSize)
    return "its length of " + std::to_string(bytes.size()) + " bytes does not hold " +
           std::to_string(count) + " links";
  links.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string fault =
        link_fault(header + kZoneLinkHeaderSize + i * kZoneLinkSize, static_cast<int>(version),
                   i > 0 ? links[i - 1].record_position : 0, static_cast<int>(i), links[i]);
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace

std::string zone_link_name_key(std::string_view name_field) {
  // Cut to kNameKeyLength, padded with spaces and upper-cased in ASCII only; bytes above 127 stay
  // as they are.
  std::string key(name_field.substr(0, kNameKeyLength));
  key.resize(kNameKeyLength, ' ');
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

bool ZoneLinks::load(const std::string& directory, std::string& error) {
  // Cleared first, so any failure leaves an empty set.
  links_.clear();
  changed_ = false;
  std::vector<uint8_t> bytes;
  // When the file is absent, side_file_read leaves error as it was, so this returns true only if
  // error came in empty.
  if (side_file_read(directory, kZoneLinkFile, bytes, error) != SideFileRead::read) return error.empty();
  std::vector<ZoneLink> links;
  const std::string fault = parse_links(bytes, links);
  if (!fault.empty()) {
    error = "The zone link file " + database_path(directory_text(directory), kZoneLinkFileName) +
            " is damaged: " + fault + ".";
    return false;
  }
  // The set is taken only after every entry has passed.
  links_ = std::move(links);
  return true;
}

bool ZoneLinks::save(const std::string& directory, std::string& error, bool sync,
                     const char* file_name) {
  const bool countries =
      std::any_of(links_.begin(), links_.end(), [](const ZoneLink& link) { return !link.country.empty(); });
  // Zero-filled, so the ends of zone fields and absent countries are NUL, as load demands.
  std::vector<uint8_t> bytes(kZoneLinkHeaderSize + links_.size() * kZoneLinkSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  write_le(bytes.data() + kHeaderVersion, 2, countries ? kWithCountries : kZonesOnly);
  write_le(bytes.data() + kHeaderLinkSize, 2, kZoneLinkSize);
  write_le(bytes.data() + kHeaderCount, 4, static_cast<uint32_t>(links_.size()));
  for (std::size_t i = 0; i < links_.size(); ++i) {
    uint8_t* link = bytes.data() + kZoneLinkHeaderSize + i * kZoneLinkSize;
    write_le(link, 4, static_cast<uint32_t>(links_[i].record_position));
    std::memcpy(link + kZoneLinkNameKey, links_[i].name_key.data(), kNameKeyLength);
    // No NUL is copied; the zero fill ends the zone. link and set_country keep the zone within the
    // field's room.
    std::memcpy(link + kZoneLinkZone, links_[i].zone.data(), links_[i].zone.size());
    std::memcpy(link + kZoneLinkCountry, links_[i].country.data(), links_[i].country.size());
  }
  const SideFileWrite written = side_file_replace(directory, kZoneLinkFile, bytes, error, sync, file_name);
  // Not synced, the file holds the set all the same.
  if (written != SideFileWrite::failed) changed_ = false;
  return written == SideFileWrite::replaced;
}

std::vector<ZoneLink>::iterator ZoneLinks::first_at_or_after(int32_t position) {
  // Valid only while links_ stays sorted by position, which inserting at this point keeps.
  return std::lower_bound(links_.begin(), links_.end(), position,
                          [](const ZoneLink& link, int32_t p) { return link.record_position < p; });
}

ZoneLink& ZoneLinks::entry_for(int32_t position, std::string_view name_field) {
  auto at = first_at_or_after(position);
  // A new entry goes in at the lower_bound point; an entry that is already there gets a fresh name
  // key.
  if (at == links_.end() || at->record_position != position) at = links_.insert(at, ZoneLink{position, "", "", ""});
  at->name_key = zone_link_name_key(name_field);
  changed_ = true;
  return *at;
}

const ZoneLink* ZoneLinks::matching(int32_t position, std::string_view name_field) {
  const auto found = first_at_or_after(position);
  if (found == links_.end() || found->record_position != position) return nullptr;
  if (found->name_key == zone_link_name_key(name_field)) return &*found;
  // The record at this position now has another name, so the old link is dropped.
  links_.erase(found);
  changed_ = true;
  return nullptr;
}

const std::string* ZoneLinks::zone_of(int32_t position, std::string_view name_field) {
  const ZoneLink* link = matching(position, name_field);
  // An entry that holds only a country has no zone.
  return link != nullptr && !link->zone.empty() ? &link->zone : nullptr;
}

const std::string* ZoneLinks::country_of(int32_t position, std::string_view name_field) {
  const ZoneLink* link = matching(position, name_field);
  return link != nullptr && !link->country.empty() ? &link->country : nullptr;
}

bool ZoneLinks::link(int32_t position, std::string_view name_field, const std::string& zone) {
  // The wider version 1 room is checked first; the narrower room applies only when the entry
  // already has a country.
  if (!position_sound(position) || !zone_text_sound(zone, zone_room(kZonesOnly))) return false;
  const auto at = first_at_or_after(position);
  const bool has_country = at != links_.end() && at->record_position == position && !at->country.empty();
  // A country leaves less room for the zone.
  if (has_country && !zone_text_sound(zone, zone_room(kWithCountries))) return false;
  entry_for(position, name_field).zone = zone;
  return true;
}

bool ZoneLinks::set_country(int32_t position, std::string_view name_field, const std::string& country) {
  if (!position_sound(position) || !country_text_sound(country)) return false;
  const auto at = first_at_or_after(position);
  // A country is refused when the entry's zone is too long to share its field with one.
  if (at != links_.end() && at->record_position == position && at->zone.size() > zone_room(kWithCountries))
    return false;
  entry_for(position, name_field).country = country;
  return true;
}

bool ZoneLinks::unlink(int32_t position) {
  const auto at = first_at_or_after(position);
  if (at == links_.end() || at->record_position != position || at->zone.empty()) return false;
  // An entry that keeps a country stays, with its zone cleared.
  if (at->country.empty())
    links_.erase(at);
  else
    at->zone.clear();
  changed_ = true;
  return true;
}

bool ZoneLinks::forget(int32_t position) {
  const auto at = first_at_or_after(position);
  if (at == links_.end() || at->record_position != position) return false;
  links_.erase(at);
  changed_ = true;
  return true;
}

bool ZoneLinks::carry(int32_t from, std::string_view old_name, ZoneLinks& target, int32_t to,
                      std::string_view new_name) {
  const ZoneLink* found = matching(from, old_name);
  if (found == nullptr || !position_sound(to)) return false;
  // Copied because forget erases the entry that found points to.
  const ZoneLink held = *found;
  forget(from);
  // The entry in target takes the new name's key, whatever key it had before.
  ZoneLink& entry = target.entry_for(to, new_name);
  entry.zone = held.zone;
  entry.country = held.country;
  return true;
}
