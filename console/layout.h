// Screens stated as data. A screen keeps its layout in constexpr tables of
// these pieces and draws each with one call, so that its code reads as the
// screen looks: a text at its place in its colours, a framed box, an area
// blanked in its colours, a field's place, and a message line. Rows and
// columns count from 1; column screen::kCentre centres a text on its row.
// Nothing here keeps state: every piece is drawn on the page it is given.
#pragma once

#include <cstddef>

#include "console/screen.h"

struct ScreenText {
  int row, column;
  int foreground, background;
  const char* text;
};

// Line styles of draw_box.
enum BoxStyle : int { kSingleLine = 1, kDoubleLine = 2 };

// A box and, with shadow, the dark shade to its right and below.
struct Frame {
  int top, left, bottom, right;
  int foreground, background;
  BoxStyle style;
  bool shadow;
};

// rows x width cells from row and column, set to spaces in the colours.
struct Area {
  int row, column, rows, width;
  int foreground, background;
};

// The place, width and colours of a field edited with edit_field.
struct FieldPlace {
  int row, column, width;
  int foreground, background;
};

// A message of message_box.h: its place and colours, the background its
// line is erased to, its flags (kMessageBeep, kMessageWait), and the rows
// it may take, ending at its row, when it is wider than the frame.
struct MessageLine {
  int row, column;
  int foreground, background, erase_background;
  int flags;
  int rows = 1;
};

void draw_text(int page, const ScreenText& text);
void draw_frame(int page, const Frame& frame);
void blank(int page, const Area& area);

template <std::size_t N>
void draw_texts(int page, const ScreenText (&texts)[N]) {
  for (const ScreenText& text : texts) draw_text(page, text);
}

// edit_field on the field at place; buffer holds place.width characters
// and a NUL.
int edit_field_at(int page, const FieldPlace& place, char* buffer, const char* key_mask,
                  int editor_mode);

// message_box with the line's place, colours, flags and rows.
void show_message(int page, const MessageLine& line, const char* text);
