#include "store/zone_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/database_path.h"
#include "store/place_record.h"

namespace {

constexpr char kMagic[8] = {'H', 'L', 'Z', 'L', 'I', 'N', 'K', 'S'};
constexpr int kVersion = 1;
constexpr int kHeaderVersion = 8;
constexpr int kHeaderLinkSize = 10;
constexpr int kHeaderCount = 12;
constexpr mode_t kDefaultMode = 0644;

uint32_t read_le(const uint8_t* p, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

void write_le(uint8_t* p, int size, uint32_t value) {
  for (int i = 0; i < size; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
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

// The whole of fd, or false with errno set.
bool read_all(int fd, std::vector<uint8_t>& bytes) {
  uint8_t block[16384];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    bytes.insert(bytes.end(), block, block + count);
  }
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// The permissions of a new link file: those of the file it replaces, else
// those of HL.DAT, so that whoever may change the database may change its
// links.
mode_t link_file_mode(const std::string& path, const std::string& directory) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0 || stat(database_path(directory, kDataFileName).c_str(), &status) == 0)
    return status.st_mode & 07777;
  return kDefaultMode;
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
  const std::string path = database_path(directory_text(directory), kZoneLinkFileName);
  // Without blocking, so that a FIFO in the file's place is refused rather
  // than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    error = system_error("Cannot open the zone link file", path);
    return false;
  }
  struct stat status;
  std::vector<uint8_t> bytes;
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const bool read_whole = regular && read_all(fd, bytes);
  const int read_errno = errno;
  close(fd);
  if (!regular) {
    error = "The zone link file " + path + " is not a regular file.";
    return false;
  }
  if (!read_whole) {
    errno = read_errno;
    error = system_error("Cannot read the zone link file", path);
    return false;
  }

  std::vector<ZoneLink> links;
  const std::string fault = parse_links(bytes, links);
  if (!fault.empty()) {
    error = "The zone link file " + path + " is damaged: " + fault + ".";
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

  const std::string folder = directory_text(directory);
  const std::string path =
      file_name != nullptr ? folder + file_name : database_path(folder, kZoneLinkFileName);
  std::string temporary = folder + "." + kZoneLinkFileName + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = system_error("Cannot write the zone links in", folder);
    return false;
  }
  const bool written = fchmod(fd, link_file_mode(path, folder)) == 0 && write_all(fd, bytes) &&
                       (!sync || fsync(fd) == 0);
  const int write_errno = errno;
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    if (!written) errno = write_errno;
    error = system_error("Cannot write the zone link file", path);
    ::unlink(temporary.c_str());
    return false;
  }
  changed_ = false;
  if (!sync) return true;
  // The rename reaches the disk with the directory.
  const int directory_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = directory_fd >= 0 && fsync(directory_fd) == 0;
  if (directory_fd >= 0) close(directory_fd);
  if (!synced) {
    error = system_error("Cannot sync the directory", folder);
    return false;
  }
  return true;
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
