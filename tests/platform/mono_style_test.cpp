// The attributes that stand in for colours where the terminal shows none.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/mono_style.h"
#include "platform/terminal.h"

namespace {

using platform::MonoStyle;

std::uint8_t attribute(int foreground, int background) {
  return static_cast<std::uint8_t>((background << 4) | (foreground & 0x0F) |
                                   (foreground >= 128 ? 0x80 : 0));
}

TEST(MonoStyle, EachUseOfColourOnTheScreens) {
  constexpr int kBlue = 1;
  struct Case {
    const char* what;
    int foreground, background, ground;
    MonoStyle style;
  };
  const Case cases[] = {
      {"frame and text", 15, 1, kBlue, {}},
      {"hint line", 14, 1, kBlue, {.bold = true}},
      {"menu's F2 line", 11, 1, kBlue, {.bold = true}},
      {"time in daylight saving", 7, 1, kBlue, {.dim = true}},
      {"blanks in blue on blue", 1, 1, kBlue, {}},
      {"field", 7, 0, kBlue, {.reverse = true}},
      {"error message", 4, 0, kBlue, {.bold = true, .reverse = true}},
      {"shadow", 8, 0, kBlue, {.dim = true}},
      {"directory box", 15, 3, kBlue, {.bold = true}},
      {"create box", 15, 4, kBlue, {.bold = true}},
      {"blinking notice", 128 + 15, 1, kBlue, {.blink = true}},
      {"printing notice", 128 + 9, 1, kBlue, {.bold = true, .blink = true}},
      // A page cleared to black is its own ground: nothing stands out.
      {"start page", 15, 0, 0, {}},
      {"page cleared at the end", 7, 0, 0, {.dim = true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::mono_style(attribute(c.foreground, c.background), c.ground), c.style)
        << c.what;
}

TEST(MonoStyle, TheGroundIsTheBackgroundOfMostCells) {
  std::vector<std::uint8_t> page(platform::kPageBytes, 0);
  EXPECT_EQ(platform::page_ground(page.data()), 0);
  for (int i = 0; i < platform::kPageCells; ++i) page[2 * i + 1] = attribute(15, 1);
  EXPECT_EQ(platform::page_ground(page.data()), 1);
  // A box over most of the page makes its colour the ground.
  for (int i = 0; i < platform::kPageCells / 2 + 1; ++i) page[2 * i + 1] = attribute(7, 3);
  EXPECT_EQ(platform::page_ground(page.data()), 3);
  // The blink bit is no colour of the background.
  for (int i = 0; i < platform::kPageCells; ++i) page[2 * i + 1] = attribute(128 + 15, 4);
  EXPECT_EQ(platform::page_ground(page.data()), 4);
}

}  // namespace
