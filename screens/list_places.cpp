// Menu choice 4: every place in name order, 18 to a page, with its GMT
// adjust, daylight-saving flag and master clock screen. Changes nothing.
#include <cstddef>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "index/index_search.h"
#include "platform/keys.h"
#include "screens/screens.h"

namespace {

constexpr int kPage = 1;
constexpr int kFirstRow = 5;
constexpr int kLastRow = 22;
constexpr int kSectionListRead = 213;

constexpr int kHeadingColour = kLightCyan;
constexpr int kPlaceColour = kBrightWhite;

// The headings, the last three as one text with its gaps.
constexpr ScreenText kHeadings[] = {
    {3, 4, kHeadingColour, kBlue, "Place"},
    {3, 46, kHeadingColour, kBlue, "GMT Offset  DST  Master Screen"},
};
constexpr int kUnderlineRow = 4;

// One column of the list: the underline of its heading, and the record
// field shown under it as stored (at most width characters).
struct ListColumn {
  int underline_column, underline_width;
  int column;
  std::size_t offset;  // of the record field
  int width;
};

constexpr ListColumn kListColumns[] = {
    {4, 40, 4, offsetof(PlaceRecord, name), 40},            // Place
    {46, 10, 48, offsetof(PlaceRecord, gmt_adjust), 7},     // GMT Offset
    {58, 3, 59, offsetof(PlaceRecord, dst_applies), 1},     // DST
    {63, 13, 69, offsetof(PlaceRecord, master_screen), 1},  // Master Screen
};

// Rows of places, cleared for the next page of them.
constexpr Area kPlaceRows{kFirstRow, 4, kLastRow - kFirstRow + 1, 74, kBrightWhite, kBlue};
constexpr ScreenText kMorePrompt{24, screen::kCentre, kBrightWhite, kBlue,
                                 "Press ESC to quit, any other key to continue..."};
constexpr Area kPromptLine{24, 4, 1, 74, kBrightWhite, kBlue};
constexpr MessageLine kEndOfFile{24, screen::kCentre, kBrightWhite, kBlue, kBlue, kMessageWait};

void draw_list_screen() {
  clear_page(kPage, kHeadingColour, kBlue);
  draw_title(kPage, "List Place Entries");
  draw_texts(kPage, kHeadings);
  for (const ListColumn& column : kListColumns) {
    const std::string dashes(static_cast<std::size_t>(column.underline_width), '-');
    put_text(kPage, kHeadingColour, kBlue, kUnderlineRow, column.underline_column, dashes.c_str());
  }
  show_page(kPage);
}

// Writes the place on its row: every column's field, as stored.
void draw_place_line(const PlaceRecord& record, int row) {
  const char* base = reinterpret_cast<const char*>(&record);
  for (const ListColumn& column : kListColumns) {
    const char* field = base + column.offset;
    const std::string text(field, strnlen(field, static_cast<std::size_t>(column.width)));
    put_text(kPage, kPlaceColour, kBlue, row, column.column, text.c_str());
  }
}

}  // namespace

void list_places(PlaceDatabase& db, PlaceRecord& record) {
  draw_list_screen();
  place_list_first(db);
  int row = kFirstRow;
  for (;;) {
    int32_t position = 0;
    if (place_list_next(db, record, position, "Read error",
                        kSectionListRead) == kIndexEnd)
      break;
    draw_place_line(record, row);
    if (row < kLastRow) {
      ++row;
      continue;
    }
    draw_text(kPage, kMorePrompt);
    if (key_read_whole() == keys::kEsc) return;
    blank(kPage, kPlaceRows);
    row = kFirstRow;
  }
  blank(kPage, kPromptLine);
  show_message(kPage, kEndOfFile, "End of file reached.");
}
