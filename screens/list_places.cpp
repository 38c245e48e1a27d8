// Menu choice 4: every place in name order, 18 to a page, with its GMT
// adjust, daylight-saving flag and master clock screen, and its time there
// now where its name leaves room: the 11 columns from 33, inside the
// place column (whose 40 columns a name seldom fills), after a name of at
// most 28 characters and a blank. The times run on with the minute while
// the page waits for its key. Changes nothing. In a horalis that only
// reads the database, the page shown is drawn again as soon as the program
// that changes it saves.
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "index/index_search.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "screens/change_wait.h"
#include "screens/screens.h"
#include "time/clock_table.h"
#include "time/time_there.h"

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
    {3, 33, kHeadingColour, kBlue, "Time there"},
    {3, 46, kHeadingColour, kBlue, "GMT Offset  DST  Master Screen"},
};
constexpr int kTimeColumn = 33;
constexpr std::size_t kLongestNameBeforeTime = kTimeColumn - 4 - 1;  // 28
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
// The end as a reader shows it while it waits for a key or a change.
constexpr const char kEndText[] = "End of file reached.  Press Any Key.";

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

// The times of the places of the page shown, as their clocks give them
// (a linked place its zone's), drawn again when the minute changes.
class PageTimes {
 public:
  PageTimes(const std::string& directory, int hour_format)
      : format_(std::string(hour_minute_format(hour_format)) + " %a") {
    zones_.load_links(directory);
  }

  void clear() { count_ = 0; }

  // The time of the place on row, where its name leaves room.
  void add(int row, const PlaceRecord& record, int32_t position) {
    const std::string_view name(record.name, kPlaceNameWidth);
    if (name.find_last_not_of(' ') + 1 > kLongestNameBeforeTime) return;
    Listed& listed = listed_[count_++];
    listed.row = row;
    clock_slot_fill(listed.slot, record, zones_.zone_of(position, name), "");
    draw(listed, platform::clock_now());
  }

  // Each second: the times of a new minute.
  void tick() {
    const std::time_t now = platform::clock_now();
    if (now / 60 == drawn_minute_) return;
    for (int i = 0; i < count_; ++i) draw(listed_[i], now);
  }

 private:
  struct Listed {
    int row = 0;
    ClockSlot slot;
  };

  void draw(Listed& listed, std::time_t now) {
    drawn_minute_ = now / 60;
    clock_slot_evaluate(listed.slot, now);
    char text[32];
    clock_slot_text(listed.slot, now, format_.c_str(), text, sizeof text);
    put_text(kPage, kPlaceColour, kBlue, listed.row, kTimeColumn, text);
  }

  std::string format_;
  ClockZones zones_;
  Listed listed_[kLastRow - kFirstRow + 1];
  int count_ = 0;
  std::time_t drawn_minute_ = 0;
};

// Draws the next page of the listing under way, in one batch of reads,
// with the times of its places: true when it is full (more may follow).
// last is the name key of its last place (unchanged when it has none).
bool draw_page(PlaceDatabase& db, PlaceRecord& record, PageTimes& times, std::string& last) {
  ReadBatch batch(db);
  blank(kPage, kPlaceRows);
  times.clear();
  for (int row = kFirstRow; row <= kLastRow; ++row) {
    int32_t position = 0;
    if (place_list_next(db, record, position, "Read error", kSectionListRead) == kIndexEnd) return false;
    draw_place_line(record, row);
    times.add(row, record, position);
    last = place_key(record, IndexRole::names, position).key;
  }
  return true;
}

// The end of the list: in a program that only reads the database, drawn
// without its wait, which read_key_or_change then makes.
void show_end(const PlaceDatabase& db) {
  blank(kPage, kPromptLine);
  if (!db.writable()) {
    message_box(kPage, kEndOfFile.foreground, kEndOfFile.background, kEndOfFile.row, kEndOfFile.column,
                kEndText, kEndOfFile.erase_background, 0);
    return;
  }
  show_message(kPage, kEndOfFile, "End of file reached.");
}

}  // namespace

void list_places(PlaceDatabase& db, PlaceRecord& record, int hour_format) {
  draw_list_screen();
  PageTimes times(db.directory(), hour_format);
  const KeyEachSecond running([&times] { times.tick(); });
  place_list_first(db);
  std::string page_after;  // the name key the page shown begins after (empty: the first)
  for (;;) {
    std::string last = page_after;
    const bool full = draw_page(db, record, times, last);
    if (full)
      draw_text(kPage, kMorePrompt);
    else
      show_end(db);
    if (!full && db.writable()) return;
    const int key = read_key_or_change(db);
    if (key == kDatabaseChanged) {
      // The page again, its links and times as they are now.
      times = PageTimes(db.directory(), hour_format);
      place_list_after(db, page_after);
      continue;
    }
    if (!full || key == keys::kEsc) return;
    page_after = last;
  }
}
