// The planner's arithmetic: the cells of an hour at each place, and the
// next hour at which every place is in working hours on a working day of
// its own, across weekends of different countries and across the weeks
// of March 2027 in which the United States have changed their clocks and
// Europe has not, for linked places and for places of typed rules.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/place_db.h"
#include "time/planner.h"
#include "time/zone_table.h"

namespace {

std::time_t gmt(const char* text) {
  std::tm fields{};
  EXPECT_NE(strptime(text, "%Y-%m-%d %H:%M", &fields), nullptr) << text;
  return timegm(&fields);
}

std::string gmt_text(std::time_t instant) {
  std::tm fields{};
  gmtime_r(&instant, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
  return text;
}

// Places linked to their zones (with zone.tab's country) or of typed rules.
class Places {
 public:
  Places& linked(const char* name, const char* zone) {
    zones_.emplace(zone, *TimeZone::load(zone));
    PlannerPlace place;
    clock_slot_fill(place.slot, e2e::make_record({name}), &zones_.at(zone), zone_country(zone));
    place.weekend = weekend_of_country(place.slot.country);
    places_.push_back(place);
    return *this;
  }
  Places& typed(const e2e::Place& record) {
    PlannerPlace place;
    clock_slot_fill(place.slot, e2e::make_record(record), nullptr, "");
    place.weekend = weekend_of_country("");
    places_.push_back(place);
    return *this;
  }
  const std::vector<PlannerPlace>& all() const { return places_; }

 private:
  std::map<std::string, TimeZone> zones_;
  std::vector<PlannerPlace> places_;
};

std::string found(const Places& places, const char* from, const WorkingHours& hours = {}) {
  const SlotSearch search = planner_next_slot(places.all(), gmt(from), hours);
  return gmt_text(search.hour) + (search.everyone ? " all " : " most ") + std::to_string(search.working);
}

TEST(Planner, CellsOfAnHour) {
  Places places;
  places.linked("Berlin", "Europe/Berlin").linked("Tokyo", "Asia/Tokyo").linked("Kolkata", "Asia/Kolkata");
  // Tuesday 15 December 2026, 15:00 GMT, seen from Berlin (+1).
  const std::time_t hour = gmt("2026-12-15 15:00");
  struct Expected {
    int hour, minute, date_shift;
    DayPart part;
  };
  const Expected expected[] = {
      {16, 0, 0, DayPart::working},
      {0, 0, 1, DayPart::night},   // Wednesday already
      {20, 30, 0, DayPart::edge},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const PlannerCell cell = planner_cell(places.all()[i], hour, 3600, WorkingHours{});
    EXPECT_EQ(cell.hour, expected[i].hour) << i;
    EXPECT_EQ(cell.minute, expected[i].minute) << i;
    EXPECT_EQ(cell.date_shift, expected[i].date_shift) << i;
    EXPECT_EQ(cell.part, expected[i].part) << i;
  }
  EXPECT_EQ(planner_working_count(places.all(), hour, WorkingHours{}), 1);
}

TEST(Planner, BerlinNewYorkAndTokyo) {
  Places places;
  places.linked("Berlin", "Europe/Berlin").linked("New York", "America/New_York").linked("Tokyo", "Asia/Tokyo");
  // From 09:00 to 17:00 the three never meet: the first hour with two of
  // them is Berlin's 15:00, New York's 09:00.
  EXPECT_EQ(found(places, "2026-12-14 18:00"), "2026-12-15 14:00 most 2");
  // From 06:00 to 22:00 they do: Berlin 12:00, New York 06:00, Tokyo 20:00.
  const WorkingHours long_day{6 * 60, 22 * 60};
  EXPECT_EQ(found(places, "2026-12-14 18:00", long_day), "2026-12-15 11:00 all 3");
  // The next one after it, and from a Friday: past the weekend.
  EXPECT_EQ(found(places, "2026-12-15 11:00", long_day), "2026-12-15 12:00 all 3");
  EXPECT_EQ(found(places, "2026-12-18 12:00", long_day), "2026-12-21 11:00 all 3");
}

TEST(Planner, AcrossTheWeeksWhenOnlyTheUnitedStatesHaveChanged) {
  // Berlin works from 08:00 to 16:00 GMT in winter time, 07:00 to 15:00 in
  // summer time; New York from 14:00 to 22:00 GMT in winter, 13:00 to 21:00
  // in summer. The United States change on 14 March 2027, Europe on 28
  // March: in the two weeks between, the two share three hours, not two.
  Places linked;
  linked.linked("Berlin", "Europe/Berlin").linked("New York", "America/New_York");
  Places typed;
  typed.typed({"Berlin", "", "1", 'Y', "MARLSUN", "OCTLSUN"})
      .typed({"New York", "", "-5", 'Y', "MAR2SUN", "NOVFSUN"});
  for (const Places* places : {&linked, &typed}) {
    SCOPED_TRACE(places == &linked ? "linked" : "typed");
    EXPECT_EQ(found(*places, "2027-03-08 00:00"), "2027-03-08 14:00 all 2");
    EXPECT_EQ(found(*places, "2027-03-08 15:00"), "2027-03-09 14:00 all 2");
    // From the Friday's last shared hour the search walks through the
    // weekend of the change, hour by hour.
    EXPECT_EQ(found(*places, "2027-03-12 15:00"), "2027-03-15 13:00 all 2");
    EXPECT_EQ(found(*places, "2027-03-15 14:00"), "2027-03-15 15:00 all 2");
    EXPECT_EQ(found(*places, "2027-03-26 15:00"), "2027-03-29 13:00 all 2");
    EXPECT_EQ(found(*places, "2027-03-29 14:00"), "2027-03-30 13:00 all 2");
  }
}

TEST(Planner, WeekendsOfDifferentCountries) {
  Places places;
  places.linked("Riyadh", "Asia/Riyadh").linked("Berlin", "Europe/Berlin");
  // Thursday evening: Riyadh rests on Friday and Saturday, Berlin on
  // Saturday and Sunday; Monday 09:00 in Berlin is 11:00 in Riyadh.
  EXPECT_EQ(found(places, "2027-03-11 18:00"), "2027-03-15 08:00 all 2");
  // A place typed by hand, without a country, works Monday to Friday.
  Places typed;
  typed.linked("Tehran", "Asia/Tehran").typed({"Here", "", "3.5"});
  // Friday 12 March: Tehran's day off; Saturday and Sunday the typed
  // place's. Both read half past on the user's hours (+3:30): Monday's
  // hour from 08:30 is partly inside, the one from 09:30 wholly.
  EXPECT_EQ(found(typed, "2027-03-11 18:00"), "2027-03-15 06:00 all 2");
}

TEST(Planner, NoPlacesAndNoSlot) {
  const Places none;
  const SlotSearch search = planner_next_slot(none.all(), gmt("2027-03-11 18:00"), WorkingHours{});
  EXPECT_FALSE(search.everyone);
  EXPECT_EQ(search.working, 0);
  EXPECT_EQ(gmt_text(search.hour), "2027-03-11 19:00");
  // A place that never works (a weekend of every day cannot be typed, but
  // working hours of one minute can): the first hour with the most, none.
  Places one;
  one.typed({"Here", "", "0"});
  const SlotSearch never = planner_next_slot(one.all(), gmt("2027-03-11 18:00"), WorkingHours{600, 601});
  EXPECT_FALSE(never.everyone);
  EXPECT_EQ(never.working, 0);
  EXPECT_EQ(gmt_text(never.hour), "2027-03-11 19:00");
}

}  // namespace
