#include "console/field_editor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

struct Mode {
  bool code_page_text = false;
  bool navigation = false;
  bool display_only = false;
  bool hidden_cursor = false;
  int rule = kRuleAny;
};

// The flags come off in a fixed order; what remains is the character rule.
Mode decode_mode(int editor_mode) {
  Mode mode;
  if (editor_mode >= kCodePageText) {
    mode.code_page_text = true;
    editor_mode -= kCodePageText;
  }
  if (editor_mode >= kNavigation) {
    mode.navigation = true;
    editor_mode -= kNavigation;
  }
  if (editor_mode >= kDisplayOnly) {
    mode.display_only = true;
    editor_mode -= kDisplayOnly;
  }
  if (editor_mode >= kHiddenCursor) {
    mode.hidden_cursor = true;
    editor_mode -= kHiddenCursor;
  }
  mode.rule = editor_mode;
  return mode;
}

// Whether the caller's mask text lets result end the field.
bool enabled(const char* key_mask, int result) {
  const int index = key_mask_position(result);
  return key_mask != nullptr && index >= 0 &&
         std::strlen(key_mask) > static_cast<std::size_t>(index) && key_mask[index] == 'Y';
}

constexpr int kNoResult = -1;

// The key result of a function key's scan code when the mask lets it end
// the field, else kNoResult (also for a scan code of no function key).
int function_key_result(const char* key_mask, int scan) {
  int result = kNoResult;
  if (scan >= keys::kF1 && scan <= keys::kF10) result = kResultF1 + (scan - keys::kF1);
  if (scan == keys::kF11) result = kResultF11;
  if (scan == keys::kF12) result = kResultF12;
  return result != kNoResult && enabled(key_mask, result) ? result : kNoResult;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The character a rule stores for a typed printable code, or -1 when the
// rule refuses it.
int apply_rule(int rule, int c) {
  switch (rule) {
    case kRuleAny:
    case kRuleHidden: return c;
    case kRuleUpper: return upper(c);
    case kRuleDigits: return is_digit(c) ? c : -1;
    case kRuleMark: return c == ' ' || c == 'X' || c == 'x' ? upper(c) : -1;
    case kRuleYesNo: return c == 'Y' || c == 'y' || c == 'N' || c == 'n' ? upper(c) : -1;
    case kRuleNumber: return is_digit(c) || c == '.' || c == '-' || c == '+' ? c : -1;
    case kRuleAlnum: return is_digit(c) || is_letter(c) ? upper(c) : -1;
    default: return -1;
  }
}

// The byte a code page text field stores for a code of the code page's
// upper half, or -1 when its rule takes no such character (digits, Y/N...:
// refused quietly, as the rules refuse ASCII).
int apply_rule_upper_half(int rule, int code) {
  const bool any_text = rule == kRuleAny || rule == kRuleUpper || rule == kRuleHidden;
  return any_text && code >= 0x80 && code <= 0xFF ? code : -1;
}

struct Field {
  int page, foreground, background, row, column;
  char* buffer;
  int last;
  Mode mode;

  void draw() const {
    if (mode.rule == kRuleHidden)
      blank_area(page, kBlack, background, row, column, 1, last + 1);
    else
      put_text(page, foreground, background, row, column, buffer);
  }
  void redraw() const {
    if (mode.rule != kRuleHidden) put_text(page, foreground, background, row, column, buffer);
  }
  // Closes up the character at cursor; a space comes in at the end.
  void delete_at(int cursor) {
    std::memmove(buffer + cursor, buffer + cursor + 1, static_cast<std::size_t>(last - cursor));
    buffer[last] = ' ';
    buffer[last + 1] = '\0';
    redraw();
  }
  // Opens a space at cursor; the last character is lost.
  void insert_at(int cursor) {
    std::memmove(buffer + cursor + 1, buffer + cursor, static_cast<std::size_t>(last - cursor));
    buffer[cursor] = ' ';
    buffer[last + 1] = '\0';
    redraw();
  }
  // Just after the last non-space character, at most the last position.
  int end_position() const {
    int end = last;
    while (end >= 0 && buffer[end] == ' ') --end;
    return end + 1 > last ? last : end + 1;
  }
};

// Acts on a control code or an extended key; a key result, or kNoResult
// when editing goes on.
int act_on_key(Field& field, int code, bool extended, const char* key_mask, int& cursor) {
  const bool yes_no = field.mode.rule == kRuleYesNo;
  const int last = field.last;
  if (!extended) {
    switch (code) {
      case keys::kBackspace:
        if (yes_no) break;
        cursor = cursor == 0 ? last : cursor - 1;
        field.delete_at(cursor);
        break;
      case keys::kTab:
        if (field.mode.navigation) return kResultNext;
        break;
      case keys::kEsc:
        if (enabled(key_mask, kResultEsc)) return kResultEsc;
        break;
      default: break;
    }
    return kNoResult;
  }
  if (const int result = function_key_result(key_mask, code); result != kNoResult) return result;
  switch (code) {
    case keys::kShiftTab:
    case keys::kUp: return field.mode.navigation ? kResultPrevious : kNoResult;
    case keys::kDown: return field.mode.navigation ? kResultNext : kNoResult;
    case keys::kHome: cursor = 0; break;
    case keys::kLeft: cursor = cursor == 0 ? last : cursor - 1; break;
    case keys::kRight: cursor = cursor == last ? 0 : cursor + 1; break;
    case keys::kEnd: cursor = field.end_position(); break;
    case keys::kInsert:
      if (!yes_no) field.insert_at(cursor);
      break;
    case keys::kDelete:
      if (!yes_no) field.delete_at(cursor);
      break;
    default: break;
  }
  return kNoResult;
}

}  // namespace

void echo_char(char character) {
  const int page = shown_page();
  int row = 0, column = 0;
  cursor_position(row, column);
  const std::uint8_t attribute = attribute_at(page, row, column);
  const char text[2] = {character, '\0'};
  put_text(page, attribute & 0x0F, attribute >> 4, row, column, text);
}

int edit_field(int page, int foreground, int background, int row, int column, char* buffer,
               int last_index, const char* key_mask, int editor_mode) {
  Field field{page, foreground, background, row, column, buffer, last_index,
              decode_mode(editor_mode)};
  field.draw();
  if (field.mode.display_only) return kResultShown;

  set_cursor(field.mode.hidden_cursor ? kCursorHidden : kCursorUnderline);
  int cursor = 0;
  move_cursor(row, column);
  for (;;) {
    const int code = key_read();
    if (code == keys::kEnter) return kResultEnter;
    int stored = -1;
    if (field.mode.code_page_text && code == keys::kNotInCodePage) {
      key_beep();
    } else if (field.mode.code_page_text && code >= 0x80) {
      stored = apply_rule_upper_half(field.mode.rule, code);
    } else if (code < 32 || code >= 127) {
      const bool extended = code == 0;
      const bool handled = extended || code == keys::kBackspace || code == keys::kTab ||
                           code == keys::kEsc;
      if (!handled) continue;
      const int result = act_on_key(field, extended ? key_read() : code, extended, key_mask,
                                    cursor);
      if (result != kNoResult) return result;
    } else {
      stored = apply_rule(field.mode.rule, code);
    }
    if (stored >= 0) {
      if (field.mode.rule != kRuleHidden) echo_char(static_cast<char>(stored));
      buffer[cursor] = static_cast<char>(stored);
      if (cursor == last_index) {
        if (field.mode.navigation) return kResultNext;
        cursor = 0;
      } else {
        ++cursor;
      }
    }
    move_cursor(row, column + cursor);
  }
}

int run_form(const FieldDescriptor* table, int count, int start_field, const char* key_mask,
             int enter_flag, const std::function<void(int field)>& field_left) {
  struct Placed {
    int page, foreground, background, row, column;
  };
  auto place = [](const FieldDescriptor& d) {
    return Placed{d.colour_code / 10000, d.colour_code / 100 % 100, d.colour_code % 100,
                  d.position / 100, d.position % 100};
  };
  for (int i = 0; i < count; ++i) {
    const Placed p = place(table[i]);
    edit_field(p.page, p.foreground, p.background, p.row, p.column, table[i].buffer,
               table[i].last_index, "", table[i].editor_mode + kDisplayOnly);
  }
  if (start_field == -1) return kResultShown;
  int current = start_field;
  for (;;) {
    const FieldDescriptor& d = table[current];
    const Placed p = place(d);
    const int result = edit_field(p.page, p.foreground, p.background, p.row, p.column, d.buffer,
                                  d.last_index, key_mask, d.editor_mode + kNavigation);
    if (field_left) field_left(current);
    if (result == kResultNext || (result == kResultEnter && enter_flag == 0))
      current = (current + 1) % count;
    else if (result == kResultPrevious)
      current = (current + count - 1) % count;
    else
      return result;
  }
}

namespace {

// One character of a long field: the bytes it stands for and the code page
// byte that shows it.
struct TextChar {
  std::string bytes;
  std::uint8_t shown;
};

// The characters of a UTF-8 text; a byte that starts no character is a
// character of its own, shown as '?'.
std::vector<TextChar> split_text(const std::string& text) {
  std::vector<TextChar> chars;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_next(bytes + i, text.size() - i);
    const std::size_t length = c.code_point < 0 ? 1 : c.length;
    int shown = '?';
    if (c.code_point >= 0x20 && c.code_point < 0x7F) shown = static_cast<int>(c.code_point);
    if (c.code_point >= 0x80) shown = cp437_from_unicode(static_cast<char32_t>(c.code_point));
    chars.push_back({text.substr(i, length), static_cast<std::uint8_t>(shown < 0x20 ? '?' : shown)});
    i += length;
  }
  return chars;
}

}  // namespace

int edit_long_field(int page, int foreground, int background, int row, int column, int width,
                    std::string& text, const char* key_mask) {
  std::vector<TextChar> chars = split_text(text);
  std::size_t cursor = chars.size();
  std::size_t first = 0;  // the first character shown
  set_cursor(kCursorUnderline);
  for (;;) {
    // The cursor's cell stays in the field: at its end, one past the text.
    const std::size_t cells = static_cast<std::size_t>(width);
    if (cursor < first) first = cursor;
    if (cursor >= first + cells) first = cursor - cells + 1;
    // A text that got shorter comes back into view: no cell stays blank
    // while characters are hidden to the left.
    const std::size_t span = chars.size() + 1;
    first = std::min(first, span > cells ? span - cells : 0);
    std::string shown(cells, ' ');
    for (std::size_t i = 0; i < cells && first + i < chars.size(); ++i)
      shown[i] = static_cast<char>(chars[first + i].shown);
    put_text(page, foreground, background, row, column, shown.c_str());
    move_cursor(row, column + static_cast<int>(cursor - first));

    const int code = key_read();
    if (code == keys::kEnter) break;
    if (code == keys::kNotInCodePage) {
      key_beep();
      continue;
    }
    if (code >= 0x20 && code != 0x7F) {
      const auto byte = static_cast<std::uint8_t>(code);
      TextChar typed{{}, byte};
      append_utf8(typed.bytes, code < 0x80 ? static_cast<char32_t>(code) : cp437_to_unicode(byte));
      if (cursor < chars.size())
        chars[cursor] = typed;
      else
        chars.push_back(typed);
      ++cursor;
      continue;
    }
    if (code == keys::kEsc && enabled(key_mask, kResultEsc)) return kResultEsc;
    if (code == keys::kBackspace && cursor > 0) chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(--cursor));
    if (code != 0) continue;
    const int scan = key_read();
    if (const int result = function_key_result(key_mask, scan); result != kNoResult) return result;
    switch (scan) {
      case keys::kHome: cursor = 0; break;
      case keys::kEnd: cursor = chars.size(); break;
      case keys::kLeft: cursor = cursor > 0 ? cursor - 1 : 0; break;
      case keys::kRight: cursor = std::min(cursor + 1, chars.size()); break;
      case keys::kInsert: chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(cursor), TextChar{" ", ' '}); break;
      case keys::kDelete:
        if (cursor < chars.size()) chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(cursor));
        break;
      default: break;
    }
  }
  text.clear();
  for (const TextChar& c : chars) text += c.bytes;
  return kResultEnter;
}
