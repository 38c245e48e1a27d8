#include "console/message_box.h"

#include <cstdio>
#include <cstring>

#include "console/keyboard.h"
#include "console/screen.h"

namespace {

constexpr const char kKeyPrompt[] = "Press Any Key";
// With the prompt, "<text>  Press Any Key." must fit the 80 columns.
constexpr std::size_t kLongestWaitingText = 62;
constexpr std::size_t kCutWaitingText = 61;
constexpr std::size_t kMessageCapacity = 256;

}  // namespace

int message_box(int page, int foreground, int background, int row, int column, char* text,
                int erase_background, int flags) {
  if (flags & kMessageBeep) key_beep();
  if (!(flags & kMessageWait)) {
    put_text(page, foreground, background, row, column, text);
    return 1;
  }
  if (std::strlen(text) > kLongestWaitingText) text[kCutWaitingText] = '\0';
  char message[kMessageCapacity];
  std::snprintf(message, sizeof message, "%s  %s.", text, kKeyPrompt);
  const int length = static_cast<int>(std::strlen(message));
  const int start = put_text(page, foreground, background, row, column, message);
  move_cursor(row, start + length - 1);
  key_read_whole();
  blank_area(page, kBlack, erase_background, row, start, 1, length);
  return 1;
}
