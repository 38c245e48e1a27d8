/*
 * Unpacks each layout piece into the positional arguments of the screen, field editor or message
 * box call that draws it, so that screen tables never have to spell out argument order.
 */
#include "console/layout.h"

#include "console/field_editor.h"
#include "console/message_box.h"

void draw_text(int page, const ScreenText& text) {
  put_text(page, text.foreground, text.background, text.row, text.column, text.text);
}

void draw_frame(int page, const Frame& frame) {
  // A Frame's bool shadow is passed as the 1 or 0 that draw_box takes.
  draw_box(page, frame.foreground, frame.background, frame.top, frame.left, frame.bottom,
           frame.right, frame.style, frame.shadow ? 1 : 0);
}

void blank(int page, const Area& area) {
  blank_area(page, area.foreground, area.background, area.row, area.column, area.rows, area.width);
}

int edit_field_at(int page, const FieldPlace& place, char* buffer, const char* key_mask,
                  int editor_mode) {
  return edit_field(page, place.foreground, place.background, place.row, place.column, buffer,
                    place.width - 1, key_mask, editor_mode);
}

void show_message(int page, const MessageLine& line, const char* text) {
  message_box(page, line.foreground, line.background, line.row, line.column, text,
              line.erase_background, line.flags, line.rows);
}
