// Place fields as UTF-8 text and back: every character the form can type
// goes both ways unchanged; what it cannot type is refused with a reason.
#include <gtest/gtest.h>

#include <string>

#include "store/place_text.h"

namespace {

TEST(PlaceText, EveryTypeableByteGoesToUtf8AndBack) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    const char field[3] = {static_cast<char>(byte), 'x', '\0'};
    const std::string text = place_field_utf8(field, 2);
    std::string bytes, fault;
    ASSERT_TRUE(place_text_cp437(text, bytes, fault)) << byte << ": " << fault;
    EXPECT_EQ(bytes, std::string(field, 2)) << byte;
  }
}

TEST(PlaceText, FieldsLoseTrailingSpacesAndStopAtTheirWidthOrTerminator) {
  EXPECT_EQ(place_field_utf8("Z\x81rich   ", 9), "Z\xc3\xbcrich");
  EXPECT_EQ(place_field_utf8("  a  b  ", 8), "  a  b");
  EXPECT_EQ(place_field_utf8("abc\0def", 7), "abc");
  EXPECT_EQ(place_field_utf8("abcdef", 3), "abc");
}

// A character the code page lacks is stored as ICU's Latin-ASCII
// transliteration of it, and the name sounds as its stored form does.
TEST(PlaceText, CharactersTheCodePageLacksAreStoredAsTheirStandIns) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"S\xc3\xa3o Paulo", "Sao Paulo"},                 // a with tilde
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", "L\xa2" "dz"},          // L with stroke; o acute is in the code page
      {"Gy\xc5\x91r", "Gyor"},                           // o with double acute
      {"Bra\xc8\x99ov", "Brasov"},                       // s with comma below
      {"Martha\xe2\x80\x99s Vineyard", "Martha's Vineyard"},  // right single quotation mark
      {"\xc5\x92uf", "OEuf"},                            // a ligature gives two letters
      {"Z\xc3\xbcrich", "Z\x81rich"},                     // u umlaut is in the code page: kept
  };
  for (const Case& c : cases) {
    std::string bytes, fault;
    ASSERT_TRUE(place_text_cp437(c.text, bytes, fault)) << c.text << ": " << fault;
    EXPECT_EQ(bytes, c.stored) << c.text;
  }
}

TEST(PlaceText, WhatTheFormCannotTypeIsRefused) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"\xe2\x82\xac", "\"\xe2\x82\xac\" is not in code page 437"},   // the euro sign
      {"\xd0\x96", "\"\xd0\x96\" is not in code page 437"},           // Cyrillic Zhe
      {"\xe4\xb8\xad", "\"\xe4\xb8\xad\" is not in code page 437"},  // CJK
      {"\xe2\x98\xba", "\"\xe2\x98\xba\" cannot be typed into a place"},  // 0x01's glyph
      {"\xe2\x8c\x82", "\"\xe2\x8c\x82\" cannot be typed into a place"},  // 0x7F's glyph
      {"a\tb", "it holds a control character"},
      {"\x01" "91", "it holds a control character"},
      {"\xc3", "it is not UTF-8"},
      {"\xc0\xaf", "it is not UTF-8"},       // an overlong "/"
      {"\xed\xa0\x80", "it is not UTF-8"},   // a surrogate
      {"\x81", "it is not UTF-8"},
      {"\xf8\x88\x80", "it is not UTF-8"},  // no character starts with 0xF8
  };
  for (const Case& c : cases) {
    std::string bytes, fault;
    EXPECT_FALSE(place_text_cp437(c.text, bytes, fault)) << c.text;
    EXPECT_EQ(fault, c.fault);
  }
}

}  // namespace
