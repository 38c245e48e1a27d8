// The list screen: every place in name order, 18 to a page, each with its
// time there, through the real program in a pseudo-terminal at a fixed
// moment (libfaketime, 15 January 2026 12:00 GMT, the clock running on).
// Listing changes nothing on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::padded;

using e2e::Place;
using e2e::Pty;

// count places "Place 01".. stored in reverse name order, with screens
// cycling through "A".."C" and every third without daylight saving.
std::vector<Place> numbered_places(int count) {
  std::vector<Place> places;
  for (int i = count; i >= 1; --i) {
    char name[24];  // room for any int, so the compiler sees nothing cut
    std::snprintf(name, sizeof name, "Place %02d", i);
    Place place{name, "", std::to_string(i - 12)};
    place.dst_applies = i % 3 == 0 ? 'N' : 'Y';
    if (place.dst_applies == 'Y') {
      place.dst_start = "MARLSUN";
      place.dst_end = "OCTLSUN";
    }
    place.screen = static_cast<char>('A' + i % 3);
    places.push_back(place);
  }
  return places;
}

std::string snapshot(const e2e::TempDir& dir) {
  return e2e::read_file(dir.file("HL.DAT")) + e2e::read_file(dir.file("HL.IDX")) +
         e2e::read_file(dir.file("HLSZ.IDX"));
}

class ListSession {
 public:
  explicit ListSession(int count) {
    e2e::make_database(dir.path(), numbered_places(count));
    before = snapshot(dir);
    e2e::Options options{{dir.path()}};
    options.faketime = "@2026-01-15 12:00:00";
    pty = std::make_unique<Pty>(e2e::horalis_path(), options);
    EXPECT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("4");
    EXPECT_TRUE(pty->wait_screen_contains("List Place Entries")) << pty->dump();
  }
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  e2e::TempDir dir;
  std::string before;
  std::unique_ptr<Pty> pty;
};

// The place line of "Place nn" as the screen shows it from column 4: its
// time there in January (no daylight saving) in the place column from
// column 33, the minute of the fixed moment.
std::string place_line(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "Place %02d", number);
  const char dst = number % 3 == 0 ? 'N' : 'Y';
  const char screen = static_cast<char>('A' + number % 3);
  const std::time_t there = 1768478400 + (number - 12) * 3600;  // 2026-01-15 12:00 GMT
  std::tm fields{};
  gmtime_r(&there, &fields);
  char time[16];
  std::strftime(time, sizeof time, "%I:%M%p %a", &fields);
  return padded(name, 29) + time + "    " + padded(std::to_string(number - 12), 7) + "    " + dst +
         "         " + screen;
}

constexpr const char kPrompt[] = "Press ESC to quit, any other key to continue...";
constexpr const char kEnd[] = "End of file reached.  Press Any Key.";

TEST(ListPlaces, HeadingsAndAFullFirstPage) {
  ListSession session(19);
  Pty& pty = *session.pty;
  ASSERT_TRUE(pty.wait_row_contains(24, kPrompt)) << pty.dump();
  EXPECT_EQ(pty.text(3, 4, 5), "Place");
  EXPECT_EQ(pty.text(3, 33, 10), "Time there");
  EXPECT_EQ(pty.cell(3, 33).fg, 11);
  EXPECT_EQ(pty.text(3, 46, 30), "GMT Offset  DST  Master Screen");
  EXPECT_EQ(pty.text(4, 4, 40), std::string(40, '-'));
  EXPECT_EQ(pty.text(4, 44, 32), "  ----------  ---  -------------");
  // The headings are light cyan, the gaps between the last three too.
  for (int column = 46; column < 46 + 30; ++column)
    EXPECT_EQ(pty.cell(3, column).fg, 11) << "column " << column;
  EXPECT_EQ(pty.cell(3, 4).fg, 11);
  EXPECT_EQ(pty.cell(4, 70).fg, 11);
  for (int i = 1; i <= 18; ++i)
    EXPECT_EQ(pty.text(4 + i, 4, 66), place_line(i)) << "row " << 4 + i << pty.dump();
  EXPECT_EQ(pty.cell(5, 4).fg, 15);
  EXPECT_EQ(pty.cell(5, 4).bg, 1);
  EXPECT_EQ(pty.cell(24, static_cast<int>(pty.row(24).find(kPrompt)) + 1).fg, 15);
  // An extended key turns the page and is used up whole.
  pty.extended(keys::kF5);
  ASSERT_TRUE(pty.wait_row_contains(24, kEnd)) << pty.dump();
  EXPECT_EQ(pty.text(5, 4, 66), place_line(19));
  for (int row = 6; row <= 22; ++row) EXPECT_EQ(pty.text(row, 4, 74), padded("", 74)) << row;
  EXPECT_FALSE(pty.screen_contains(kPrompt));
  pty.key(keys::kEnter);
  session.quit();
}

TEST(ListPlaces, EighteenPlacesEndOnAnEmptyPage) {
  ListSession session(18);
  Pty& pty = *session.pty;
  ASSERT_TRUE(pty.wait_row_contains(24, kPrompt)) << pty.dump();
  EXPECT_EQ(pty.text(22, 4, 66), place_line(18));
  pty.type("x");
  ASSERT_TRUE(pty.wait_row_contains(24, kEnd)) << pty.dump();
  for (int row = 5; row <= 22; ++row) EXPECT_EQ(pty.text(row, 4, 74), padded("", 74)) << row;
  pty.key(keys::kEnter);
  session.quit();
}

TEST(ListPlaces, EscAtThePromptReturnsAtOnce) {
  ListSession session(25);
  Pty& pty = *session.pty;
  ASSERT_TRUE(pty.wait_row_contains(24, kPrompt)) << pty.dump();
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(pty.output().find("End of file reached."), std::string::npos);
}

TEST(ListPlaces, EmptyDatabaseShowsOnlyTheEnd) {
  for (int count : {0, 1}) {
    ListSession session(count);
    Pty& pty = *session.pty;
    ASSERT_TRUE(pty.wait_row_contains(24, kEnd)) << pty.dump();
    const int column = static_cast<int>(pty.row(24).find(kEnd)) + 1;
    EXPECT_EQ(pty.cell(24, column).fg, 15);
    EXPECT_EQ(pty.cell(24, column).bg, 1);
    EXPECT_EQ(pty.text(3, 4, 5), "Place");
    EXPECT_EQ(pty.text(5, 4, 66), count ? place_line(1) : padded("", 66));
    pty.key(keys::kEnter);
    session.quit();
  }
}

}  // namespace
