// The Master Clock: one screen (A-Z, 0-9) of up to 57 places, three columns
// of 19, each place's time in bright white in standard time and light grey
// while daylight saving is in force. The clock line changes every second,
// the place times every local minute; waiting is a keyboard wait that ends
// at the next second.
#include "timerules/master_clock.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "store/file_access.h"
#include "store/index_search.h"
#include "store/place_record.h"
#include "timerules/calendar.h"
#include "timerules/rule_text.h"

namespace {

constexpr int kPage = 1;
constexpr int kMenuPage = 0;
constexpr int kRowsPerColumn = 19;
constexpr int kSlotColumns = 3;
constexpr int kMaxSlots = kRowsPerColumn * kSlotColumns;  // 57
constexpr int kFirstRow = 4;
constexpr int kNameColumn = 4;
constexpr int kTimeColumn = 16;
constexpr int kColumnStep = 25;
constexpr int kAreaWidth = 73;
constexpr int kClockRow = 2;
constexpr int kPromptRow = 24;
constexpr int kOverflowColumn = 68;
constexpr int kCalculatingRow = 19;
constexpr int kDstExtraSeconds = 3600;

constexpr ScreenText kLegend[] = {
    {2, 4, kBrightWhite, kBlue, "In Standard Time"},
    {2, 59, kLightGrey, kBlue, "In Daylight Saving"},
};

constexpr const char kCalculating[] = "Calculating Time Zone Data...";
constexpr const char kOverflow[] = "*OVERFLOW*";
constexpr const char kNoOverflow[] = "          ";  // as wide as the marker

// Section numbers of the report lines of the screen build.
constexpr int kSectionFillSeek = 250;
constexpr int kSectionFillRead = 251;
constexpr int kSectionOverflowSeek = 255;
constexpr int kSectionOverflowRead = 256;

struct TimeFormats {
  const char* place;  // 11 characters
  const char* clock;
};
constexpr TimeFormats k12Hour = {"%I:%M%p %a", "%I:%M:%S%p %a"};
constexpr TimeFormats k24Hour = {"%H:%M %a  ", "%H:%M:%S %a"};

// One place of the screen being shown.
struct ClockSlot {
  int32_t offset;     // seconds added to GMT: standard, +3600 if DST at the build
  int16_t in_dst;     // 1 when daylight saving was in force at the last evaluation
  char short_name[11];
  char dst_start[8];
  char dst_end[8];
  char dst_applies;
};

struct ClockState {
  TimeFormats formats;
  char screen = 'A';
  int count = 0;                // places on the screen
  std::time_t last_second = 0;  // of the clock line last drawn
  int last_minute = -1;         // local minute of the place times last drawn
  bool first_build = true;
  ClockSlot slots[kMaxSlots];
};

// The records of one screen build. A build reads every record of the
// name index, in name order, which is no order at all in HL.DAT; a seek
// and a read per record would cost more than all the rest of the build.
// So the build looks at the data file through a read-only mapping, and
// through seek and read only when no mapping can be made (an empty file).
// Either way a record past the file's end or at a negative position is
// reported as the seek or read would have reported it.
class RecordSource {
 public:
  explicit RecordSource(PlaceDatabase& db) : db_(db) {
    struct stat status{};
    if (fstat(db.data_fd(), &status) != 0 || status.st_size <= 0) return;
    void* map = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED,
                     db.data_fd(), 0);
    if (map == MAP_FAILED) return;
    map_ = static_cast<const unsigned char*>(map);
    size_ = static_cast<std::size_t>(status.st_size);
  }
  ~RecordSource() {
    if (map_) munmap(const_cast<unsigned char*>(map_), size_);
  }
  RecordSource(const RecordSource&) = delete;
  RecordSource& operator=(const RecordSource&) = delete;

  void read(PlaceRecord& record, int32_t position, const char* seek_text, int seek_section,
            const char* read_text, int read_section) {
    if (!map_) {
      place_read_at(db_, record, position, seek_text, seek_section, read_text, read_section);
      return;
    }
    if (position < 0) report_fatal(seek_text, seek_section, EINVAL);
    if (static_cast<std::size_t>(position) + kPlaceRecordSize > size_)
      report_fatal(read_text, read_section, 0);
    std::memcpy(&record, map_ + position, kPlaceRecordSize);
  }

 private:
  PlaceDatabase& db_;
  const unsigned char* map_ = nullptr;
  std::size_t size_ = 0;
};

void slot_position(int index, int& row, int& column_offset) {
  row = kFirstRow + index % kRowsPerColumn;
  column_offset = kColumnStep * (index / kRowsPerColumn);
}

void draw_place_time(const ClockState& state, const ClockSlot& slot, int index,
                     std::time_t base) {
  int row, column_offset;
  slot_position(index, row, column_offset);
  std::time_t shown = base + slot.offset;
  std::tm fields{};
  gmtime_r(&shown, &fields);
  char text[32];
  std::strftime(text, sizeof text, state.formats.place, &fields);
  put_text(kPage, slot.in_dst ? kLightGrey : kBrightWhite, kBlue, row, kTimeColumn + column_offset,
           text);
}

// Draws the clock line for now and gives its local minute.
int draw_clock_line(const ClockState& state, std::time_t now) {
  std::tm fields{};
  localtime_r(&now, &fields);
  char text[32];
  std::strftime(text, sizeof text, state.formats.clock, &fields);
  put_text(kPage, kBrightWhite, kBlue, kClockRow, screen::kCentre, text);
  return fields.tm_min;
}

void fill_slot(ClockSlot& slot, const PlaceRecord& record) {
  std::memcpy(slot.short_name, record.short_name, sizeof slot.short_name);
  std::memcpy(slot.dst_start, record.dst_start, sizeof slot.dst_start);
  std::memcpy(slot.dst_end, record.dst_end, sizeof slot.dst_end);
  slot.short_name[sizeof slot.short_name - 1] = '\0';
  slot.dst_start[sizeof slot.dst_start - 1] = '\0';
  slot.dst_end[sizeof slot.dst_end - 1] = '\0';
  slot.dst_applies = record.dst_applies[0];
  slot.offset = gmt_adjust_seconds(record.gmt_adjust);
  slot.in_dst = static_cast<int16_t>(
      in_daylight_saving(slot.dst_start, slot.dst_end, slot.dst_applies, slot.offset));
  if (slot.in_dst == 1) slot.offset += kDstExtraSeconds;
}

void build_screen(PlaceDatabase& db, PlaceRecord& record, ClockState& state) {
  blank_area(kPage, kBrightWhite, kBlue, kFirstRow, kNameColumn, kRowsPerColumn, kAreaWidth);
  char prompt[64];
  std::snprintf(prompt, sizeof prompt, "Showing screen %c.  Press ESC to exit, or Screen key",
                state.screen);
  put_text(kPage, kBrightWhite, kBlue, kPromptRow, screen::kCentre, prompt);

  // The walk reads into the program's one record buffer.
  RecordSource records(db);
  IndexEntry entry;
  int count = 0;
  index_first(db.names());
  while (count < kMaxSlots && index_next(entry, db.names()) == 1) {
    records.read(record, entry.data_position, "Seek Error", kSectionFillSeek, "Read error",
                 kSectionFillRead);
    if (record.master_screen[0] != state.screen) continue;
    ClockSlot& slot = state.slots[count];
    fill_slot(slot, record);
    int row, column_offset;
    slot_position(count, row, column_offset);
    put_text(kPage, kBrightWhite, kBlue, row, kNameColumn + column_offset, slot.short_name);
    draw_place_time(state, slot, count, platform::clock_now());
    ++count;
  }

  // One more place of this screen means some did not fit.
  bool overflow = false;
  if (count == kMaxSlots)
    while (index_next(entry, db.names()) == 1) {
      records.read(record, entry.data_position, "Seek error", kSectionOverflowSeek, "Read error",
                   kSectionOverflowRead);
      if (record.master_screen[0] == state.screen) {
        overflow = true;
        break;
      }
    }
  if (overflow)
    put_text(kPage, kLightCyan, kBlue, kPromptRow, kOverflowColumn, kOverflow);
  else
    put_text(kPage, kBlue, kBlue, kPromptRow, kOverflowColumn, kNoOverflow);

  state.count = count;
  std::time_t now = platform::clock_now();
  state.last_minute = draw_clock_line(state, now);
  state.last_second = now;
  if (state.first_build) {
    show_page(kPage);
    state.first_build = false;
  }
  key_flush();
}

// The local minute has changed: new times and colours from the stored
// offsets. The offsets stay as built, so a change of the daylight-saving
// state shows in the colour only until the screen is built again.
void refresh_place_times(ClockState& state) {
  std::time_t base = platform::clock_now();
  for (int i = 0; i < state.count; ++i) {
    ClockSlot& slot = state.slots[i];
    slot.in_dst = static_cast<int16_t>(
        in_daylight_saving(slot.dst_start, slot.dst_end, slot.dst_applies, slot.offset));
    draw_place_time(state, slot, i, base);
  }
}

void tick(ClockState& state) {
  std::time_t now = platform::clock_now();
  if (now == state.last_second) return;
  state.last_second = now;
  int minute = draw_clock_line(state, now);
  if (minute == state.last_minute) return;
  state.last_minute = minute;
  refresh_place_times(state);
}

bool is_screen_key(int key) {
  return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

}  // namespace

int master_clock(PlaceDatabase& db, PlaceRecord& record, int hour_format) {
  put_text(kMenuPage, kBrightWhite | kBlink, kBlue, kCalculatingRow, screen::kCentre,
           kCalculating);
  // The notice is seen while the first build reads the database.
  screen_sync();

  ClockState state;
  state.formats = hour_format == 12 ? k12Hour : k24Hour;

  clear_page(kPage, kBrightWhite, kBlue);
  draw_title(kPage, "Master Clock");
  draw_texts(kPage, kLegend);
  state.screen = 'A';
  build_screen(db, record, state);

  for (;;) {
    tick(state);
    // Sleeps on the keyboard until a key comes or the second changes.
    if (!key_wait(platform::clock_ms_to_next_second())) continue;
    int scan = 0;
    int key = key_read_whole(&scan);
    if (key == 0) continue;  // an extended key: both codes are read and dropped
    if (key == keys::kEsc) {
      char blanks[31];
      fill_chars(blanks, 30, ' ');
      blanks[30] = '\0';
      put_text(kMenuPage, kBlue, kBlue, kCalculatingRow, screen::kCentre, blanks);
      return 1;
    }
    if (is_screen_key(key)) {
      state.screen = static_cast<char>(std::toupper(key));
      build_screen(db, record, state);
    }
  }
}
