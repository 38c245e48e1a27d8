// Menu choice 4: every place in name order, 18 to a page, with its GMT
// adjust, daylight-saving flag and master clock screen. Changes nothing.
#include <cstring>

#include "console/keyboard.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "screens/screens.h"
#include "platform/keys.h"
#include "store/index_search.h"

namespace {

constexpr int kPage = 1;
constexpr int kFirstRow = 5;
constexpr int kLastRow = 22;
constexpr int kPromptRow = 24;
constexpr int kSectionListSeek = 212;
constexpr int kSectionListRead = 213;

struct Underline {
  int column, width;
};

// Under "Place", "GMT Offset", "DST" and "Master Screen".
constexpr Underline kUnderlines[] = {{4, 40}, {46, 10}, {58, 3}, {63, 13}};

void draw_list_screen() {
  clear_page(kPage, kLightCyan, kBlue);
  draw_title(kPage, "List Place Entries");
  put_text(kPage, kLightCyan, kBlue, 3, 4, "Place");
  put_text(kPage, kLightCyan, kBlue, 3, 46, "GMT Offset  DST  Master Screen");
  for (const Underline& line : kUnderlines) {
    char dashes[41] = {};
    for (int i = 0; i < line.width; ++i) dashes[i] = '-';
    put_text(kPage, kLightCyan, kBlue, 4, line.column, dashes);
  }
  show_page(kPage);
}

// Writes at most width characters of a record field.
void put_field(int row, int column, const char* field, std::size_t width) {
  char text[41];
  const std::size_t length = strnlen(field, width);
  std::memcpy(text, field, length);
  text[length] = '\0';
  put_text(kPage, kBrightWhite, kBlue, row, column, text);
}

// Writes the place on its row: name, GMT adjust, DST flag, screen, as stored.
void draw_place_line(const PlaceRecord& record, int row) {
  put_field(row, 4, record.name, 40);
  put_field(row, 48, record.gmt_adjust, 7);
  put_field(row, 59, record.dst_applies, 1);
  put_field(row, 69, record.master_screen, 1);
}

}  // namespace

void list_places(PlaceDatabase& db, PlaceRecord& record) {
  draw_list_screen();
  place_list_first(db);
  int row = kFirstRow;
  for (;;) {
    int32_t position = 0;
    if (place_list_next(db, record, position, "Seek Error", kSectionListSeek, "Read error",
                        kSectionListRead) == kIndexEnd)
      break;
    draw_place_line(record, row);
    if (row < kLastRow) {
      ++row;
      continue;
    }
    put_text(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre,
             "Press ESC to quit, any other key to continue...");
    if (key_read_whole() == keys::kEsc) return;
    blank_area(kPage, kBrightWhite, kBlue, kFirstRow, 4, kLastRow - kFirstRow + 1, 74);
    row = kFirstRow;
  }
  blank_area(kPage, kBrightWhite, kBlue, kPromptRow, 4, 1, 74);
  char text[] = "End of file reached.";
  message_box(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre, text, kBlue, kMessageWait);
}
