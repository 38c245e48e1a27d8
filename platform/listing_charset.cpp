/*
 * Converts stored listing bytes for a printer in one of three modes fixed at construction. Raw
 * passes the bytes through, and UTF-8 runs each byte through the screen's code page table. Any
 * other set does the same, then feeds the UTF-8 through an iconv handle the object owns and
 * closes. A move hands the handle over and leaves the source with none.
 */
#include "platform/listing_charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr char kFormFeed = '\x0C';
constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr const char kUtf8[] = "UTF-8";
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

bool passes_unchanged(unsigned char byte) {
  return byte == kFormFeed || byte == kCarriageReturn || byte == kLineFeed ||
         (byte >= 0x20 && byte < 0x7F);
}

std::size_t utf8_length(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

ListingCharset::ListingCharset(const char* codeset) {
  // A null codeset leaves raw_ true, so convert returns the bytes as given.
  if (codeset == nullptr) return;
  raw_ = false;
  if (std::strcmp(codeset, kUtf8) == 0) return;
  const iconv_t to_set = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), kUtf8);
  // If iconv cannot open the set, iconv_ stays null and convert returns UTF-8.
  if (to_set != kNoIconv) iconv_ = to_set;
}

ListingCharset::~ListingCharset() {
  if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
}

ListingCharset::ListingCharset(ListingCharset&& other) noexcept
    : raw_(other.raw_), iconv_(std::exchange(other.iconv_, nullptr)) {}

ListingCharset& ListingCharset::operator=(ListingCharset&& other) noexcept {
  if (this != &other) {
    if (iconv_ != nullptr) iconv_close(static_cast<iconv_t>(iconv_));
    raw_ = other.raw_;
    iconv_ = std::exchange(other.iconv_, nullptr);
  }
  return *this;
}

std::string ListingCharset::convert(std::string_view listing) {
  if (raw_) return std::string(listing);
  std::string utf8;
  utf8.reserve(listing.size());
  for (const char c : listing) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (passes_unchanged(byte))
      utf8 += c;
    else
      append_utf8(utf8, cp437_to_unicode(byte));
  }
  if (iconv_ == nullptr) return utf8;

  const iconv_t to_set = static_cast<iconv_t>(iconv_);
  std::string out;
  char buffer[1024];
  char* in = utf8.data();
  std::size_t in_left = utf8.size();
  while (in_left > 0) {
    char* next = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t result = iconv(to_set, &in, &in_left, &next, &room);
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    // E2BIG only means the buffer filled: what fit is already appended, and the loop calls again.
    // Any other error stops at a character the set cannot convert.
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the set cannot take even transliterated.
      out += '?';
      // Skips one UTF-8 character by its lead byte, capped at what is left; the input came from
      // append_utf8, so the lead bytes line up.
      const std::size_t skip = std::min(utf8_length(static_cast<unsigned char>(*in)), in_left);
      in += skip;
      in_left -= skip;
    }
  }
  // Back to the initial shift state, for the sets that have one.
  char* next = buffer;
  std::size_t room = sizeof buffer;
  // Null input asks iconv for the bytes that return a stateful set to its initial shift state.
  iconv(to_set, nullptr, nullptr, &next, &room);
  out.append(buffer, static_cast<std::size_t>(next - buffer));
  return out;
}

}  // namespace platform
