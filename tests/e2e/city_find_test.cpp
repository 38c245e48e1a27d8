// Finding a city from the add and edit forms (F5), through the real
// program in a pseudo-terminal at a fixed moment (libfaketime, GMT): the
// list as it is typed, taking a city into the form, the place saved with
// its link, country and screen, and going back with the form unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/place_record.h"
#include "store/screen_names.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::cursor_at;
using e2e::menu_shown;
using e2e::padded;
using e2e::Place;
using e2e::Pty;

// 2027-01-15 is a Friday; 20:00 GMT is noon in San Francisco.
constexpr const char* kMoment = "@2027-01-15 20:00:00";
constexpr int kFirstRow = 6;  // of the list
constexpr int kListColumn = 4;
constexpr int kName = 5, kShort = 6, kGmt = 7, kDst = 8, kScreen = 9;  // rows of the form

class Session {
 public:
  explicit Session(const std::vector<Place>& places, const std::vector<e2e::ZoneLinkOf>& links = {}) {
    e2e::make_database(dir.path(), places);
    if (!links.empty()) e2e::link_places(dir.path(), links);
  }
  void start() {
    e2e::Options options;
    options.args = {dir.path()};
    options.faketime = kMoment;
    options.env = {{"TZ", "UTC"}};
    pty = std::make_unique<Pty>(e2e::horalis_path(), options);
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
  }
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0);
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  // The zone and country of the place called name, as the link file holds
  // them: "America/Los_Angeles US".
  std::string link_of(const std::string& name) {
    ZoneLinks links;
    std::string error;
    EXPECT_TRUE(links.load(dir.path(), error)) << error;
    const std::vector<PlaceRecord> records = e2e::read_records(dir.path());
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (e2e::field(records[k].name) != padded(name, 40)) continue;
      const auto position = static_cast<int32_t>(k * kPlaceRecordSize);
      const std::string_view field(records[k].name, 40);
      const std::string* zone = links.zone_of(position, field);
      const std::string* country = links.country_of(position, field);
      return (zone ? *zone : "-") + " " + (country ? *country : "-");
    }
    return "no place " + name;
  }
  const PlaceRecord* record_of(const std::string& name) {
    records_ = e2e::read_records(dir.path());
    for (const PlaceRecord& record : records_)
      if (e2e::field(record.name) == padded(name, 40)) return &record;
    return nullptr;
  }

  e2e::TempDir dir;
  std::unique_ptr<Pty> pty;

 private:
  std::vector<PlaceRecord> records_;
};

void open_add(Pty& pty) {
  pty.type("1");
  ASSERT_TRUE(pty.wait_screen_contains("Add New Place Entry")) << pty.dump();
  ASSERT_TRUE(pty.wait_text(kScreen, 36, "A")) << pty.dump();
  ASSERT_TRUE(cursor_at(pty, kName, 16)) << pty.dump();
}

// F5, then the query typed over the name the form had; waits for the list
// to show first on its first row.
void find(Pty& pty, const std::string& query, const std::string& first) {
  pty.extended(keys::kF5);
  ASSERT_TRUE(pty.wait_row_contains(1, "Find a City")) << pty.dump();
  for (int i = 0; i < 40; ++i) pty.key(keys::kBackspace);
  pty.type(query);
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(kFirstRow, kListColumn, 17) == padded(first, 17); }))
      << query << pty.dump();
}

// A row within the frame, without trailing blanks.
std::string trimmed_row(const Pty& pty, int row) {
  std::string text = pty.text(row, 4, 74);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Add, F5, "san fr", Enter, F9: San Francisco is stored linked to
// America/Los_Angeles with its country, on the first free screen, which
// is named after its region, and the Master Clock shows its true time.
TEST(FindCity, SanFranciscoIsTakenSavedLinkedAndShownAtItsTime) {
  Session session({{"Lima", "", "-5", 'N', "", "", 'A'}});
  session.start();
  Pty& pty = *session.pty;
  open_add(pty);
  find(pty, "san fr", "San Francisco");
  // Each row: city, state, country, local time, zone; the first chosen.
  EXPECT_EQ(pty.text(kFirstRow, kListColumn, 74),
            "San Francisco     California    United State 12:00 Fri America/Los_Angeles");
  EXPECT_EQ(pty.text(kFirstRow, 3, 1), "\x10");
  EXPECT_EQ(pty.cell(kFirstRow, kListColumn).bg, 0) << "the row chosen stands as a field";
  EXPECT_EQ(pty.cell(kFirstRow + 1, kListColumn).bg, 1);
  EXPECT_TRUE(pty.wait_row_contains(22, "City 1 of ")) << pty.dump();
  pty.key(keys::kEnter);

  // The form, filled: name, short name, the zone's rules, screen B (A
  // holds Lima), and the zone it will link.
  ASSERT_TRUE(pty.wait_text(kName, 16, padded("San Francisco", 40))) << pty.dump();
  EXPECT_EQ(pty.text(kShort, 16, 10), "SanFrancsc");
  EXPECT_EQ(pty.text(kGmt, 16, 7), padded("-8", 7));
  EXPECT_EQ(pty.text(kDst, 36, 1), "Y");
  EXPECT_EQ(pty.text(kDst, 47, 7), "MAR2SUN");
  EXPECT_EQ(pty.text(kDst, 66, 7), "NOVFSUN");
  EXPECT_EQ(pty.text(kScreen, 36, 1), "B");
  EXPECT_EQ(trimmed_row(pty, 11), "Time Zone.: America/Los_Angeles (linked when saved)");
  pty.extended(keys::kF9);
  session.quit();

  EXPECT_EQ(session.link_of("San Francisco"), "America/Los_Angeles US");
  ScreenNames names;
  std::string error;
  ASSERT_TRUE(names.load(session.dir.path(), error)) << error;
  EXPECT_EQ(names.name_of('B'), "North America west");
  EXPECT_EQ(names.name_of('A'), "");

  // The Master Clock's screen B: its name, and San Francisco at noon.
  session.start();
  Pty& clock = *session.pty;
  clock.type("6");
  ASSERT_TRUE(clock.wait_row_contains(24, "Screen A")) << clock.dump();
  // The build throws away keys typed before it ends: the next screen's key
  // once the clock line has moved on.
  ASSERT_TRUE(e2e::clock_line_moves(clock)) << clock.dump();
  clock.type("b");
  ASSERT_TRUE(clock.wait_row_contains(24, "Screen B: North America west")) << clock.dump();
  ASSERT_TRUE(clock.wait_until([&] { return clock.text(4, 4, 10) == "SanFrancsc" && clock.text(4, 16, 3) == "12:"; }))
      << clock.dump();
  // The build throws away keys typed before it ends: Esc once the clock
  // line has moved on.
  ASSERT_TRUE(e2e::clock_line_moves(clock)) << clock.dump();
  clock.key(keys::kEsc);
  session.quit();
}

// A name already there gets the city's state; the short name is one no
// place of the screen has; a screen named for the region takes the city.
TEST(FindCity, TheNameAndShortNameAreMadeTheirOwn) {
  Session session({{"Springfield", "Sprngfield", "-6", 'N', "", "", 'C'},
                   {"Springfield, Missouri", "SprngfldMs", "-6", 'N', "", "", 'C'}});
  ScreenNames names;
  ASSERT_TRUE(names.set_name('C', "North America east"));
  std::string error;
  ASSERT_TRUE(names.save(session.dir.path(), error)) << error;
  session.start();
  Pty& pty = *session.pty;
  open_add(pty);
  // Down to the second of the Springfields, by size: whichever it is, its
  // state is the second row's.
  find(pty, "springfield", "Springfield");
  const std::string second_state = pty.text(kFirstRow + 1, 22, 13);
  pty.extended(keys::kDown);
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(kFirstRow + 1, 3, 1) == "\x10"; })) << pty.dump();
  pty.key(keys::kEnter);
  std::string state = second_state;
  state.erase(state.find_last_not_of(' ') + 1);
  ASSERT_TRUE(pty.wait_text(kName, 16, padded("Springfield, " + state, 40))) << pty.dump();
  EXPECT_EQ(pty.text(kScreen, 36, 1), "C");
  EXPECT_EQ(pty.text(kScreen, 38, 18), "North America east") << "the screen's name beside its letter";
  const std::string short_name = pty.text(kShort, 16, 10);
  EXPECT_NE(short_name, "Sprngfield");
  EXPECT_NE(short_name, "SprngfldMs");
  pty.extended(keys::kF9);
  session.quit();
  const PlaceRecord* saved = session.record_of("Springfield, " + state);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->master_screen[0], 'C');
}

// Esc goes back with the form as it was; a change of the GMT adjust after
// a city was taken keeps the country but links no zone.
TEST(FindCity, EscChangesNothingAndChangedTimesLinkNoZone) {
  Session session({});
  session.start();
  Pty& pty = *session.pty;
  open_add(pty);
  pty.type("Home");
  find(pty, "osl", "Oslo");
  pty.key(keys::kEsc);
  ASSERT_TRUE(pty.wait_text(kName, 16, padded("Home", 40))) << pty.dump();
  EXPECT_EQ(pty.text(kGmt, 16, 7), "       ");
  EXPECT_EQ(pty.text(kScreen, 36, 1), "A");

  // The query starts from the name typed.
  pty.extended(keys::kF5);
  ASSERT_TRUE(pty.wait_text(3, 16, padded("Home", 40))) << pty.dump();
  for (int i = 0; i < 4; ++i) pty.key(keys::kBackspace);
  pty.type("zuerich");  // by sound
  ASSERT_TRUE(pty.wait_until([&] { return pty.text(kFirstRow, kListColumn, 17) == padded("Zurich", 17); }))
      << pty.dump();
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(kName, 16, padded("Zurich", 40))) << pty.dump();
  pty.key(keys::kTab);
  pty.key(keys::kTab);
  for (int i = 0; i < 7; ++i) pty.extended(keys::kDelete);
  pty.type("2");
  pty.extended(keys::kF9);
  session.quit();
  EXPECT_EQ(session.link_of("Zurich"), "- CH");
}

// On the edit screen a city taken replaces the place's link.
TEST(FindCity, TheEditScreenTakesACityIntoThePlaceShown) {
  Session session({{"Office", "", "1", 'Y', "MARLSUN", "OCTLSUN", 'A'}}, {{"Office", "Europe/Paris"}});
  session.start();
  Pty& pty = *session.pty;
  pty.type("3");
  ASSERT_TRUE(pty.wait_screen_contains("Edit Existing Place Entry")) << pty.dump();
  pty.type("office\r");
  ASSERT_TRUE(pty.wait_row_contains(11, "Europe/Paris")) << pty.dump();
  ASSERT_TRUE(pty.wait_row_contains(16, "F5=Find city")) << pty.dump();
  find(pty, "kolkata", "Kolkata");
  pty.key(keys::kEnter);
  ASSERT_TRUE(pty.wait_text(kName, 16, padded("Kolkata", 40))) << pty.dump();
  EXPECT_EQ(pty.text(kGmt, 16, 7), padded("5.5", 7));
  ASSERT_TRUE(pty.wait_row_contains(11, "Asia/Kolkata (linked when saved)")) << pty.dump();
  pty.extended(keys::kF9);
  session.quit();
  EXPECT_EQ(session.link_of("Kolkata"), "Asia/Kolkata IN");
  EXPECT_EQ(e2e::read_records(session.dir.path()).size(), 1u) << "the place itself was changed";
}

// Up, Down, PgDn, Home and End move the choice; the status line counts.
TEST(FindCity, TheListIsBrowsedWithTheCursorKeys) {
  Session session({});
  session.start();
  Pty& pty = *session.pty;
  open_add(pty);
  find(pty, "s", "Shanghai");
  const auto chosen_row = [&] {
    for (int row = kFirstRow; row < kFirstRow + 16; ++row)
      if (pty.text(row, 3, 1) == "\x10") return row;
    return 0;
  };
  pty.extended(keys::kPageDown);
  ASSERT_TRUE(pty.wait_row_contains(22, "City 17 of ")) << pty.dump();
  EXPECT_EQ(chosen_row(), kFirstRow + 15);
  pty.extended(keys::kUp);
  ASSERT_TRUE(pty.wait_row_contains(22, "City 16 of ")) << pty.dump();
  pty.extended(keys::kHome);
  ASSERT_TRUE(pty.wait_row_contains(22, "City 1 of ")) << pty.dump();
  EXPECT_EQ(chosen_row(), kFirstRow);
  pty.extended(keys::kEnd);
  ASSERT_TRUE(pty.wait_until([&] { return pty.row(22).find("or more") == std::string::npos &&
                                          pty.row(22).find("City 1 of") == std::string::npos; }))
      << pty.dump();
  pty.type("\x7f" "qqqq");
  ASSERT_TRUE(pty.wait_row_contains(22, "No city matches.")) << pty.dump();
  pty.key(keys::kEsc);
  pty.key(keys::kEsc);
  session.quit();
}

}  // namespace
