// The Master Clock of places linked to zones, and looking ahead, through the
// real program in a pseudo-terminal at fixed GMT moments (libfaketime, the
// clock running on from there). Every place of a database that horaload
// --zones made is read off the screen and compared with the C library's
// local time of its zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "store/database.h"
#include "store/place_record.h"
#include "store/zone_links.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "tests/time/system_zones.h"
#include "tests/time/zone_oracle.h"

namespace {

using e2e::menu_shown;
using e2e::Options;
using e2e::Place;
using e2e::Pty;
using time_test::ZoneScope;

constexpr int kGrey = 7, kWhite = 15, kYellowFg = 14, kBlueBg = 1;

int slot_row(int i) { return 4 + i % 19; }
int name_column(int i) { return 4 + 25 * (i / 19); }
int time_column(int i) { return 16 + 25 * (i / 19); }

std::time_t utc(const char* text) {
  std::tm fields{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &fields);
  return timegm(&fields);
}

// The screen of character c is shown and waits for keys once its clock
// line has been drawn again after the build, which throws away the keys
// typed before it ends.
bool screen_shown(Pty& pty, char c) {
  // horaload names the screens it fills: the status row names the screen.
  if (!pty.wait_until([&] {
        return pty.row(24).find(std::string("Showing screen ") + c + ".") != std::string::npos ||
               pty.row(24).find(std::string("Screen ") + c + ":") != std::string::npos;
      }))
    return false;
  return e2e::clock_line_moves(pty);
}

// horalis on the database in directory from a GMT moment, in the 24-hour
// format, on the Master Clock's screen A.
std::unique_ptr<Pty> open_clock(const std::string& directory, const std::string& moment) {
  Options options;
  options.args = {directory};
  options.faketime = moment;
  options.env = {{"TZ", "UTC"}};
  auto pty = std::make_unique<Pty>(e2e::horalis_path(), options);
  EXPECT_TRUE(menu_shown(*pty)) << pty->dump();
  pty->extended(keys::kF2);
  pty->type("6");
  EXPECT_TRUE(screen_shown(*pty, 'A')) << pty->dump();
  return pty;
}

// What the C library shows for a zone at an instant: "%H:%M %a  " and the
// daylight colour (ahead of the lowest offset of the local year).
struct Shown {
  std::string time;
  int fg;
};

Shown library_shown(const std::string& zone, std::time_t instant) {
  ZoneScope scope(zone.c_str());
  const std::tm local = time_test::library_local(instant);
  char text[32];
  std::strftime(text, sizeof text, "%H:%M %a  ", &local);
  const std::time_t year_start = utc((std::to_string(local.tm_year + 1900) + "-01-01 00:00:00").c_str());
  time_test::LibraryYears years(
      time_test::cctz_changes(zone, year_start - 2 * 86400, year_start + 368 * 86400));
  return {text, years.daylight(instant) ? kGrey : kWhite};
}

// Waits until the screen shows every place of places at the minute of its
// clock line ("%H:%M:%S %a" centred, from column 34) on the day of
// day_start, each in the C library's time and colour of its zone. The clock
// line and the place times change in one drawing, so a screen read whole
// at one clock line minute shows that minute's times. Gives the minute
// compared ("HH:MM"), or an empty text at the deadline.
std::string wait_screen_matches(Pty& pty, const std::vector<e2e::ScreenPlace>& places,
                                std::time_t day_start, std::string& failure) {
  std::map<std::string, std::vector<Shown>> expected;  // by minute
  std::string minute;
  const bool matched = pty.wait_until(
      [&] {
        minute = pty.text(2, 34, 5);
        int hour = 0, min = 0;
        if (std::sscanf(minute.c_str(), "%d:%d", &hour, &min) != 2) return false;
        const std::time_t instant = day_start + hour * 3600 + min * 60;
        std::vector<Shown>& want = expected[minute];
        if (want.empty())
          for (const e2e::ScreenPlace& place : places) want.push_back(library_shown(place.zone, instant));
        for (std::size_t i = 0; i < places.size(); ++i) {
          const int k = static_cast<int>(i);
          const std::string name = pty.text(slot_row(k), name_column(k), 10);
          const std::string time = pty.text(slot_row(k), time_column(k), 11);
          const int fg = pty.cell(slot_row(k), time_column(k)).fg;
          // The mark left of the time says it without colour.
          const std::string mark = pty.text(slot_row(k), time_column(k) - 1, 1);
          if (name != places[i].short_name || time != want[i].time || fg != want[i].fg ||
              mark != (want[i].fg == kGrey ? "*" : " ")) {
            failure = places[i].zone + " at " + minute + ": shows '" + name + "' '" + time +
                      "' colour " + std::to_string(fg) + " mark '" + mark + "', the C library '" + want[i].time +
                      "' colour " + std::to_string(want[i].fg);
            return false;
          }
        }
        return true;
      },
      20000);
  return matched ? minute : "";
}

// Screen A (Europe) open across the change of 2027-03-28 01:00 GMT, then
// every other screen; every place in its zone's time and colour.
TEST(MasterClockZones, EveryPlaceOfEveryZoneShowsTheCLibrarysLocalTime) {
  e2e::TempDir dir;
  ASSERT_EQ(e2e::load_every_zone(dir.path()), "");
  const std::map<char, std::vector<e2e::ScreenPlace>> screens = e2e::places_by_screen(dir.path());
  ASSERT_GE(screens.size(), 5u);
  const std::time_t day = utc("2027-03-28 00:00:00");
  std::unique_ptr<Pty> pty = open_clock(dir.path(), "@2027-03-28 00:59:52");
  std::string failure;
  ASSERT_NE(wait_screen_matches(*pty, screens.at('A'), day, failure), "") << failure << pty->dump();
  // The minute of the change: London, Paris and the rest an hour on, grey.
  ASSERT_TRUE(pty->wait_text(2, 34, "01:00", 20000)) << pty->dump();
  EXPECT_EQ(wait_screen_matches(*pty, screens.at('A'), day, failure), "01:00") << failure << pty->dump();
  std::size_t places = screens.at('A').size();
  for (const auto& [screen, on_screen] : screens) {
    if (screen == 'A') continue;
    SCOPED_TRACE(screen);
    pty->type(std::string(1, screen));
    ASSERT_TRUE(screen_shown(*pty, screen)) << pty->dump();
    EXPECT_NE(wait_screen_matches(*pty, on_screen, day, failure), "") << failure << pty->dump();
    places += on_screen.size();
  }
  EXPECT_EQ(places, e2e::read_records(dir.path()).size());
}

// ---- Looking ahead ----------------------------------------------------------

struct LookCase {
  const char* keys;
  const char* line;  // row 3, from column 4 (73 wide), trimmed
  const char* clock;
  const char* bombay;
  const char* new_york;
  int new_york_fg;
};

// Keys typed one after another from the moment opened, and what each run of
// keys leaves on the screen: Bombay by its record (+5.5, no saving), New
// York linked to its zone, in the 24-hour format.
TEST(MasterClockZones, PlusAndMinusMoveEveryClockAnHourAndEqualsComesBack) {
  e2e::TempDir dir;
  e2e::make_database(dir.path(), {{"Bombay", "", "5.5"},
                                  {"New York", "", "-5", 'Y', "MAR2SUN", "NOVFSUN"}});
  e2e::link_places(dir.path(), {{"New York", "America/New_York"}});
  // 2026-10-31 12:00 GMT: the day before New York's change of 06:00 GMT.
  std::unique_ptr<Pty> pty = open_clock(dir.path(), "@2026-10-31 12:00:05");
  Pty& screen = *pty;
  const LookCase cases[] = {
      {"", "", "12:00", "17:30 Sat  ", "08:00 Sat  ", kGrey},
      {"+++", "Showing 3 hours ahead of now.  Press = for now.", "15:00", "20:30 Sat  ",
       "11:00 Sat  ", kGrey},
      {"-----", "Showing 2 hours behind now.  Press = for now.", "10:00", "15:30 Sat  ",
       "06:00 Sat  ", kGrey},
      // A screen key keeps the distance from now.
      {"a", "Showing 2 hours behind now.  Press = for now.", "10:00", "15:30 Sat  ",
       "06:00 Sat  ", kGrey},
      {"=", "", "12:00", "17:30 Sat  ", "08:00 Sat  ", kGrey},
      // A day on, past the change: New York in standard time again; the
      // line names the day shown.
      {"++++++++++++++++++++++++", "Showing 1 day ahead of now, Sun 1 Nov 2026.  Press = for now.",
       "12:00", "17:30 Sun  ", "07:00 Sun  ", kWhite},
      {"+", "Showing 1 day 1 hour ahead of now, Sun 1 Nov 2026.  Press = for now.", "13:00",
       "18:30 Sun  ", "08:00 Sun  ", kWhite},
      {"=", "", "12:00", "17:30 Sat  ", "08:00 Sat  ", kGrey},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(std::string("after '") + c.keys + "'");
    // A screen key builds the screen again and throws away the keys typed
    // meanwhile; it is done once the clock line has moved on twice.
    std::string clock_line = screen.row(2);
    screen.type(c.keys);
    if (c.keys[0] == 'a')
      for (int moves = 0; moves < 2; ++moves) {
        ASSERT_TRUE(screen.wait_until([&] { return screen.row(2) != clock_line; })) << screen.dump();
        clock_line = screen.row(2);
      }
    std::string line;
    ASSERT_TRUE(screen.wait_until([&] {
      line = screen.text(3, 4, 73);
      line.erase(line.find_last_not_of(' ') + 1);
      line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                       : line.find_first_not_of(' '));
      return line == c.line && screen.text(4, 16, 11) == c.bombay &&
             screen.text(5, 16, 11) == c.new_york && screen.text(2, 34, 5) == c.clock;
    })) << "line '" << line << "'\n" << screen.dump();
    EXPECT_EQ(screen.cell(5, 16).fg, c.new_york_fg);
    EXPECT_EQ(screen.cell(4, 16).fg, kWhite);
    if (*c.line != '\0') {
      const int first = 4 + static_cast<int>(screen.text(3, 4, 73).find_first_not_of(' '));
      EXPECT_EQ(screen.cell(3, first).fg, kYellowFg);
    }
  }
  // Leaving and coming back starts at now.
  screen.type("++");
  ASSERT_TRUE(screen.wait_text(4, 16, "19:30 Sat")) << screen.dump();
  screen.key(keys::kEsc);
  ASSERT_TRUE(menu_shown(screen)) << screen.dump();
  screen.type("6");
  ASSERT_TRUE(screen_shown(screen, 'A')) << screen.dump();
  ASSERT_TRUE(screen.wait_text(4, 16, "17:30 Sat")) << screen.dump();
  EXPECT_EQ(screen.text(3, 4, 73), std::string(73, ' '));
}

// ---- Links that cannot be followed ------------------------------------------

TEST(MasterClockZones, LinksThatCannotBeFollowedAreNamedAndTheirPlacesKeepTheirRules) {
  struct Case {
    const char* what;
    const char* zone;            // New York's link
    bool damage;                 // the link file cut short after linking
    const char* notice;          // row 3, under the clock line, trimmed
  };
  const Case cases[] = {
      {"zone not on the system", "America/Nowhere", false,
       "Zone America/Nowhere not found: its place shows its stored rules."},
      {"damaged link file", "America/New_York", true,
       "HLZONES.LNK is damaged or unreadable: places show their stored rules."},
      {"followed", "America/New_York", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    // Stored rules that differ from the zone's: at 07:30 GMT on 2027-03-14
    // a New York of the old rules shows 02:30 standard time, its zone 03:30
    // daylight time.
    e2e::make_database(dir.path(), {{"New York", "", "-5", 'Y', "APR1SUN", "OCTLSUN"}});
    e2e::link_places(dir.path(), {{"New York", c.zone}});
    if (c.damage) {
      const std::string links = e2e::read_file(dir.file(kZoneLinkFileName));
      e2e::write_file(dir.file(kZoneLinkFileName), links.substr(0, links.size() - 1));
    }
    std::unique_ptr<Pty> pty = open_clock(dir.path(), "@2027-03-14 07:30:05");
    Pty& screen = *pty;
    const bool followed = *c.notice == '\0';
    ASSERT_TRUE(screen.wait_text(4, 16, followed ? "03:30 Sun" : "02:30 Sun")) << screen.dump();
    EXPECT_EQ(screen.cell(4, 16).fg, followed ? kGrey : kWhite);
    std::string notice = screen.text(3, 4, 73);
    notice.erase(notice.find_last_not_of(' ') + 1);
    notice.erase(0, std::min(notice.size(), notice.find_first_not_of(' ')));
    EXPECT_EQ(notice, c.notice) << screen.dump();
    // The program goes on: another screen and back, and out.
    screen.type("b");
    ASSERT_TRUE(screen_shown(screen, 'B')) << screen.dump();
    screen.key(keys::kEsc);
    ASSERT_TRUE(menu_shown(screen)) << screen.dump();
    screen.type("8");
    EXPECT_EQ(screen.wait_exit(), 0);
  }
}

}  // namespace
