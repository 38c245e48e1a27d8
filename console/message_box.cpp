#include "console/message_box.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"

namespace {

constexpr const char kPromptSeparator[] = "  ";
constexpr const char kKeyPrompt[] = "Press Any Key.";
constexpr const char kShortened[] = "...";

// message cut into lines of at most width characters at its spaces, the
// first unbreakable characters (the prompt) kept on one line. A word
// longer than a line is cut where the line ends.
std::vector<std::string> wrapped(const std::string& message, std::size_t width,
                                 std::size_t breakable_up_to) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (message.size() - start > width) {
    std::size_t cut = std::string::npos;
    for (std::size_t i = start + width; i > start; --i)
      if (message[i] == ' ' && i <= breakable_up_to) {
        cut = i;
        break;
      }
    if (cut == std::string::npos) cut = start + width;
    std::string line = message.substr(start, cut - start);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    start = message.find_first_not_of(' ', cut);
    if (start == std::string::npos) start = message.size();
  }
  lines.push_back(message.substr(start));
  return lines;
}

// The lines of text and the prompt (when wait) in at most rows lines of
// width: the text is shortened from its end, with "...", until it fits.
std::vector<std::string> message_lines(const std::string& text, bool wait, std::size_t width,
                                       int rows) {
  const std::string prompt = wait ? std::string(kPromptSeparator) + kKeyPrompt : "";
  for (std::size_t keep = text.size();; --keep) {
    std::string shown = text.substr(0, keep);
    if (keep < text.size()) {
      shown.erase(shown.find_last_not_of(' ') + 1);
      shown += kShortened;
    }
    // Spaces inside the prompt do not break: it ends the last line whole.
    std::vector<std::string> lines = wrapped(shown + prompt, width, shown.size() + 1);
    if (static_cast<int>(lines.size()) <= rows || keep == 0) {
      if (static_cast<int>(lines.size()) > rows) lines.resize(rows);
      return lines;
    }
  }
}

// The column a line starts at: centred (column 99) or as given, and
// inside the frame either way.
int line_start(int column, int length) {
  int start = column == screen::kCentre ? screen::kColumns / 2 - length / 2 : column;
  start = std::min(start, kFrameInnerLast - length + 1);
  return std::max(start, kFrameInnerFirst);
}

}  // namespace

int message_box(int page, int foreground, int background, int row, int column, const char* text,
                int erase_background, int flags, int rows) {
  if (flags & kMessageBeep) key_beep();
  const bool wait = (flags & kMessageWait) != 0;
  rows = std::clamp(rows, 1, row);
  const int first_column = column == screen::kCentre ? kFrameInnerFirst
                                                     : std::max(column, kFrameInnerFirst);
  const std::size_t width =
      static_cast<std::size_t>(std::max(kFrameInnerLast - first_column + 1, 1));
  const std::vector<std::string> lines = message_lines(text, wait, width, rows);
  const int count = static_cast<int>(lines.size());
  const int top = row - count + 1;

  // The rows above the message's own, as they were.
  std::array<std::uint8_t, screen::kPageBytes> under{};
  if (count > 1) save_page(page, under.data());

  int start = 0, length = 0;
  for (int i = 0; i < count; ++i) {
    length = static_cast<int>(lines[i].size());
    start = line_start(column == screen::kCentre ? column : first_column, length);
    put_text(page, foreground, background, top + i, start, lines[i].c_str());
  }
  if (!wait) return 1;

  // The cursor waits on the full stop of the prompt.
  move_cursor(row, start + length - 1);
  key_read_whole();
  blank_area(page, kBlack, erase_background, row, start, 1, length);
  if (count > 1) {
    std::array<std::uint8_t, screen::kPageBytes> now{};
    save_page(page, now.data());
    const int from = (top - 1) * screen::kColumns * 2;
    const int to = (row - 1) * screen::kColumns * 2;
    std::copy(under.begin() + from, under.begin() + to, now.begin() + from);
    restore_page(page, now.data());
  }
  return 1;
}
