// Menu choice 5: the place listing on the printer, short (one line a place)
// or long (three), in numbered pages of at most 58 lines, with normal line
// feeds or line feed and carriage return, ending with a count.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "screens/screens.h"
#include "store/index_search.h"

namespace {

constexpr int kPage = 1;
// Both questions are answered with F1 or F2: short or long list, then
// normal or CR/LF line ends.
constexpr int kShortOrNormalKey = kResultF1;
constexpr int kLongOrCrLfKey = kResultF2;
constexpr KeyMask kChoiceKeys{kShortOrNormalKey, kLongOrCrLfKey, kResultEsc};
constexpr int kKeyWaitMode = kRuleHidden + kHiddenCursor;  // 103
// The two questions and the notice while printing.
constexpr ScreenText kQuestions[] = {
    {10, screen::kCentre, kBrightWhite, kBlue, "About to print Horalis entries."},
    {12, screen::kCentre, kBrightWhite, kBlue, "Press F1 for Short List, F2 for Long List"},
    {13, screen::kCentre, kBrightWhite, kBlue, "Press ESC to abort printing"},
};
// The second question takes the first one's row.
constexpr Area kFirstQuestion{12, 4, 1, 72, kYellow, kBlue};
constexpr ScreenText kSecondQuestion{12, screen::kCentre, kYellow, kBlue,
                                     "Press F1 for normal print, F2 to print CR/LF"};
constexpr ScreenText kPrinting{15, screen::kCentre, kLightBlue | kBlink, kBlue,
                               "Printing.  ESC to cancel..."};
// The answers are waited for in one blue cell.
constexpr FieldPlace kAnswerCell{10, 10, 1, kBlue, kBlue};
constexpr MessageLine kNotReady{24, screen::kCentre, kRed, kBlack, kBlue,
                                kMessageBeep | kMessageWait};
constexpr int kLinesPerPage = 58;
constexpr int kSectionPrintSeek = 215;
constexpr int kSectionPrintRead = 216;

constexpr char kLineFeed = '\x0A';
constexpr char kCarriageReturn = '\x0D';
constexpr char kFormFeed = '\x0C';

constexpr const char* kHeadingShort[] = {
    "",
    "Place                                     Short Name  GMT      Scn",
    "----------------------------------------  ----------  -------  ---",
    "",
};
constexpr const char* kHeadingLong[] = {
    "",
    "Place                                     Short Name  GMT      Scn",
    "----------------------------------------  ----------  -------  ---",
    "DST  Start    End      Sound Meta",
    "---  -------  -------  ----------",
    "",
};
// Lines of a heading: the page line and the fixed lines after it.
constexpr int kShortHeadingLines = 1 + static_cast<int>(std::size(kHeadingShort));
constexpr int kLongHeadingLines = 1 + static_cast<int>(std::size(kHeadingLong));
static_assert(kShortHeadingLines == 5 && kLongHeadingLines == 7);
// 53 short places or 17 long ones fill a page.
static_assert(kShortHeadingLines + 53 == kLinesPerPage);
static_assert(kLongHeadingLines + 17 * 3 == kLinesPerPage);

class Listing {
 public:
  Listing(bool long_form, bool cr_lf) : long_form_(long_form), cr_lf_(cr_lf) {}

  // A text and its line feed, with a carriage return after it in CR/LF mode.
  void print_line(const char* text) {
    std::string line(text);
    line += kLineFeed;
    if (cr_lf_) line += kCarriageReturn;
    platform::printer().write(line.data(), line.size());
  }

  void form_feed() { platform::printer().write(&kFormFeed, 1); }

  void heading() {
    char title[48];
    std::snprintf(title, sizeof title, "Horalis Entries Listing - Page %d", page_number_);
    print_line(title);
    if (long_form_) {
      for (const char* line : kHeadingLong) print_line(line);
      lines_ = kLongHeadingLines;
    } else {
      for (const char* line : kHeadingShort) print_line(line);
      lines_ = kShortHeadingLines;
    }
  }

  void place(const PlaceRecord& record) {
    char line[96];
    std::snprintf(line, sizeof line, "%.40s  %.10s  %.7s   %c", record.name, record.short_name,
                  record.gmt_adjust, record.master_screen[0]);
    print_line(line);
    if (long_form_) {
      std::snprintf(line, sizeof line, " %c   %.7s  %.7s  %.10s", record.dst_applies[0],
                    record.dst_start, record.dst_end, record.sound_key);
      print_line(line);
      print_line("");
    }
    ++printed_;
    lines_ += long_form_ ? 3 : 1;
    if (lines_ >= kLinesPerPage) {
      form_feed();
      ++page_number_;
      heading();
    }
  }

  void count_line() {
    char line[48];
    if (printed_ == 0)
      std::snprintf(line, sizeof line, "No entried found.");
    else if (printed_ == 1)
      std::snprintf(line, sizeof line, "1 entry printed.");
    else
      std::snprintf(line, sizeof line, "%d entries printed.", printed_);
    print_line(line);
    form_feed();
  }

 private:
  bool long_form_;
  bool cr_lf_;
  int printed_ = 0;
  int page_number_ = 1;
  int lines_ = 0;
};

// Waits for F1, F2 or Esc; Enter and other keys do nothing.
int choice_key() {
  for (;;) {
    char cell[2] = " ";
    const int result = edit_field_at(kPage, kAnswerCell, cell, kChoiceKeys.text(), kKeyWaitMode);
    if (kChoiceKeys.contains(result)) return result;
  }
}

// A key waiting between two places: Esc cancels, any other is dropped.
bool cancel_requested() {
  if (!key_waiting()) return false;
  return key_read_whole() == keys::kEsc;
}

}  // namespace

void print_places(PlaceDatabase& db, PlaceRecord& record) {
  clear_page(kPage, kBrightWhite, kBlue);
  draw_title(kPage, "Print Entries");
  draw_texts(kPage, kQuestions);
  show_page(kPage);

  const int kind = choice_key();
  if (kind == kResultEsc) return;
  blank(kPage, kFirstQuestion);
  draw_text(kPage, kSecondQuestion);

  bool cr_lf = false;
  for (;;) {
    const int mode = choice_key();
    if (mode == kResultEsc) return;
    cr_lf = mode == kLongOrCrLfKey;
    char status[40];
    if (platform::printer_ready(status) == 1) break;
    show_message(kPage, kNotReady, status);
  }

  draw_text(kPage, kPrinting);
  // No key wait comes until the end, so the notice is presented now.
  screen_sync();
  Listing listing(kind == kLongOrCrLfKey, cr_lf);
  listing.heading();
  place_list_first(db);
  for (;;) {
    if (cancel_requested()) {
      platform::printer().close();
      return;
    }
    int32_t position = 0;
    if (place_list_next(db, record, position, "Seek error", kSectionPrintSeek, "Read error",
                        kSectionPrintRead) == kIndexEnd)
      break;
    listing.place(record);
  }
  listing.count_line();
  platform::printer().close();
}
