// When to call, in process: 57 places, each linked to one of 57 zones
// spread over zone1970.tab (its country from zone.tab), or all of typed
// rules, so that no hour ever has all of them at work and the next-slot
// search looks through all 14 days (336 hours, every place at every hour).
//   next slot     the search from a fixed hour; target at most 5 ms
//   planner draw  one key's drawing of the planner (the grid, its lines),
//                 the fake terminal's present included; target at most 2 ms
//   day view      a Master Clock screen build of the 57 linked places in the
//                 day view against the same build in the daylight view (as
//                 before it), both through the fake terminal with the
//                 rebuilding screen key queued; target a ratio of at most 1.2
// Medians of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/session.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screens/master_clock.h"
#include "screens/planner.h"
#include "store/database.h"
#include "support/place_db.h"
#include "support/pty_harness.h"
#include "time/planner.h"
#include "time/zone_place.h"
#include "time/zone_table.h"

namespace {

constexpr int kPlaces = 57;
constexpr int kSearchRuns = 51;
constexpr int kDrawKeys = 200;
constexpr int kBuildKeys = 60;
constexpr int kBuildRuns = 9;
constexpr std::time_t kFrom = 1797271200;  // 2026-12-14 18:00 GMT

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// 57 zones spread over the table, in its order.
std::vector<ZoneTableEntry> spread_zones() {
  std::string error;
  const std::vector<ZoneTableEntry> all = read_zone_table(zone_table_path(), error);
  std::vector<ZoneTableEntry> zones;
  for (int i = 0; i < kPlaces && !all.empty(); ++i)
    zones.push_back(all[all.size() * static_cast<std::size_t>(i) / kPlaces]);
  return zones;
}

struct LinkedPlaces {
  std::map<std::string, TimeZone> zones;
  std::vector<PlannerPlace> places;
};

void linked_places(const std::vector<ZoneTableEntry>& table, LinkedPlaces& out) {
  for (const ZoneTableEntry& entry : table) {
    const TimeZone& zone = out.zones.emplace(entry.zone, *TimeZone::load(entry.zone)).first->second;
    PlannerPlace place;
    clock_slot_fill(place.slot, e2e::make_record({zone_place_name(entry.zone)}), &zone,
                    zone_country(entry.zone));
    place.weekend = weekend_of_country(place.slot.country);
    out.places.push_back(place);
  }
}

std::vector<PlannerPlace> typed_places() {
  std::vector<PlannerPlace> places;
  for (int i = 0; i < kPlaces; ++i) {
    PlannerPlace place;
    const std::string gmt = std::to_string(i % 24 - 11) + (i % 4 == 0 ? ".5" : "");
    clock_slot_fill(place.slot,
                    e2e::make_record({"Place " + std::to_string(i), "", gmt, i % 2 ? 'Y' : 'N',
                                      "MAR2SUN", "NOVFSUN"}),
                    nullptr, "");
    places.push_back(place);
  }
  return places;
}

double time_search(const std::vector<PlannerPlace>& places, const char* what) {
  std::vector<double> runs;
  SlotSearch search;
  for (int i = 0; i < kSearchRuns; ++i) {
    const Clock::time_point start = Clock::now();
    search = planner_next_slot(places, kFrom, WorkingHours{});
    runs.push_back(seconds_since(start));
  }
  std::printf("next slot, %d %s places over 14 days: median %.3f ms (target <= 5 ms);"
              " best hour has %d of them\n",
              kPlaces, what, 1000 * median(runs), search.working);
  return median(runs);
}

// The planner of the places' table drawn after each of kDrawKeys keys.
double time_planner_draw(const std::vector<PlannerPlace>& places) {
  ClockTable table;
  table.count = static_cast<int>(places.size());
  for (int i = 0; i < table.count; ++i) table.slots[i] = places[i].slot;
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    platform::FakeTerminal terminal;
    TerminalSession session(terminal);
    terminal.start();
    for (int i = 0; i < kDrawKeys; ++i) terminal.key(i % 2 ? keys::kRight : keys::kDown, true);
    terminal.key(keys::kEsc);
    WorkingHours hours;
    std::string hours_error;
    const Clock::time_point start = Clock::now();
    planner({"/nonexistent/", table, 24, kFrom, ""}, hours, hours_error);
    runs.push_back(seconds_since(start) / (kDrawKeys + 1));
  }
  std::printf("planner drawn, %d places: median %.3f ms a key (target <= 2 ms)\n", kPlaces,
              1000 * median(runs));
  return median(runs);
}

// One Master Clock run: kBuildKeys builds of screen A, in the day view
// when parts, then Esc; the time of one build.
double time_builds(PlaceDatabase& db, bool parts) {
  platform::FakeTerminal terminal;
  TerminalSession session(terminal);
  terminal.start();
  if (parts) terminal.key(keys::kF4, true);
  for (int i = 0; i < kBuildKeys; ++i) terminal.type("A");
  terminal.key(keys::kEsc);
  PlaceRecord record{};
  const Clock::time_point start = Clock::now();
  master_clock(db, record, 24);
  return seconds_since(start) / (kBuildKeys + 1);
}

int day_view(const std::vector<ZoneTableEntry>& zones) {
  e2e::TempDir dir;
  std::vector<e2e::Place> places;
  std::vector<e2e::ZoneLinkOf> links;
  for (const ZoneTableEntry& entry : zones) {
    const std::string name = zone_place_name(entry.zone) + " " + std::to_string(places.size());
    places.push_back({name});
    links.push_back({name, entry.zone});
  }
  e2e::make_database(dir.path(), places);
  e2e::link_places(dir.path(), links);
  PlaceDatabase db = open_database(dir.path() + "/");
  if (!db.is_open()) {
    std::fprintf(stderr, "the database did not open\n");
    return 1;
  }
  time_builds(db, true);  // ICU's data and the zones read once, as the program does
  std::vector<double> daylight, parts;
  for (int run = 0; run < kBuildRuns; ++run) {
    daylight.push_back(time_builds(db, false));
    parts.push_back(time_builds(db, true));
  }
  db.close();
  std::printf("Master Clock build, %d linked places: daylight view %.3f ms, day view %.3f ms,"
              " ratio %.2f (target <= 1.2)\n",
              kPlaces, 1000 * median(daylight), 1000 * median(parts), median(parts) / median(daylight));
  return 0;
}

}  // namespace

int main() {
  const std::vector<ZoneTableEntry> zones = spread_zones();
  if (zones.size() != kPlaces) {
    std::fprintf(stderr, "zone1970.tab gave %zu zones\n", zones.size());
    return 1;
  }
  LinkedPlaces linked;
  linked_places(zones, linked);
  time_search(linked.places, "linked");
  time_search(typed_places(), "typed");
  time_planner_draw(linked.places);
  return day_view(zones);
}
