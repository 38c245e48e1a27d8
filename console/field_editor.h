// The field editor: edits one fixed-width, space-padded text field in place
// on the shown page and returns the key result that ended the editing; and
// run_form, which shows a table of fields and moves between them. A key
// mask of 13 "Y"/"N" enables F1-F10, F11, F12 and Esc; the editor mode
// carries the navigation (1000), display-only (500) and hidden-cursor (100)
// flags over a character rule 0-7.
#pragma once

#include <cstdint>

#include "store/text_util.h"

// Key results.
enum KeyResult : int {
  kResultEnter = 0,   // 1 to 12: F1 to F12
  kResultNext = 98,
  kResultPrevious = 99,
  kResultEsc = 100,
};

// Editor mode flags and character rules.
enum EditorMode : int {
  kRuleAny = 0, kRuleUpper = 1, kRuleDigits = 2, kRuleHidden = 3, kRuleMark = 4,
  kRuleYesNo = 5, kRuleNumber = 6, kRuleAlnum = 7,
  kHiddenCursor = 100, kDisplayOnly = 500, kNavigation = 1000,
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
int run_form(const FieldDescriptor* table, int count, int start_field, const char* key_mask,
             int enter_flag);

// Writes the character into the cell under the cursor of the shown page,
// keeping the cell's attribute.
void echo_char(char character);
