/*
 * Keeps the active session's display pages in memory and writes them cell by cell, while the
 * terminal sees only what screen_sync presents. Every cell write goes through poke, which clips to
 * the page and marks the shown page dirty. Cursor calls only record the cursor and mark it dirty.
 * Drawing therefore shows nothing by itself; show_page syncs at once.
 */
#include "console/screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "console/session.h"

namespace {

DisplayState& display() { return active_session().display; }

// Background goes to the high nibble and foreground to the low one, and a foreground of kBlink or
// more also sets bit 7. For example, kYellow + kBlink (142) on kBlue gives 0x10 | 0x0E | 0x80 =
// 0x9E.
std::uint8_t attribute_of(int foreground, int background) {
  int attribute = ((background & 0x0F) << 4) | (foreground & 0x0F);
  if (foreground >= 128) attribute |= 0x80;
  return static_cast<std::uint8_t>(attribute);
}

// Writes one cell by its index in the page; cells outside the page are
// clipped.
void poke(int page, int index, std::uint8_t character, std::uint8_t attribute) {
  // Clipping is by cell index alone, so a write past column 80 lands at the start of the next row.
  // Only a write past the page's last cell is dropped.
  if (page < 0 || page >= kDisplayPages || index < 0 || index >= screen::kPageCells) return;
  DisplayState& state = display();
  state.pages[page][2 * index] = character;
  state.pages[page][2 * index + 1] = attribute;
  if (page == state.shown) state.page_dirty = true;
}

// Row 1, column 1 is cell 0, and row 25, column 80 is cell 1999.
int cell_index(int row, int column) { return (row - 1) * screen::kColumns + (column - 1); }

bool valid_page(int page) { return page >= 0 && page < kDisplayPages; }

}  // namespace

// Returns the row count when the terminal starts and 0 when it refuses; text_mode_refusal then
// says why.
int select_text_mode() { return active_session().terminal().start() ? screen::kRows : 0; }

std::string text_mode_refusal() { return active_session().terminal().start_refusal(); }

void restore_video_mode(int) { active_session().terminal().stop(); }

int show_page(int page) {
  if (!valid_page(page)) return 0;
  display().shown = page;
  display().page_dirty = true;
  screen_sync();
  return 1;
}

void set_border_colour(int colour) { display().border = colour; }

void set_cursor(int shape) {
  display().cursor_shape = shape;
  display().cursor_dirty = true;
}

void move_cursor(int row, int column) {
  display().cursor_row = row;
  display().cursor_column = column;
  display().cursor_dirty = true;
}

void clear_page(int page, int foreground, int background) {
  std::uint8_t attribute = attribute_of(foreground, background);
  for (int i = 0; i < screen::kPageCells; ++i) poke(page, i, ' ', attribute);
}

int put_text(int page, int foreground, int background, int row, int column, const char* text) {
  int length = static_cast<int>(std::strlen(text));
  // A 10-character text is centred at column 40 - 5 = 35, and the column used is returned.
  if (column == screen::kCentre) column = screen::kColumns / 2 - length / 2;
  std::uint8_t attribute = attribute_of(foreground, background);
  int start = cell_index(row, column);
  for (int i = 0; i < length; ++i)
    poke(page, start + i, static_cast<std::uint8_t>(text[i]), attribute);
  return column;
}

void blank_area(int page, int foreground, int background, int row, int column, int rows,
                int width) {
  std::uint8_t attribute = attribute_of(foreground, background);
  width = std::min(width, 81);
  for (int r = 0; r < rows; ++r) {
    int start = cell_index(row + r, column);
    for (int i = 0; i < width; ++i) poke(page, start + i, ' ', attribute);
  }
}

namespace {

struct BoxPieces {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxPieces kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxPieces kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Repaints the cells of one row from first to last (stopping before column
// 80) in dark grey on black, keeping their characters.
void shade(int page, int row, int first, int last) {
  if (row < 1 || row > screen::kRows) return;
  for (int column = first; column <= last && column < screen::kColumns; ++column)
    poke(page, cell_index(row, column), char_at(page, row, column), attribute_of(kDarkGrey, kBlack));
}

}  // namespace

void draw_box(int page, int foreground, int background, int top, int left, int bottom, int right,
              int style, int shadow) {
  // Style 1 draws single lines, and every other value draws double lines.
  const BoxPieces& piece = style == 1 ? kSingle : kDouble;
  std::uint8_t attribute = attribute_of(foreground, background);
  for (int row = top; row <= bottom; ++row) {
    // A box of one row gets only top corners and lines, since last_row excludes the top row.
    bool first_row = row == top, last_row = row == bottom && row != top;
    for (int column = left; column <= right; ++column) {
      std::uint8_t ch;
      if (column == left)
        ch = first_row ? piece.top_left : last_row ? piece.bottom_left : piece.vertical;
      else if (column == right)
        ch = first_row ? piece.top_right : last_row ? piece.bottom_right : piece.vertical;
      else
        ch = (first_row || last_row) ? piece.horizontal : ' ';
      poke(page, cell_index(row, column), ch, attribute);
    }
    // The shadow is two shaded cells right of every row but the top, plus the row below from left
    // + 2 to right + 2, so it sits offset down and right.
    if (shadow && row != top) shade(page, row, right + 1, right + 2);
  }
  if (shadow) shade(page, bottom + 1, left + 2, right + 2);
}

void draw_title(int page, const char* title) {
  char text[100];
  // The title is wrapped in the format's two edge characters and spaces, and is cut to fit the
  // 100-byte buffer.
  std::snprintf(text, sizeof text, "\xB4 %s \xC3", title);
  draw_box(page, kBrightWhite, kBlue, 1, 2, 25, 79, 1, 0);
  put_text(page, kBrightWhite, kBlue, 1, screen::kCentre, text);
}

void save_page(int page, std::uint8_t* buffer) {
  if (valid_page(page)) std::memcpy(buffer, display().pages[page].data(), screen::kPageBytes);
}

// The buffer must hold kPageBytes, and only restoring the shown page marks it for presenting.
void restore_page(int page, const std::uint8_t* buffer) {
  if (!valid_page(page)) return;
  std::memcpy(display().pages[page].data(), buffer, screen::kPageBytes);
  if (page == display().shown) display().page_dirty = true;
}

std::uint8_t char_at(int page, int row, int column) {
  int index = cell_index(row, column);
  if (!valid_page(page) || index < 0 || index >= screen::kPageCells) return 0;
  return display().pages[page][2 * index];
}

std::uint8_t attribute_at(int page, int row, int column) {
  int index = cell_index(row, column);
  if (!valid_page(page) || index < 0 || index >= screen::kPageCells) return 0;
  return display().pages[page][2 * index + 1];
}

void fill_chars(char* buffer, int count, char character) { std::memset(buffer, character, count); }

int shown_page() { return display().shown; }
int border_colour() { return display().border; }
int cursor_shape() { return display().cursor_shape; }

void cursor_position(int& row, int& column) {
  row = display().cursor_row;
  column = display().cursor_column;
}

void screen_sync() {
  TerminalSession& session = active_session();
  platform::Terminal& terminal = session.terminal();
  // While the terminal is not started the dirty flags stay set, so the first sync after start
  // presents page and cursor.
  if (!terminal.started()) return;
  DisplayState& state = session.display;
  if (state.page_dirty) {
    terminal.present(state.pages[state.shown].data());
    state.page_dirty = false;
    // The cursor is placed again after every present of the page.
    state.cursor_dirty = true;
  }
  if (state.cursor_dirty) {
    terminal.set_cursor(state.cursor_shape, state.cursor_row, state.cursor_column);
    state.cursor_dirty = false;
  }
}
