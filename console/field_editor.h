// The field editor: edits one fixed-width, space-padded text field in place
// on the shown page and returns the key result that ended the editing; and
// run_form, which shows a table of fields and moves between them. A key
// mask of 13 "Y"/"N" enables F1-F10, F11, F12 and Esc; the editor mode
// carries the navigation (1000), display-only (500) and hidden-cursor (100)
// flags over a character rule 0-7, and a field of place text may take the
// upper half of code page 437 as well (kCodePageText, 2000).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

// Key results: the key that ended a field or a form.
enum KeyResult : int {
  kResultEnter = 0,
  kResultF1 = 1, kResultF2, kResultF3, kResultF4, kResultF5, kResultF6,
  kResultF7, kResultF8, kResultF9, kResultF10, kResultF11, kResultF12,
  kResultNext = 98,
  kResultPrevious = 99,
  kResultEsc = 100,
};
// What edit_field gives in display-only mode, and run_form when it only
// shows its fields; callers do not look at it.
constexpr int kResultShown = 1;

// Where a key mask enables a key result: positions 0-11 F1-F12, 12 Esc;
// -1 for a result no mask holds (Enter, next and previous field).
constexpr int key_mask_position(int result) {
  if (result >= kResultF1 && result <= kResultF12) return result - kResultF1;
  return result == kResultEsc ? 12 : -1;
}

// A key mask built from the list of key results it enables, so that a
// screen names its keys: KeyMask{kResultF9, kResultEsc}. Its text is what
// edit_field and run_form take ("NNNNNNNNYNNNY").
class KeyMask {
 public:
  static constexpr int kLength = 13;

  constexpr KeyMask(std::initializer_list<int> results) {
    for (int i = 0; i < kLength; ++i) text_[i] = 'N';
    for (int result : results) {
      // A result no mask can hold makes a constant mask fail to compile.
      if (key_mask_position(result) < 0) throw "a key mask holds F1-F12 and Esc only";
      text_[key_mask_position(result)] = 'Y';
    }
  }

  constexpr const char* text() const { return text_; }
  // Whether result is one of the keys of the list.
  constexpr bool contains(int result) const {
    return key_mask_position(result) >= 0 && text_[key_mask_position(result)] == 'Y';
  }

 private:
  char text_[kLength + 1] = {};
};

// Esc alone ends the field: the directory dialog and Set Clock.
inline constexpr KeyMask kEscOnlyKeys{kResultEsc};

// Editor mode flags and character rules. The flags come off largest first.
// kCodePageText: the field holds text in code page 437, typed as UTF-8. The
// rules that take any printable character (0, 1, 3) take the code page's
// upper half too (0x80-0xFF: accented letters, Greek letters, signs) and
// store its byte; a character the code page cannot hold is refused with a
// beep. Without it a field takes ASCII alone, and ignores the rest quietly.
enum EditorMode : int {
  kRuleAny = 0, kRuleUpper = 1, kRuleDigits = 2, kRuleHidden = 3, kRuleMark = 4,
  kRuleYesNo = 5, kRuleNumber = 6, kRuleAlnum = 7,
  kHiddenCursor = 100, kDisplayOnly = 500, kNavigation = 1000, kCodePageText = 2000,
};

// One field of a form, in tab order.
struct FieldDescriptor {
  std::int16_t last_index;   // field width - 1
  std::int16_t position;     // row x 100 + column
  std::int16_t colour_code;  // page x 10000 + foreground x 100 + background
  std::int16_t editor_mode;  // character rule, possibly + kHiddenCursor
  char* buffer;              // last_index + 2 bytes: text and NUL
};

int edit_field(int page, int foreground, int background, int row, int column, char* buffer,
               int last_index, const char* key_mask, int editor_mode);

// start_field -1 only shows the fields; enter_flag 0 makes Enter move to the
// next field, any other value makes it end the form with result 0.
// field_left, when given, is told each field the editing leaves, by its
// index, before the next one is edited or the form ends.
int run_form(const FieldDescriptor* table, int count, int start_field, const char* key_mask,
             int enter_flag, const std::function<void(int field)>& field_left = {});

// Writes the character into the cell under the cursor of the shown page,
// keeping the cell's attribute.
void echo_char(char character);

// Edits a text that may be longer than its field, such as a path: the
// field shows width cells of it, scrolled so that the cursor stays in
// view, and the text keeps the bytes as typed. Typing overwrites at the
// cursor or adds at the end; Insert opens a space, Delete closes up at the
// cursor and Backspace before it; Home, End, Left and Right move without
// wrapping. ASCII is kept as it is; a character of code page 437's upper
// half as its UTF-8 bytes (shown as its code page byte); one the code page
// lacks is refused with a beep. The cursor starts after the text. Returns
// kResultEnter or the key result of the mask that ended the editing.
int edit_long_field(int page, int foreground, int background, int row, int column, int width,
                    std::string& text, const char* key_mask);
