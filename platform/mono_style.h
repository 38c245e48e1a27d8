// How the PC colours of a page reach a terminal that shows none (one
// without colours, or any terminal under NO_COLOR): as the attributes
// terminals have. The ground is the background most cells of the page
// share. On the ground white text stays plain, coloured text is bold and
// grey text dim; a cell of another background stands out: reverse on
// black (fields, messages), bold in a box of its own colour, dim in a
// shadow. What a colour means is also carried by a mark or a word on the
// screens themselves; these attributes only keep the page readable.
#pragma once

#include <cstdint>

namespace platform {

struct MonoStyle {
  bool bold = false, dim = false, reverse = false, underline = false, blink = false;
  bool operator==(const MonoStyle&) const = default;
};

// The background (0-7) of the most cells of a page of kPageBytes bytes
// (character and attribute for each cell); the lower one on a tie.
int page_ground(const std::uint8_t* cells);

// The style of a PC attribute (background x 16 + foreground, bit 7 blink)
// on a page whose ground is ground.
MonoStyle mono_style(std::uint8_t attribute, int ground);

}  // namespace platform
