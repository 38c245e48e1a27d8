/*
 * Start-up notices about the database are drawn on page 1, and a database that cannot be opened
 * ends the program here. The two display functions return callbacks that draw their page on the
 * first call only and then just update it. show_recovery runs after opening and shows the
 * sentences recovery_lines gives for db, wrapped to the text width, until a key is pressed.
 * refuse_database gives the terminal back before it writes the reason to standard error.
 */
#include "shell/database_notice.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/layout.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "store/recovery_text.h"

namespace {

// The start page, shown (blank) while the database opens: the notices are
// drawn there, and the menu page below stays as it is.
constexpr int kPage = 1;
constexpr int kTextColumn = 4;
constexpr int kTextWidth = 74;
constexpr int kFirstRow = 5, kLastRow = 21;
constexpr ScreenText kRebuildTitle{3, screen::kCentre, kYellow, kBlue, "Rebuilding the indexes"};
constexpr ScreenText kPressAKey{23, screen::kCentre, kLightCyan, kBlue, "Press any key to continue."};
constexpr int kReasonRow = 10, kCountRow = 12;

// Any reason without its own case, unclean_shutdown among them, gets the general wording.
const char* reason_text(RecoveryReason reason) {
  switch (reason) {
    case RecoveryReason::partial_record:
      return "Rebuilding the indexes: HL.DAT ended in a partial record...";
    case RecoveryReason::rolled_back:
      return "Rebuilding the indexes after a change was taken back...";
    case RecoveryReason::entry_count:
      return "Rebuilding the indexes: they did not hold every place...";
    default:
      return "Rebuilding the indexes after an unclean shutdown...";
  }
}

// text cut into lines of at most width characters, at spaces where it can.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Example with width 10 and "aaaa bbbbbb cc": the space at 4 ends "aaaa", start moves past it to
  // 5, and the remaining 9 characters become the last line.
  while (text.size() - start > width) {
    std::size_t cut = text.rfind(' ', start + width);
    // A word longer than width, with no space inside the window, is cut hard at width characters.
    if (cut == std::string::npos || cut <= start) cut = start + width;
    lines.push_back(text.substr(start, cut - start));
    start = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
  }
  lines.push_back(text.substr(start));
  return lines;
}

void start_notice_page() {
  clear_page(kPage, kBrightWhite, kBlue);
  draw_text(kPage, kRebuildTitle);
  show_page(kPage);
}

}  // namespace

RecoveryProgress recovery_display() {
  // started lives inside this callback only, so the title and reason are drawn once per open while
  // the count is redrawn on every call.
  return [started = false](RecoveryReason reason, int64_t done, int64_t total) mutable {
    if (!started) {
      start_notice_page();
      put_text(kPage, kBrightWhite, kBlue, kReasonRow, screen::kCentre, reason_text(reason));
      started = true;
    }
    // Each record is entered twice, once in each index.
    const std::string count = std::to_string(done / 2) + " of " + std::to_string(total / 2) + " places";
    // The whole row is blanked first, so a shorter count leaves no digits of a longer one behind.
    blank_area(kPage, kBrightWhite, kBlue, kCountRow, 1, 1, screen::kColumns);
    put_text(kPage, kBrightWhite, kBlue, kCountRow, screen::kCentre, count.c_str());
    screen_sync();
  };
}

WriterWait recovery_wait_display() {
  return [started = false](const LockHolder& writer) mutable {
    if (!started) {
      start_notice_page();
      std::string who = writer.program.empty() ? std::string("another program") : writer.program;
      if (writer.pid > 0) who += ", process " + std::to_string(writer.pid);
      const std::string text = "Waiting for " + who + ", to put the database right...";
      put_text(kPage, kBrightWhite, kBlue, kReasonRow, screen::kCentre, text.c_str());
      put_text(kPage, kLightCyan, kBlue, kCountRow, screen::kCentre, "Press ESC to give up.");
      screen_sync();
      started = true;
    }
    // Every waiting key is drained at each call; only Esc stops the wait (false), and other keys
    // are dropped.
    while (key_waiting())
      if (key_read_whole() == keys::kEsc) return false;
    return true;
  };
}

void show_recovery(const PlaceDatabase& db) {
  const std::vector<std::string> sentences = recovery_lines(db.recovery());
  // Nothing is shown, and no key is awaited, when opening rebuilt nothing.
  if (sentences.empty()) return;
  start_notice_page();
  int row = kFirstRow;
  for (const std::string& sentence : sentences) {
    const std::vector<std::string> lines = wrapped(sentence, kTextWidth);
    // The last row is kept for the sign that more did not fit.
    if (row + static_cast<int>(lines.size()) > kLastRow) {
      put_text(kPage, kYellow, kBlue, kLastRow, kTextColumn, "...");
      break;
    }
    for (const std::string& line : lines) put_text(kPage, kBrightWhite, kBlue, row++, kTextColumn, line.c_str());
    // A blank row separates sentences.
    ++row;
  }
  draw_text(kPage, kPressAKey);
  key_read_whole();
}

void refuse_database(Program& program, const PlaceDatabase& db) {
  // Flag 1 makes shutdown return, so the files are closed and the screen given back before the
  // message is written.
  shutdown(program, 1);
  std::string text = "horalis: " + open_fault_text(db) + ".\n";
  if (db.fault() == OpenFault::in_use)
    text += "Only one program at a time may change a database: end that one first.\n";
  else if (db.fault() == OpenFault::read_only)
    text += "horalis changes the database it opens: it needs write permission there.\n";
  // stdout is flushed first so its pending text comes out ahead of the error.
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::exit(1);
}
