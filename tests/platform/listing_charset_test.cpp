// Listing bytes in code page 437 turned into the printer's character set.
#include <gtest/gtest.h>

#include <string>

#include "platform/listing_charset.h"

namespace {

// The listing reaches a destination in the locale's character set: the
// code page's letters, lines and Greek as UTF-8, or as the nearest a
// smaller set has; form feed, CR and LF as they are; raw keeps the bytes.
TEST(ListingCharset, ConvertsCodePage437) {
  const std::string listing = "Z\x81rich Montr\x82" "al \xc9\xcd\xbb \xe4 \x01\n\r\x0c";
  platform::ListingCharset utf8("UTF-8");
  EXPECT_EQ(utf8.convert(listing),
            "Z\u00fcrich Montr\u00e9al \u2554\u2550\u2557 \u03a3 \u263a\n\r\x0c");
  // Line by line, as the listing goes out, gives the same.
  EXPECT_EQ(utf8.convert("Z\x81rich\n") + utf8.convert("\x0c"), utf8.convert("Z\x81rich\n\x0c"));
  // A smaller set: its own letters where it has them, a transliteration or
  // "?" (as the C library's tables decide) where it has not.
  platform::ListingCharset latin1("ISO-8859-1");
  const std::string in_latin1 = latin1.convert(listing);
  EXPECT_EQ(in_latin1.substr(0, 13), "Z\xfcrich Montr\xe9");
  EXPECT_EQ(in_latin1.substr(in_latin1.size() - 3), "\n\r\x0c");
  platform::ListingCharset ascii("ANSI_X3.4-1968");
  const std::string in_ascii = ascii.convert(listing);
  EXPECT_EQ(in_ascii.substr(in_ascii.size() - 3), "\n\r\x0c");
  EXPECT_NE(in_ascii.find("rich Montr"), std::string::npos) << in_ascii;
  for (const char c : in_ascii) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << in_ascii;
  EXPECT_EQ(platform::ListingCharset::raw().convert(listing), listing);
  EXPECT_EQ(platform::ListingCharset("NO-SUCH-SET").convert("\x82"), "\u00e9");
}

}  // namespace
