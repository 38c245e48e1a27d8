// The field editor, run_form and the message box through the fake terminal:
// key sequences in, field text, key result, cursor and cells out.
#include <gtest/gtest.h>

#include "support/fake_screen.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/field_editor.h"
#include "console/keyboard.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/terminal.h"

namespace {

// One key as typed: text, a plain code, or an extended scan code.
struct Key {
  // A character code, or a keys:: constant; extended marks the code as a scan code, which the
  // terminal is given as an extended key.
  int code;
  bool extended = false;
};
Key ext(int scan) { return {scan, true}; }

// Each test starts with page 1 shown, so the cells that char_at and attribute_at read for page 1
// are the ones on screen.
class ConsoleTest : public FakeScreenTest<> {
 protected:
  void SetUp() override { show_page(1); }

  // Queues every key, in order, before the editor is called; the editor then reads them as if
  // typed, so a case must end on a key that makes it return.
  void press(const std::vector<Key>& keys_typed) {
    for (const Key& k : keys_typed) terminal.key(k.code, k.extended);
  }
  // Reads length cells of a page from column onwards, one byte per cell, so the result can be
  // compared with a field's text or its code page bytes.
  static std::string text(int page, int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i)
      result.push_back(static_cast<char>(char_at(page, row, column + i)));
    return result;
  }
  // Only the column is kept; the tests subtract kColumn from it to get the cursor's position
  // inside the field.
  static int cursor_column() {
    int row = 0, column = 0;
    cursor_position(row, column);
    return column;
  }
  // The next case of a table: a new session showing page 1, no key waiting.
  // Gives the beeps made so far.
  int next_case() {
    fresh_session();
    show_page(1);
    terminal.input.clear();
    return terminal.beeps;
  }

};

// Thirteen positions: F1 to F12 in positions 1 to 12 and Esc in 13, as the KeyMask tests below
// show; kAddMask is KeyMask{F1, F2, F3, F4, F9, F10, Esc}.
constexpr const char kAddMask[] = "YYYYNNNNYYNNY";
constexpr const char kEscOnly[] = "NNNNNNNNNNNNY";
constexpr const char kNoKeys[] = "NNNNNNNNNNNNN";
constexpr const char kAllKeys[] = "YYYYYYYYYYYYY";
// Every field is drawn from row 5, column 10, so a cursor at column 13 is position 3 in the field.
constexpr int kRow = 5, kColumn = 10;

struct EditCase {
  const char* what;
  const char* initial;  // the field's whole width
  int mode;
  const char* mask;
  std::vector<Key> keys_typed;
  const char* expected;
  int result;
  int cursor;  // position in the field when the editor returned
};

using FieldEditor = ConsoleTest;

TEST_F(FieldEditor, KeySequencesGiveTextResultAndCursor) {
  const Key enter{keys::kEnter};
  const Key bs{keys::kBackspace};
  const Key tab{keys::kTab};
  const Key esc{keys::kEsc};
  auto chars = [](const char* s) {
    std::vector<Key> out;
    for (; *s; ++s) out.push_back({static_cast<unsigned char>(*s)});
    return out;
  };
  auto then = [](std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A result of 0 is Enter. In "seventh character wraps to 0", the 7-cell field is full after
  // "abcdefg", the cursor goes back to position 0, and "X" overwrites the "a", leaving the cursor
  // at 1. With kNavigation, filling the last position ends the edit with kResultNext instead of
  // wrapping.
  const std::vector<EditCase> cases = {
      // Typing, rules and wrapping.
      {"rule 1 upper-cases", "       ", kRuleUpper, kAddMask, then(chars("abc"), {enter}),
       "ABC    ", 0, 3},
      {"rule 0 keeps case", "       ", kRuleAny, kEscOnly, then(chars("/tmp/aB"), {enter}),
       "/tmp/aB", 0, 0},
      {"seventh character wraps to 0", "       ", kRuleAny, kAddMask,
       then(chars("abcdefgX"), {enter}), "Xbcdefg", 0, 1},
      {"navigation: last position gives 98", "       ", kRuleAny + kNavigation, kAddMask,
       chars("abcdefg"), "abcdefg", kResultNext, 6},
      {"rule 2 digits only", "     ", kRuleDigits, kAddMask, then(chars("1a2-3"), {enter}),
       "123  ", 0, 3},
      {"rule 4 space and X", "   ", kRuleMark, kAddMask, then(chars("xqX"), {enter}), "XX ",
       0, 2},
      {"rule 5 Y/N upper-cased", " ", kRuleYesNo, kEscOnly, then(chars("ay"), {enter}), "Y", 0,
       0},
      {"rule 5 refuses editing keys", "N", kRuleYesNo, kEscOnly,
       {bs, ext(keys::kDelete), ext(keys::kInsert), enter}, "N", 0, 0},
      {"rule 6 numbers", "      ", kRuleNumber, kAddMask, then(chars("-5.a+3"), {enter}),
       "-5.+3 ", 0, 5},
      {"rule 7 letters and digits", "     ", kRuleAlnum, kAddMask, then(chars("a-1!b"), {enter}),
       "A1B  ", 0, 3},
      {"rule 3 stores hidden", "   ", kRuleHidden, kAddMask, then(chars("ab"), {enter}), "ab ",
       0, 2},
      {"control codes ignored", "   ", kRuleAny, kAddMask, {{1}, {31}, {'z'}, enter},
       "z  ", 0, 1},
      // Navigation inside the field.
      {"Backspace at 0 deletes the last", "abcdefg", kRuleAny, kAddMask, {bs, enter}, "abcdef ",
       0, 6},
      {"Backspace after typing", "       ", kRuleAny, kAddMask,
       then(chars("abc"), {bs, {'x'}, enter}), "abx    ", 0, 3},
      {"Left from 0 to last", "abc", kRuleAny, kAddMask, {ext(keys::kLeft), {'Z'}, enter}, "abZ",
       0, 0},
      {"Right from last to 0", "abc", kRuleAny, kAddMask,
       {ext(keys::kEnd), ext(keys::kRight), {'Z'}, enter}, "Zbc", 0, 1},
      {"Home", "abc", kRuleAny, kAddMask,
       {ext(keys::kRight), ext(keys::kHome), {'Z'}, enter}, "Zbc", 0, 1},
      {"End on a full field: last", "abcde", kRuleAny, kAddMask, {ext(keys::kEnd), enter},
       "abcde", 0, 4},
      {"End on an empty field: 0", "     ", kRuleAny, kAddMask, {ext(keys::kEnd), enter}, "     ",
       0, 0},
      {"End after the last non-space", "ab d  ", kRuleAny, kAddMask, {ext(keys::kEnd), enter},
       "ab d  ", 0, 4},
      {"Insert shifts right, last lost", "abcd", kRuleAny, kAddMask,
       {ext(keys::kRight), ext(keys::kInsert), enter}, "a bc", 0, 1},
      {"Delete closes up", "abcd", kRuleAny, kAddMask,
       {ext(keys::kRight), ext(keys::kDelete), enter}, "acd ", 0, 1},
      // Key results and the mask.
      {"Esc enabled", "   ", kRuleAny, kAddMask, {esc}, "   ", kResultEsc, 0},
      {"Esc disabled, F5 disabled, F9", "   ", kRuleAny, "YYYYNNNNYYNNN",
       {esc, ext(keys::kF5), ext(keys::kF9)}, "   ", 9, 0},
      {"F1 and F10", "   ", kRuleAny, kAddMask, {ext(keys::kF10)}, "   ", 10, 0},
      {"F11 and F12 by positions 11, 12", "   ", kRuleAny, kAllKeys,
       {ext(keys::kF12)}, "   ", 12, 0},
      {"F11 disabled, F12 disabled", "   ", kRuleAny, kAddMask,
       {ext(keys::kF11), ext(keys::kF12), enter}, "   ", 0, 0},
      {"Tab without navigation does nothing", "   ", kRuleAny, kNoKeys,
       {tab, ext(keys::kShiftTab), ext(keys::kUp), ext(keys::kDown), enter}, "   ", 0, 0},
      {"Tab with navigation", "   ", kRuleAny + kNavigation, kNoKeys, {tab}, "   ", kResultNext, 0},
      {"Down with navigation", "   ", kRuleAny + kNavigation, kNoKeys, {ext(keys::kDown)}, "   ",
       kResultNext, 0},
      {"Shift-Tab with navigation", "   ", kRuleAny + kNavigation, kNoKeys,
       {ext(keys::kShiftTab)}, "   ", kResultPrevious, 0},
      {"Up with navigation", "   ", kRuleAny + kNavigation, kNoKeys, {ext(keys::kUp)}, "   ",
       kResultPrevious, 0},
  };
  // Each case starts a fresh session, so a cursor shape, page or beep count left by one case
  // cannot change the next.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    next_case();
    std::string buffer = c.initial;
    // edit_field takes the index of the last cell, not the width: a 7-character field gives 6.
    const int last = static_cast<int>(buffer.size()) - 1;
    press(c.keys_typed);
    // The mode is a rule plus flags; the check below takes the rule as mode % 100.
    const int result = edit_field(1, kLightGrey, kBlack, kRow, kColumn, buffer.data(), last,
                                  c.mask, c.mode);
    EXPECT_EQ(buffer, c.expected);
    // The terminator after the last cell must stay in place, which shows that the editor writes
    // nothing past last.
    EXPECT_EQ(buffer.c_str()[last + 1], '\0');
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cursor_column() - kColumn, c.cursor);
    // Keys left in the queue mean the editor returned before the case's final key, and that would
    // hide a wrong early result.
    EXPECT_TRUE(terminal.input.empty()) << "keys left over";
    // The screen shows what the field holds, except under rule 3.
    if (c.mode % 100 != kRuleHidden) {
      EXPECT_EQ(text(1, kRow, kColumn, last + 1), c.expected);
    }
  }
}

// Text typed as UTF-8: a field of code page text stores the code page's
// byte (or the stand-in of a character it lacks), a rule that takes no
// such letter refuses it quietly, and a character the code page cannot
// hold is refused with a beep. A field
// without the flag takes ASCII alone, as before, and never beeps.
TEST_F(FieldEditor, CodePageTextTakesUtf8AndBeepsAtWhatTheCodePageLacks) {
  struct Case {
    const char* what;
    int mode;
    const char* typed;     // UTF-8, then Enter
    const char* expected;  // the field, code page 437 bytes
    int beeps;
  };
  // Expected fields are 8 bytes of code page 437, padded with spaces; a refused character takes no
  // cell, so the text after it closes up.
  const Case cases[] = {
      {"accented letters", kRuleAny + kCodePageText, "Z\u00fcrich", "Z\x81rich  ", 0},
      {"Greek, sharp s, n tilde", kRuleAny + kCodePageText, "\u03a3\u00df\u00f1\u00c7",
       "\xe4\xe1\xa4\x80    ", 0},
      {"upper-casing leaves them", kRuleUpper + kCodePageText, "m\u00e9x", "M\x82X     ", 0},
      {"a character it lacks is typed as its stand-in", kRuleAny + kCodePageText, "S\u00e3o\u0153",
       "Saooe   ", 0},
      {"...and one without a stand-in beeps", kRuleAny + kCodePageText, "S\u0416o", "So      ", 1},
      {"Euro, CJK and emoji beep", kRuleAny + kCodePageText,
       "a\u20ac\u4e2d\U0001f600b", "ab      ", 3},
      {"a control glyph beeps", kRuleAny + kCodePageText, "\u263a\u25d9x", "x       ", 2},
      {"digits refuse letters quietly", kRuleNumber + kCodePageText, "1\u00e92", "12      ",
       0},
      {"...and beep at the rest", kRuleAlnum + kCodePageText, "\u20aca", "A       ", 1},
      {"no flag: ASCII alone, no beep", kRuleAny, "Z\u00fcr\u20ac", "Zr      ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The baseline beep count from before this case's keys, so that only this case's beeps are
    // compared.
    const int beeps = next_case();
    // Eight spaces, edited with last 7, matching the 8-byte expected strings.
    std::string buffer(8, ' ');
    terminal.type(c.typed);
    terminal.key(keys::kEnter);
    EXPECT_EQ(edit_field(1, kLightGrey, kBlack, kRow, kColumn, buffer.data(), 7, kEscOnly, c.mode),
              kResultEnter);
    EXPECT_EQ(buffer, c.expected);
    EXPECT_EQ(text(1, kRow, kColumn, 8), c.expected);
    // Counts only the beeps made by this case's input.
    EXPECT_EQ(terminal.beeps - beeps, c.beeps);
  }
}

// A long field 8 cells wide: the text kept as typed, the cells showing the
// part of it around the cursor, and where the cursor stands in the field.
TEST_F(FieldEditor, LongFieldScrollsAndKeepsTheTextAsTyped) {
  struct Case {
    const char* what;
    std::string initial;
    std::vector<Key> keys_typed;  // or text typed at once, UTF-8; Enter follows
    std::string expected;         // the text, UTF-8
    std::string cells;            // the 8 cells, code page 437
    int cursor;                   // in the field, from 0
    // Most cases type keys one by one; typed, when set, is UTF-8 queued before them, and beeps is
    // the number of beeps it should cause.
    int beeps = 0;
    std::string typed = "";
  };
  auto chars = [](const std::string& s) {
    std::vector<Key> out;
    for (unsigned char c : s) out.push_back({c});
    return out;
  };
  auto then = [](std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Key bs{keys::kBackspace};
  // In "longer than the field scrolls", the cursor stands after the tenth character, at text
  // position 10. That is cell 7 of the 8, so the cells show text 3 to 9 followed by one blank
  // where the cursor sits. When the text is cut back to 4 characters, the view comes back to the
  // start.
  const std::vector<Case> cases = {
      {"spaces stay", "", chars("a b c"), "a b c", "a b c   ", 5},
      {"starts after the given text", "/tmp", chars("/x"), "/tmp/x", "/tmp/x  ", 6},
      {"longer than the field scrolls", "", chars("0123456789"), "0123456789", "3456789 ", 7},
      {"Home shows the start", "0123456789", {ext(keys::kHome)}, "0123456789", "01234567", 0},
      {"typing overwrites at the cursor", "abcdef", then({ext(keys::kHome)}, chars("XY")),
       "XYcdef", "XYcdef  ", 2},
      {"Backspace closes up before the cursor", "abcdef", {ext(keys::kLeft), bs}, "abcdf",
       "abcdf   ", 4},
      {"a text cut short comes back into view", "0123456789abcd", std::vector<Key>(10, bs), "0123",
       "0123    ", 4},
      {"Backspace at the start does nothing", "ab", {ext(keys::kHome), bs}, "ab", "ab      ", 0},
      {"Delete, Insert", "abcd", {ext(keys::kHome), ext(keys::kDelete), ext(keys::kInsert)},
       " bcd", " bcd    ", 0},
      {"Left and Right stop at the ends", "ab",
       {ext(keys::kRight), ext(keys::kHome), ext(keys::kLeft)}, "ab", "ab      ", 0},
      {"End goes past the text", "abc", {ext(keys::kHome), ext(keys::kEnd)}, "abc", "abc     ",
       3},
      {"UTF-8 in the code page: its bytes kept", "", {}, "Z\u00fcrich", "Z\x81rich  ", 6, 0,
       "Z\u00fcrich"},
      {"a character it lacks beeps", "", {}, "ab", "ab      ", 2, 1, "a\u20acb"},
      {"given bytes it cannot show stay", "x\u20ac/", {}, "x\u20ac/", "x?/     ", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int beeps = next_case();
    // Typed text goes into the queue before the keys, so the keys act on what was typed.
    if (!c.typed.empty()) terminal.type(c.typed);
    press(c.keys_typed);
    terminal.key(keys::kEnter);
    std::string text_in = c.initial;
    // Unlike edit_field, the long field edits a std::string in place and takes the width in cells
    // (8), not a last index.
    EXPECT_EQ(edit_long_field(1, kLightGrey, kBlack, kRow, kColumn, 8, text_in, kEscOnly),
              kResultEnter);
    EXPECT_EQ(text_in, c.expected);
    EXPECT_EQ(text(1, kRow, kColumn, 8), c.cells);
    EXPECT_EQ(cursor_column() - kColumn, c.cursor);
    EXPECT_EQ(terminal.beeps - beeps, c.beeps);
  }
  // Esc on its own ends the long field with kResultEsc and leaves the given text as it was.
  fresh_session();
  terminal.input.clear();
  terminal.key(keys::kEsc);
  std::string kept = "abc";
  EXPECT_EQ(edit_long_field(1, kLightGrey, kBlack, kRow, kColumn, 8, kept, kEscOnly), kResultEsc);
  EXPECT_EQ(kept, "abc");
}

TEST_F(FieldEditor, HiddenRuleShowsNothingAndHiddenCursorFlagHidesTheCursor) {
  // Typing "xy" overwrites the first two of three cells and leaves the "c".
  char buffer[] = "abc";
  terminal.type("xy");
  terminal.key(keys::kEnter);
  EXPECT_EQ(edit_field(1, kLightGrey, kBlue, kRow, kColumn, buffer, 2, kNoKeys,
                       kRuleHidden + kHiddenCursor),
            0);
  EXPECT_STREQ(buffer, "xyc");
  EXPECT_EQ(text(1, kRow, kColumn, 3), "   ");
  // The hidden field's cells use the third colour argument as background with a black foreground,
  // not the second colour; no text shows.
  EXPECT_EQ(attribute_at(1, kRow, kColumn), kBlue * 16 + kBlack);
  // With kHiddenCursor the cursor shape is 0 during the edit. The next plain edit sets shape 1
  // again, so a hidden cursor does not last beyond its field.
  EXPECT_EQ(cursor_shape(), 0);

  terminal.key(keys::kEnter);
  edit_field(1, kLightGrey, kBlack, kRow, kColumn, buffer, 2, kNoKeys, kRuleAny);
  EXPECT_EQ(cursor_shape(), 1);
}

// No keys are queued, so any read would find nothing. Display-only draws the field and returns 1
// even with kNavigation set.
TEST_F(FieldEditor, DisplayOnlyDrawsAndReturnsOneWithoutReadingKeys) {
  char buffer[] = "Paris ";
  EXPECT_EQ(edit_field(1, kYellow, kBlue, kRow, kColumn, buffer, 5, kNoKeys,
                       kRuleUpper + kDisplayOnly + kNavigation),
            1);
  EXPECT_EQ(text(1, kRow, kColumn, 6), "Paris ");
  // The second colour argument is the foreground and the third the background: the attribute is
  // background * 16 + foreground.
  EXPECT_EQ(attribute_at(1, kRow, kColumn), kBlue * 16 + kYellow);
}

TEST_F(FieldEditor, EchoKeepsTheCellsAttribute) {
  put_text(1, kYellow, kRed, 3, 3, "q");
  move_cursor(3, 3);
  // echo_char writes at the cursor's cell and keeps that cell's attribute, here the red background
  // and yellow foreground put_text gave it.
  echo_char('W');
  EXPECT_EQ(char_at(1, 3, 3), 'W');
  EXPECT_EQ(attribute_at(1, 3, 3), kRed * 16 + kYellow);
}

using Form = ConsoleTest;

TEST_F(Form, MovesBetweenFieldsAndWraps) {
  char a[] = "   ", b[] = "  ", c[] = "    ";
  // The first value is the field's last index, as edit_field takes it (3-, 2- and 4-byte buffers).
  // The second is row * 100 + column: 610 is row 6, column 10, as checked below.
  const FieldDescriptor table[] = {
      {2, 510, 10700, kRuleUpper, a},
      {1, 610, 11401, kRuleDigits, b},
      {3, 710, 10700, kRuleAny, c},
  };
  // Field 0: "ab", Enter (flag 0: next); field 1: two digits fill it (98);
  // field 2: "x", Enter wraps to field 0; Shift-Tab from 0 to the last,
  // where "y" replaces the "x"; F9 ends.
  terminal.type("ab");
  terminal.key(keys::kEnter);
  terminal.type("12");
  terminal.type("x");
  terminal.key(keys::kEnter);
  terminal.key(keys::kShiftTab, true);
  terminal.type("y");
  terminal.key(keys::kF9, true);
  // run_form takes the table, its count, the field to start on, the key mask and an Enter flag. F9
  // is enabled in kAddMask, so its 9 ends the form.
  EXPECT_EQ(run_form(table, 3, 0, kAddMask, 0), 9);
  EXPECT_STREQ(a, "AB ");
  EXPECT_STREQ(b, "12");
  // Each field edit starts with the cursor at position 0, so "y" overwrites the "x" typed earlier
  // in field 2.
  EXPECT_STREQ(c, "y   ");  // every edit starts at position 0
  EXPECT_EQ(text(1, 6, 10, 2), "12");
  EXPECT_EQ(attribute_at(1, 6, 10), 1 * 16 + 14);
  int row = 0, column = 0;
  cursor_position(row, column);
  // Field 2 sits at 710, and after "y" its cursor is at position 1: row 7, column 11.
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 11);
}

TEST_F(Form, EnterFlagEndsTheFormAndStartFieldMinusOneOnlyShows) {
  char a[] = "ab", b[] = "cd";
  const FieldDescriptor table[] = {{1, 310, 10700, kRuleAny, a}, {1, 410, 10700, kRuleAny, b}};
  // A start field of -1 draws every field, reads no keys and returns 1.
  EXPECT_EQ(run_form(table, 2, -1, kAddMask, 1), 1);
  EXPECT_EQ(text(1, 3, 10, 2), "ab");
  EXPECT_EQ(text(1, 4, 10, 2), "cd");

  terminal.key(keys::kUp, true);   // from field 1 back to field 0
  terminal.key(keys::kEnter);
  // With the Enter flag at 1, Enter ends the form with 0 instead of moving on; the cursor row
  // shows that Up had moved the edit to field 0 at row 3.
  EXPECT_EQ(run_form(table, 2, 1, kAddMask, 1), 0);
  int row = 0, column = 0;
  cursor_position(row, column);
  EXPECT_EQ(row, 3);

  terminal.key(keys::kEsc);
  // Esc is enabled in kAddMask, so it ends the form from field 0 with the flag at 0.
  EXPECT_EQ(run_form(table, 2, 0, kAddMask, 0), kResultEsc);
}

// ---- Key masks from lists of keys

TEST(KeyMask, HasAYWhereEachKeyOfItsListGoes) {
  struct Case {
    KeyMask mask;
    const char* text;
  };
  // F n goes to position n and Esc to position 13. The list gives a set, so order and duplicates
  // do not change the text.
  const Case cases[] = {
      {KeyMask{}, "NNNNNNNNNNNNN"},
      {kEscOnlyKeys, "NNNNNNNNNNNNY"},
      {KeyMask{kResultF1, kResultF2, kResultF3, kResultF4, kResultF9, kResultF10, kResultEsc},
       "YYYYNNNNYYNNY"},
      {KeyMask{kResultF2, kResultEsc}, "NYNNNNNNNNNNY"},
      {KeyMask{kResultF8, kResultF9, kResultF10, kResultEsc}, "NNNNNNNYYYNNY"},
      {KeyMask{kResultF11, kResultF12}, "NNNNNNNNNNYYN"},
      // Order and repeats make no difference.
      {KeyMask{kResultEsc, kResultF1, kResultF1}, "YNNNNNNNNNNNY"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.mask.text(), c.text);
  // text() can be evaluated at compile time: F10 lands at index 9.
  static_assert(KeyMask{kResultF10}.text()[9] == 'Y');
}

TEST(KeyMask, ContainsTheKeysOfItsListOnly) {
  constexpr KeyMask mask{kResultF2, kResultF12, kResultEsc};
  // Results outside the list, including -1, 13 and 101, must not count as members.
  const int results[] = {kResultEnter, kResultF1, kResultF2, kResultF3, kResultF11, kResultF12,
                         kResultNext, kResultPrevious, kResultEsc, -1, 13, 101};
  for (int result : results)
    EXPECT_EQ(mask.contains(result),
              result == kResultF2 || result == kResultF12 || result == kResultEsc)
        << result;
}

TEST_F(FieldEditor, BuiltMaskEnablesItsKeysOnly) {
  char buffer[] = " ";
  // F8 and Esc are not in a mask built from F11 alone, so the editor ignores both, and F11 returns
  // kResultF11.
  terminal.key(keys::kF8, true);
  terminal.key(keys::kEsc);
  terminal.key(keys::kF11, true);
  EXPECT_EQ(edit_field(1, kLightGrey, kBlack, kRow, kColumn, buffer, 0,
                       KeyMask{kResultF11}.text(), kRuleAny),
            kResultF11);
}

using MessageBox = ConsoleTest;

TEST_F(MessageBox, WithoutWaitTheTextStaysAndNothingIsRead) {
  char text_in[] = "Saved.";
  // A wait of 0 draws the text and returns 1 without reading a key. Six characters centred on the
  // 80 columns start at column 37.
  EXPECT_EQ(message_box(1, kRed, kBlack, 23, screen::kCentre, text_in, kBlue, 0), 1);
  EXPECT_EQ(text(1, 23, 37, 6), "Saved.");
  EXPECT_EQ(attribute_at(1, 23, 37), kBlack * 16 + kRed);
  EXPECT_EQ(terminal.beeps, 0);
}

TEST_F(MessageBox, PromptWaitsOnTheFullStopThenErasesToTheBackground) {
  char text_in[] = "Please specify an existing directory.";
  // Wait 3 beeps once, then reads one key. The two parts of the extended F5 count as that key, so
  // the "q" stays queued.
  terminal.key(keys::kF5, true);  // an extended key is consumed whole
  terminal.type("q");
  EXPECT_EQ(message_box(0, kRed, kBlack, 21, screen::kCentre, text_in, kBlue, 3), 1);
  EXPECT_EQ(terminal.beeps, 1);
  int row = 0, column = 0;
  cursor_position(row, column);
  EXPECT_EQ(row, 21);
  // The 37 characters and "  Press Any Key." make 53 cells, starting at column 14. The cursor
  // waits on the full stop, at column 66.
  EXPECT_EQ(column, 66);
  for (int i = 0; i < 53; ++i) {
    // Afterwards those 53 cells are spaces, with the background argument (blue) behind a black
    // foreground.
    EXPECT_EQ(char_at(0, 21, 14 + i), ' ');
    EXPECT_EQ(attribute_at(0, 21, 14 + i), kBlue * 16 + kBlack) << i;
  }
  EXPECT_EQ(key_read(), 'q');  // the F5 left nothing behind
}

// The inner columns of the standard frame, 3 to 78, of a page drawn with
// draw_title.
std::string inner(int page, int row) {
  // Columns kFrameInnerFirst to kFrameInnerLast, 76 cells.
  std::string line;
  for (int column = kFrameInnerFirst; column <= kFrameInnerLast; ++column)
    line.push_back(static_cast<char>(char_at(page, row, column)));
  return line;
}

bool frame_whole(int page) {
  // Rows 2 to 24 must keep the frame byte 0xB3 in columns 2 and 79, and spaces in columns 1 and
  // 80, so nothing written outside the frame goes unnoticed.
  for (int row = 2; row <= 24; ++row)
    if (char_at(page, row, 2) != 0xB3 || char_at(page, row, 79) != 0xB3 ||
        char_at(page, row, 1) != ' ' || char_at(page, row, 80) != ' ')
      return false;
  return true;
}

// A message wider than the frame's inside: wrapped onto the rows given at
// spaces (the prompt whole on the last), centred line by line, or cut short
// with "..." where the rows run out; never over the frame.
TEST_F(MessageBox, MessagesStayInsideTheFrame) {
  const std::string words = "Zone link to America/Argentina/ComodRivadavia dropped: the rules "
                            "typed now apply.";
  struct Case {
    std::string text;
    int rows;
    std::vector<std::string> lines;  // ending on row 24, centred
  };
  // The 61-character case is cut to 57 characters, then "..." and the prompt: 57 + 3 + 16 = 76
  // columns.
  const Case cases[] = {
      // 60 characters and the prompt fill the 76 columns.
      {std::string(60, 'm'), 2, {std::string(60, 'm') + "  Press Any Key."}},
      {std::string(61, 'm'), 1, {std::string(57, 'm') + "...  Press Any Key."}},
      {words, 2,
       {"Zone link to America/Argentina/ComodRivadavia dropped: the rules typed now",
        "apply.  Press Any Key."}},
      {words, 1, {"Zone link to America/Argentina/ComodRivadavia dropped: th...  Press Any Key."}},
      // A word longer than a row is cut where the row ends.
      {std::string(100, 'w'), 2, {std::string(76, 'w'), std::string(24, 'w') + "  Press Any Key."}},
      {std::string(200, 'w'), 2, {std::string(76, 'w'), std::string(57, 'w') + "...  Press Any Key."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.rows));
    fresh_session();
    clear_page(1, kBrightWhite, kBlue);
    draw_title(1, "Title");
    put_text(1, kYellow, kBlue, 23, 30, "Hint above");
    show_page(1);
    terminal.type("x");
    EXPECT_EQ(message_box(1, kRed, kBlack, 24, screen::kCentre, c.text.c_str(), kBlue, 3, c.rows), 1);
    // The page as the prompt showed it.
    const std::vector<std::uint8_t> shown = terminal.shown;
    auto shown_row = [&](int row) {
      std::string line;
      for (int column = kFrameInnerFirst; column <= kFrameInnerLast; ++column)
        line.push_back(static_cast<char>(shown[2 * ((row - 1) * 80 + column - 1)]));
      return line;
    };
    const int count = static_cast<int>(c.lines.size());
    for (int i = 0; i < count; ++i) {
      const std::string& line = c.lines[i];
      // Each line is centred inside the 76 columns but never pushed past their end. For "apply.
      // Press Any Key." (22 characters), start is 37 - 11 = 26 and left is min(26, 54) = 26. A
      // 76-character line gives left 0.
      const std::size_t start = 37 - std::min<std::size_t>(37, line.size() / 2);
      const std::size_t left = std::min<std::size_t>(start, 76 - line.size());
      // The lines end on row 24, so with 2 lines the first is on row 23.
      EXPECT_EQ(shown_row(24 - count + 1 + i),
                std::string(left, ' ') + line + std::string(76 - left - line.size(), ' '));
    }
    for (int row = 2; row <= 24; ++row) {
      // Offsets 1 and 78 are columns 2 and 79, the frame's sides.
      EXPECT_EQ(shown[2 * ((row - 1) * 80 + 1)], 0xB3) << row;
      EXPECT_EQ(shown[2 * ((row - 1) * 80 + 78)], 0xB3) << row;
    }
    // After the key: the row above as it was, the message's row erased.
    EXPECT_TRUE(frame_whole(1));
    // The hint on row 23 comes back unchanged, and row 24 is cleared to blanks on blue, even where
    // a wrapped message covered row 23 as well.
    EXPECT_EQ(inner(1, 23).substr(27, 10), "Hint above");
    EXPECT_EQ(inner(1, 24), std::string(76, ' '));
    EXPECT_EQ(attribute_at(1, 24, 40), kBlue * 16 + kBlack);
  }
}

TEST_F(MessageBox, TheCallersTextIsLeftAsItIs) {
  // A 100-character text that must wrap and be cut; the buffer passed in must be left unchanged.
  std::string text_in(100, 'm');
  terminal.type("x");
  message_box(1, kRed, kBlack, 24, screen::kCentre, text_in.c_str(), kBlue, 2);
  EXPECT_EQ(text_in, std::string(100, 'm'));
}

}  // namespace
