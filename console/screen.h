// The screen layer: four in-memory display pages of 25 x 80 cells, each a
// code page 437 character byte and an attribute byte (background x 16 +
// foreground, bit 7 blink), and the one page that is shown. Rows and columns
// count from 1; column 99 centres a text on its row. Drawing writes cells
// only and never moves the cursor; a hidden page shows nothing until
// show_page, which presents it whole. Writes past a page's last cell are
// clipped. The pages belong to the active terminal session (session.h),
// and the terminal is reached only through it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/terminal.h"

namespace screen {
// A page is what the terminal presents; a session has kDisplayPages of them.
using platform::kColumns;
using platform::kPageBytes;  // 4000
using platform::kPageCells;
using platform::kRows;
constexpr int kCentre = 99;
}  // namespace screen

// PC colour numbers.
enum Colour : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
  kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
  kLightRed = 12, kLightMagenta = 13, kYellow = 14,
  kBrightWhite = 15, kBlink = 128,
};

// Cursor shapes of set_cursor.
enum CursorShape : int { kCursorHidden = 0, kCursorUnderline = 1, kCursorBlock = 2 };

int select_text_mode();
void restore_video_mode(int rows);
int show_page(int page);
void set_border_colour(int colour);
void set_cursor(int shape);
void move_cursor(int row, int column);
void clear_page(int page, int foreground, int background);
int put_text(int page, int foreground, int background, int row, int column, const char* text);
void blank_area(int page, int foreground, int background, int row, int column, int rows, int width);
void draw_box(int page, int foreground, int background, int top, int left, int bottom, int right,
              int style, int shadow);
void draw_title(int page, const char* title);
void save_page(int page, std::uint8_t* buffer);
void restore_page(int page, const std::uint8_t* buffer);
std::uint8_t char_at(int page, int row, int column);
void fill_chars(char* buffer, int count, char character);

// Beyond the PC operations: what tests and the terminal need.
std::uint8_t attribute_at(int page, int row, int column);
int shown_page();
int border_colour();
int cursor_shape();
void cursor_position(int& row, int& column);
// Why select_text_mode failed: what is wrong and what to do.
std::string text_mode_refusal();
// Makes the terminal show the shown page and cursor as they are now.
void screen_sync();
