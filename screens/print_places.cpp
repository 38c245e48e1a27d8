// Menu choice 5: the place listing on the printer, short (one line a place)
// or long (three), in numbered pages of at most 58 lines, with normal line
// feeds or line feed and carriage return, ending with a count. The printer
// is waited for together with the keyboard, so Esc cancels at any moment;
// a listing the printer did not take whole is reported, and a whole one
// ends with its count on the notice row.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "index/index_search.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "screens/screens.h"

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
// The notice row, cleared for the count of a finished listing.
constexpr Area kNoticeRow{15, 4, 1, 74, kYellow, kBlue};
constexpr MessageLine kPrintedCount{15, screen::kCentre, kYellow, kBlue, kBlue, kMessageWait};
// The answers are waited for in one blue cell.
constexpr FieldPlace kAnswerCell{10, 10, 1, kBlue, kBlue};
// A printer that is not ready, or did not take the listing whole; a long
// printer command may take the rows above.
constexpr MessageLine kPrinterMessage{24, screen::kCentre, kRed, kBlack, kBlue,
                                      kMessageBeep | kMessageWait, 3};
constexpr int kLinesPerPage = 58;
// Bytes of the listing that may wait for the printer before the next place
// waits for it in turn.
constexpr std::size_t kMostQueued = 64 * 1024;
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

// The listing's lines gather and go to the printer a piece at a time: the
// first heading, each place (with the page break it brings), the count. A
// printer stopped by Esc thus holds whole places only.
class Listing {
 public:
  Listing(bool long_form, bool cr_lf) : long_form_(long_form), cr_lf_(cr_lf) {}

  void first_heading() {
    heading();
    send();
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
    send();
  }

  // The count of places printed, in the listing's words.
  std::string count_text() const {
    if (printed_ == 0) return "No entries found.";
    if (printed_ == 1) return "1 entry printed.";
    return std::to_string(printed_) + " entries printed.";
  }

  void count_line() {
    print_line(count_text().c_str());
    form_feed();
    send();
  }

 private:
  // A text and its line feed, with a carriage return after it in CR/LF mode.
  void print_line(const char* text) {
    pending_ += text;
    pending_ += kLineFeed;
    if (cr_lf_) pending_ += kCarriageReturn;
  }

  void form_feed() { pending_ += kFormFeed; }

  void send() {
    platform::printer().write(pending_.data(), pending_.size());
    pending_.clear();
  }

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

  bool long_form_;
  bool cr_lf_;
  std::string pending_;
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

// Where a listing stands after the printer was waited for.
enum class Printing { going_on, cancelled, failed };

// Moves the listing on, taking the keys typed meanwhile: Esc cancels the
// listing, any other key is dropped. Waits, on the printer and the keyboard
// at once, while more than kMostQueued bytes wait for the printer, or with
// until_done until the finished listing is all out.
Printing keep_printing(bool until_done) {
  platform::Printer& printer = platform::printer();
  for (;;) {
    printer.pump();
    if (printer.status() != platform::PrinterStatus::ready) return Printing::failed;
    // A listing all out is done: a key typed now is for what comes next.
    if (until_done && !printer.busy()) return Printing::going_on;
    if (key_waiting()) {
      if (key_read_whole() != keys::kEsc) continue;
      printer.cancel();
      return Printing::cancelled;
    }
    if (!until_done && printer.backlog() <= kMostQueued) return Printing::going_on;
    const platform::PrinterWait wait = printer.wait();
    key_wait_or_ready(wait.descriptors, wait.timeout_ms);
  }
}

// What the printer did not take whole, as its status text.
void show_printer_fault() {
  show_message(kPage, kPrinterMessage, platform::printer_status_text(platform::printer().status()));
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
    char status[platform::kPrinterTextSize];
    if (platform::printer_ready(status) == 1) break;
    show_message(kPage, kPrinterMessage, status);
  }

  draw_text(kPage, kPrinting);
  // The notice shows before the first byte goes out.
  screen_sync();
  Listing listing(kind == kLongOrCrLfKey, cr_lf);
  listing.first_heading();
  place_list_first(db);
  Printing printing = Printing::going_on;
  for (;;) {
    printing = keep_printing(false);
    if (printing != Printing::going_on) break;
    int32_t position = 0;
    int next;
    {
      // Each place whole: a save in another program between two places is
      // met after the last name printed.
      ReadBatch batch(db);
      next = place_list_next(db, record, position, "Read error", kSectionPrintRead);
    }
    if (next == kIndexEnd) {
      listing.count_line();
      platform::printer().finish();
      printing = keep_printing(true);
      break;
    }
    listing.place(record);
  }
  if (printing == Printing::cancelled) return;
  blank(kPage, kNoticeRow);
  if (printing == Printing::failed)
    show_printer_fault();
  else
    show_message(kPage, kPrintedCount, listing.count_text().c_str());
}
