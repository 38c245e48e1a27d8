// Finding a city for the place form (F5 on the add and edit screens): as
// each character is typed, the world's cities that match (gazetteer.h)
// fill the rows the screen has, each with its state, country, local time
// and zone; Up/Down, PgUp/PgDn, Home and End choose, Enter takes the city
// and Esc goes back. Taking a city fills the form, which the user may
// still change: a name of its own in the database, a short name that can
// be read, the GMT adjust and rules of its zone and the Master Clock
// screen of its region; the link to its zone and its country are stored
// when the place is saved.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "store/place_record.h"
#include "time/gazetteer.h"
#include "time/zone_place.h"

// The width of a row of the list, and the row of a city at instant:
// city, state, country, local time ("21:05 Tue") and zone, in columns.
constexpr int kCityRowWidth = 74;
std::string city_row_text(const City& city, std::time_t instant);

// Runs the find screen on page 2, starting from query (code page 437: the
// name typed so far); page 1 is shown again on return. The city taken, as
// an index into Gazetteer::world().cities(), or -1 when the user went back.
int find_city(std::string query);

// What taking a city set in the form, for the save that follows.
struct TakenCity {
  std::string zone;          // the link, when the time fields are still these
  std::string country;       // "US"
  ZonePlaceRules rules;
  PlaceRecord filled{};      // the time fields as taking the city set them
  char screen = '\0';        // the screen chosen for its region, if any
  std::string screen_name;   // a name for that screen, when it has none
};

// Fills record from city: its name made one of its own in db (a place at
// own_position, the one being edited, does not count; -1 for none), a
// short name that no other place of its screen has, the GMT adjust and
// rules of its zone, and the screen of its region: the first named for it
// with room, else the first that holds no place and has no name (to be
// named for the region), else the screen the form has.
TakenCity take_city(PlaceDatabase& db, PlaceRecord& record, const City& city, int32_t own_position);

// Before a place taken from a city is written at position (its record as
// it will be), in the step of the rollback journal that writes it: its
// country, and its link to the zone unless the user changed its time
// fields since (an older link of the place goes then); the screen's name,
// when the place stays on the screen chosen. A link file that cannot be
// written ends the program with "Link write error" and the section given,
// and the next opening takes back the step; one that cannot be read links
// nothing (false). A save that is refused after this takes the entry back
// with forget_taken_city.
bool link_taken_city(PlaceDatabase& db, const PlaceRecord& record, int32_t position, const TakenCity& taken,
                     int write_section);
void forget_taken_city(PlaceDatabase& db, int32_t position, int write_section);

// F5 on a form: the find screen from the name typed so far; a city taken
// fills record (take_city) and taken. False when the user went back.
bool find_and_take_city(PlaceDatabase& db, PlaceRecord& record, int32_t own_position,
                        std::optional<TakenCity>& taken);

// Under the form (rows 11 and 12): the zone a city taken will link the
// place to, while its time fields are those of the zone; blank otherwise.
void draw_taken_zone(const PlaceRecord& record, const std::optional<TakenCity>& taken);

// Whether the time fields of record are still those taken's city set.
bool taken_times_kept(const PlaceRecord& record, const TakenCity& taken);
