// The character set a listing reaches the printer in. Places are stored in
// code page 437; a printer queue of today expects the locale's character
// set. ListingCharset turns listing bytes into that set: UTF-8 by the code
// page table the screen uses, any other set through iconv (with its
// transliteration, "?" for what the set lacks). Form feed, carriage return,
// line feed and ASCII text pass unchanged; the other control bytes stand
// for their code page glyphs, as on the screen. A raw charset keeps every
// byte, for a printer that speaks code page 437 itself. No I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class ListingCharset {
 public:
  // Keeps the bytes as stored.
  static ListingCharset raw() { return ListingCharset(nullptr); }
  // codeset as nl_langinfo(CODESET) names it: "UTF-8", "ISO-8859-1",
  // "ANSI_X3.4-1968"... A set iconv does not know gets UTF-8.
  explicit ListingCharset(const char* codeset);
  ~ListingCharset();
  ListingCharset(ListingCharset&& other) noexcept;
  ListingCharset& operator=(ListingCharset&& other) noexcept;
  ListingCharset(const ListingCharset&) = delete;
  ListingCharset& operator=(const ListingCharset&) = delete;

  // The bytes of listing text (whole characters: code page 437 has one
  // byte each) in this character set.
  std::string convert(std::string_view listing);

 private:
  bool raw_ = true;
  void* iconv_ = nullptr;  // an iconv_t from UTF-8, when the set is not UTF-8
};

}  // namespace platform
