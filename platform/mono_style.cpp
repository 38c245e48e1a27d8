#include "platform/mono_style.h"

#include <array>

#include "platform/terminal.h"

namespace platform {
namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kWhite = 15;

// A foreground with a hue of its own: neither black, grey nor white.
bool chromatic(int foreground) {
  return foreground != kBlack && foreground != kLightGrey && foreground != kDarkGrey &&
         foreground != kWhite;
}

}  // namespace

int page_ground(const std::uint8_t* cells) {
  std::array<int, 8> count{};
  for (int i = 0; i < kPageCells; ++i) ++count[(cells[2 * i + 1] >> 4) & 0x07];
  int ground = 0;
  for (int background = 1; background < 8; ++background)
    if (count[background] > count[ground]) ground = background;
  return ground;
}

MonoStyle mono_style(std::uint8_t attribute, int ground) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  MonoStyle style;
  style.blink = (attribute & 0x80) != 0;
  // Text in the colour of its background cannot be seen: blanks stay blank.
  if (foreground == background) return style;
  if (background == ground) {
    style.bold = chromatic(foreground);
    style.dim = foreground == kLightGrey || foreground == kDarkGrey;
  } else if (background == kBlack) {
    // Dark grey on black is the shadow of a box; anything else on black
    // over another ground is a field or a message.
    style.dim = foreground == kDarkGrey;
    style.reverse = foreground != kDarkGrey;
    style.bold = style.reverse && chromatic(foreground);
  } else {
    style.bold = true;  // a box of its own colour: a dialog, a question
  }
  return style;
}

}  // namespace platform
