// The screen layer on in-memory pages: centring, boxes and shadows, titles,
// page save and restore, clipping and the page protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/terminal.h"
#include "support/fake_screen.h"

namespace {

class ScreenTest : public FakeScreenTest<> {
 protected:
  // Reads length cells of one row from column rightwards through char_at, so a run written by
  // put_text can be compared as one string.
  static std::string text(int page, int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i) result.push_back(static_cast<char>(char_at(page, row, column + i)));
    return result;
  }
  // Packs the background into the high four bits and the foreground into the low four; for
  // example, attr(15, 1) is 1 * 16 + 15 = 31.
  static std::uint8_t attr(int fg, int bg) { return static_cast<std::uint8_t>(bg * 16 + fg); }

};

TEST_F(ScreenTest, CentringUsesHalfTheLength) {
  struct Case {
    std::string text;
    int column;
  };
  // The expected column is 40 minus half the length, halved with integer division: 22 gives 40 -
  // 11 = 29, 19 gives 40 - 9 = 31 like 18 does, 79 gives 1, and an empty text gives 40.
  for (const Case& c : {Case{std::string(22, 'x'), 29}, Case{std::string(18, 'x'), 31},
                        Case{std::string(19, 'x'), 31}, Case{std::string(79, 'x'), 1},
                        Case{"", 40}}) {
    clear_page(1, kBrightWhite, kBlue);
    EXPECT_EQ(put_text(1, kYellow, kBlue, 10, screen::kCentre, c.text.c_str()), c.column)
        << c.text.size();
    EXPECT_EQ(text(1, 10, c.column, static_cast<int>(c.text.size())), c.text);
  }
  // An empty text writes nothing.
  clear_page(1, kBrightWhite, kBlue);
  // The colours passed differ from the cleared page's, so an unchanged attribute at column 40
  // proves no cell was written.
  put_text(1, kYellow, kBlack, 10, screen::kCentre, "");
  EXPECT_EQ(attribute_at(1, 10, 40), attr(kBrightWhite, kBlue));
}

// Starting at column 78, "abcde" fills columns 78 to 80 and goes on at columns 1 and 2 of the next
// row; on row 25 only two cells are left, and the rest is dropped rather than written to the next
// page.
TEST_F(ScreenTest, TextRunsOnToTheNextRowAndIsClippedAtThePageEnd) {
  clear_page(2, kLightGrey, kBlack);
  put_text(2, kYellow, kBlue, 3, 78, "abcde");
  EXPECT_EQ(text(2, 3, 78, 3), "abc");
  EXPECT_EQ(text(2, 4, 1, 2), "de");
  put_text(2, kYellow, kBlue, 25, 79, "wxyz");
  EXPECT_EQ(text(2, 25, 79, 2), "wx");
  EXPECT_EQ(char_at(3, 1, 1), 0);  // the next page is untouched
}

// Adding the blink value to the foreground sets the top bit, 0x80, of the attribute on top of the
// colour pair.
TEST_F(ScreenTest, ColoursMakeTheAttributeWithBlinkFromTheForeground) {
  put_text(1, kBlink + kBrightWhite, kBlue, 1, 1, "a");
  put_text(1, kDarkGrey, kBlack, 1, 2, "b");
  EXPECT_EQ(attribute_at(1, 1, 1), 0x80 | attr(15, 1));
  EXPECT_EQ(attribute_at(1, 1, 2), attr(8, 0));
}

// Arguments are page, colours, top, left, bottom and right, then the line style and a shadow flag;
// style 2 and style 1 give different corner and edge pieces, and the inside is blanked in the
// box's colours.
TEST_F(ScreenTest, BoxesUseTheLineCharactersOfTheirStyle) {
  clear_page(1, kBrightWhite, kBlue);
  draw_box(1, kBrightWhite, kCyan, 8, 5, 10, 75, 2, 0);
  EXPECT_EQ(char_at(1, 8, 5), 0xC9);
  EXPECT_EQ(char_at(1, 8, 6), 0xCD);
  EXPECT_EQ(char_at(1, 8, 75), 0xBB);
  EXPECT_EQ(char_at(1, 9, 5), 0xBA);
  EXPECT_EQ(char_at(1, 9, 40), ' ');
  EXPECT_EQ(char_at(1, 10, 5), 0xC8);
  EXPECT_EQ(char_at(1, 10, 75), 0xBC);
  EXPECT_EQ(attribute_at(1, 9, 40), attr(15, 3));
  draw_box(1, kBrightWhite, kBlue, 3, 3, 3, 6, 1, 0);  // one row: drawn as a top row
  EXPECT_EQ(text(1, 3, 3, 4), "\xDA\xC4\xC4\xBF");
  draw_box(1, kBrightWhite, kBlue, 12, 9, 14, 9, 1, 0);  // one column: first-column pieces
  EXPECT_EQ(char_at(1, 12, 9), 0xDA);
  EXPECT_EQ(char_at(1, 13, 9), 0xB3);
  EXPECT_EQ(char_at(1, 14, 9), 0xC0);
}

// The page is filled with 'P' first, so a shadow must be shown to change only attributes, to dark
// grey on black. Two columns are shaded beside the box, cut short at column 79: right 70 shades 71
// and 72, right 78 shades only 79, and right 79 shades none.
TEST_F(ScreenTest, ShadowsKeepTheCharactersAndStopBeforeColumn80) {
  struct Case {
    int right;
    std::vector<int> shaded_side;  // columns shaded beside the box
  };
  for (const Case& c : {Case{70, {71, 72}}, Case{78, {79}}, Case{79, {}}}) {
    clear_page(0, kBrightWhite, kBlue);
    for (int row = 1; row <= 25; ++row) put_text(0, kBrightWhite, kBlue, row, 1, std::string(80, 'P').c_str());
    draw_box(0, kBrightWhite, kRed, 6, 20, 8, c.right, 2, 1);
    for (int column = c.right + 1; column <= 80; ++column) {
      bool shaded = std::find(c.shaded_side.begin(), c.shaded_side.end(), column) != c.shaded_side.end();
      EXPECT_EQ(attribute_at(0, 6, column), attr(15, 1)) << "top row has no side shadow";
      EXPECT_EQ(attribute_at(0, 7, column), shaded ? attr(8, 0) : attr(15, 1))
          << "right " << c.right << " column " << column;
      EXPECT_EQ(char_at(0, 7, column), 'P');
    }
    // The row below: from left + 2 to right + 2, never column 80.
    EXPECT_EQ(attribute_at(0, 9, 21), attr(15, 1));
    EXPECT_EQ(attribute_at(0, 9, 22), attr(8, 0));
    EXPECT_EQ(char_at(0, 9, 22), 'P');
    EXPECT_EQ(attribute_at(0, 9, 80), attr(15, 1));
  }
}

// The 20-character title plus two blanks and two joining pieces fills 24 cells from column 28. The
// frame runs from column 2 to column 79, so columns 1 and 80 keep the page's cleared attribute,
// while the inside becomes white on blue whatever the page's colours were.
TEST_F(ScreenTest, TitleFrameLeavesTheOuterColumnsAlone) {
  clear_page(0, kBrightWhite, kBlue);
  draw_title(0, "Horalis Version 1.21");
  EXPECT_EQ(text(0, 1, 28, 24), "\xB4 Horalis Version 1.21 \xC3");
  EXPECT_EQ(char_at(0, 1, 2), 0xDA);
  EXPECT_EQ(char_at(0, 25, 79), 0xD9);
  clear_page(1, kYellow, kBlack);
  draw_title(1, "Set Clock");
  for (int row : {1, 13, 25})
    for (int column : {1, 80}) EXPECT_EQ(attribute_at(1, row, column), attr(14, 0));
  EXPECT_EQ(attribute_at(1, 13, 40), attr(15, 1));
}

// A second save is taken rather than reading cells one by one, so every byte of the page,
// attributes included, is compared with the first save.
TEST_F(ScreenTest, SaveAndRestoreGiveThePageBackExactly) {
  clear_page(0, kBrightWhite, kBlue);
  draw_title(0, "Menu");
  put_text(0, kLightGrey, kBlack, 14, 46, "7");
  std::uint8_t saved[screen::kPageBytes];
  save_page(0, saved);
  std::vector<std::uint8_t> before(saved, saved + screen::kPageBytes);
  draw_box(0, kBrightWhite, kCyan, 8, 5, 10, 75, 2, 1);
  put_text(0, kRed, kBlack, 21, screen::kCentre, "Please specify an existing directory.");
  restore_page(0, saved);
  std::uint8_t after[screen::kPageBytes];
  save_page(0, after);
  EXPECT_EQ(std::vector<std::uint8_t>(after, after + screen::kPageBytes), before);
}

// The count of presents must not grow while only hidden page 1 changes. Showing it returns 1, and
// page 4 is refused with 0 while page 1 stays shown.
TEST_F(ScreenTest, HiddenPagesShowOnlyWhenShown) {
  show_page(0);
  clear_page(0, kBrightWhite, kBlue);
  screen_sync();
  int presents = terminal.presents;
  clear_page(1, kYellow, kBlue);
  put_text(1, kYellow, kBlue, 2, 2, "hidden");
  screen_sync();
  EXPECT_EQ(terminal.presents, presents);  // drawing on page 1 shows nothing
  EXPECT_EQ(show_page(1), 1);
  EXPECT_EQ(terminal.shown[2 * (80 + 1)], 'h');
  EXPECT_EQ(show_page(4), 0);
  EXPECT_EQ(shown_page(), 1);
}

}  // namespace
