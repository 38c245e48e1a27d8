// The keyboard decoder: what terminals send, turned into PC key codes.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

struct Case {
  const char* bytes;
  int code;
  bool extended;
};

keys::Decoded decode(const std::string& bytes, bool more = false) {
  return keys::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), more);
}

TEST(Keys, SequencesOfCommonTerminals) {
  const Case table[] = {
      // plain keys
      {"a", 'a', false}, {"\r", 13, false}, {"\n", 13, false}, {"\x7f", 8, false},
      {"\b", 8, false}, {"\t", 9, false}, {"\x03", 3, false},
      // xterm and VT function keys
      {"\x1bOP", keys::kF1, true}, {"\x1bOS", keys::kF4, true}, {"\x1b[11~", keys::kF1, true},
      {"\x1b[15~", keys::kF5, true}, {"\x1b[17~", keys::kF6, true}, {"\x1b[20~", keys::kF9, true},
      {"\x1b[21~", keys::kF10, true}, {"\x1b[23~", keys::kF11, true}, {"\x1b[24~", keys::kF12, true},
      {"\x1b[1;2P", keys::kF1, true},  // with a modifier
      // Linux console F1-F5
      {"\x1b[[A", keys::kF1, true}, {"\x1b[[E", keys::kF5, true},
      // cursor and editing keys, normal and application modes
      {"\x1b[A", keys::kUp, true}, {"\x1bOB", keys::kDown, true}, {"\x1b[C", keys::kRight, true},
      {"\x1b[D", keys::kLeft, true}, {"\x1b[H", keys::kHome, true}, {"\x1b[F", keys::kEnd, true},
      {"\x1b[1~", keys::kHome, true}, {"\x1b[4~", keys::kEnd, true}, {"\x1b[7~", keys::kHome, true},
      {"\x1b[2~", keys::kInsert, true}, {"\x1b[3~", keys::kDelete, true},
      {"\x1b[5~", keys::kPageUp, true}, {"\x1b[6~", keys::kPageDown, true},
      {"\x1b[Z", keys::kShiftTab, true}, {"\x1bOM", 13, false},
  };
  for (const Case& c : table) {
    keys::Decoded key = decode(c.bytes);
    EXPECT_EQ(key.consumed, std::string(c.bytes).size()) << c.bytes + 1;
    EXPECT_EQ(key.code, c.code) << c.bytes + 1;
    EXPECT_EQ(key.extended, c.extended) << c.bytes + 1;
  }
}

TEST(Keys, EscapeWaitsForTheRestOfASequence) {
  EXPECT_EQ(decode("\x1b", true).consumed, 0u);  // may be the start of a sequence
  keys::Decoded lone = decode("\x1b", false);     // nothing more came: the Esc key
  EXPECT_EQ(lone.consumed, 1u);
  EXPECT_EQ(lone.code, 27);
  EXPECT_EQ(decode("\x1b[2", true).consumed, 0u);
  EXPECT_EQ(decode("\x1b[2", false).code, -1);
  keys::Decoded twice = decode("\x1b\x1b");
  EXPECT_EQ(twice.consumed, 1u);
  EXPECT_EQ(twice.code, 27);
}

TEST(Keys, UnknownSequencesAreSwallowedWhole) {
  for (const char* bytes : {"\x1b[99~", "\x1b[E", "\x1b[200~"}) {
    keys::Decoded key = decode(bytes);
    EXPECT_EQ(key.consumed, std::string(bytes).size()) << bytes + 1;
    EXPECT_EQ(key.code, -1) << bytes + 1;
  }
  // Esc typed ahead of another key is the Esc key, then that key.
  for (const char* bytes : {"\x1bx", "\x1b" "1", "\x1b\r"}) {
    keys::Decoded key = decode(bytes);
    EXPECT_EQ(key.consumed, 1u) << bytes + 1;
    EXPECT_EQ(key.code, 27) << bytes + 1;
  }
  // Two keys in one read: the first is taken alone.
  keys::Decoded first = decode("\x1b[Ax");
  EXPECT_EQ(first.consumed, 3u);
  EXPECT_EQ(first.code, keys::kUp);
}

TEST(Keys, Utf8BecomesCodePage437) {
  keys::Decoded e_acute = decode("\xc3\xa9");
  EXPECT_EQ(e_acute.consumed, 2u);
  EXPECT_EQ(e_acute.code, 0x82);
  EXPECT_EQ(decode("\xe2\x82", true).consumed, 0u);
  // A character the code page lacks is typed as its stand-in, one key for
  // each of its characters.
  struct StandIn {
    const char* bytes;
    const char* typed;
  };
  for (const StandIn& c : {StandIn{"\xc3\xa3", "a"}, StandIn{"\xc5\x81", "L"}, StandIn{"\xc5\x91", "o"},
                           StandIn{"\xc8\x99", "s"}, StandIn{"\xe2\x80\x99", "'"},
                           StandIn{"\xc5\x93", "oe"}}) {
    const keys::Decoded key = decode(c.bytes);
    EXPECT_EQ(key.consumed, std::string(c.bytes).size()) << c.bytes;
    EXPECT_EQ(std::string(1, static_cast<char>(key.code)) + key.more, c.typed) << c.bytes;
    EXPECT_FALSE(key.extended);
  }
  // What the code page cannot hold as text and has no stand-in for is a
  // key of its own, so that a field can refuse it aloud: a character it
  // lacks, or one it has only in place of a control byte or DEL.
  for (const char* bytes : {"\xe4\xb8\xad", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xd0\x96",
                            "\xe2\x98\xba", "\xe2\x8c\x82"}) {
    const keys::Decoded key = decode(bytes);
    EXPECT_EQ(key.consumed, std::string(bytes).size()) << bytes;
    EXPECT_EQ(key.code, keys::kNotInCodePage) << bytes;
    EXPECT_FALSE(key.extended);
  }
  // A broken sequence is no character at all.
  EXPECT_EQ(decode("\x82").code, -1);
  EXPECT_EQ(decode("\xc3x").code, -1);
}

TEST(Keys, EncodingRoundTrips) {
  for (int scan : {keys::kF1, keys::kF2, keys::kF5, keys::kF9, keys::kF10, keys::kF11, keys::kF12,
                   keys::kHome, keys::kEnd, keys::kUp, keys::kDown, keys::kLeft, keys::kRight,
                   keys::kInsert, keys::kDelete, keys::kShiftTab, keys::kPageUp, keys::kPageDown}) {
    keys::Decoded key = decode(keys::encode(scan, true));
    EXPECT_TRUE(key.extended);
    EXPECT_EQ(key.code, scan);
  }
  EXPECT_EQ(decode(keys::encode(8)).code, 8);
}

TEST(Cp437, MapsEveryByteAndBack) {
  for (int byte = 1; byte < 256; ++byte)
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<std::uint8_t>(byte))),
              byte == 0xFF ? 0xFF : byte)
        << byte;
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');
  EXPECT_EQ(cp437_to_unicode(0xB3), U'\u2502');
}

}  // namespace
