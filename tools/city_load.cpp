/*
 * Picks the places of a city load and hands them to the linked-place loader. choose_city_places
 * sorts the gazetteer's cities by population, largest first, and takes every city at or above the
 * threshold. It then walks the zone table and adds a place for each zone whose course over the
 * coming year matches none already covered. Zone courses are loaded once into a map that both
 * passes share. Names are then made distinct by name key, in the order chosen. load_cities reads
 * the zone table, fills a LinkedLoad with the places and its wording, and returns
 * load_linked_places' status.
 */
#include "tools/city_load.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "store/zone_links.h"
#include "time/zone_place.h"
#include "time/zone_time.h"

namespace {

constexpr std::time_t kCoveredSpan = 366 * 24 * 3600;  // a year from now, a leap one included

// The name key of a place name: upper-cased as the name index keys it.
std::string name_key(const std::string& name) {
  std::string field = name;
  // Pads a shorter name with spaces and cuts a longer one at 40 characters, so the key is always
  // taken over a 40-character field.
  field.resize(40, ' ');
  return zone_link_name_key(field);
}

}  // namespace

std::vector<LinkedPlace> choose_city_places(const Gazetteer& gazetteer, const std::vector<ZoneTableEntry>& table,
                                            const ZoneAliases& aliases, uint32_t population, std::time_t now) {
  const std::vector<City>& cities = gazetteer.cities();
  std::vector<uint32_t> by_size(cities.size());
  for (uint32_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  // The sort is stable, so cities of equal population keep their gazetteer order. The emplace
  // below then keeps the earlier of them as the largest of its zone.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](uint32_t a, uint32_t b) { return cities[a].population > cities[b].population; });

  // Each zone read once, with its course over the year.
  std::map<std::string, std::optional<TimeZone::Course>> courses;
  // A zone that fails to load is cached as nullopt, so it is tried only once. The returned
  // reference stays valid because std::map never moves its elements on later inserts.
  const auto course_of = [&](const std::string& zone) -> const std::optional<TimeZone::Course>& {
    auto known = courses.find(zone);
    if (known == courses.end()) {
      const std::optional<TimeZone> loaded = TimeZone::load(zone);
      known = courses.emplace(zone, loaded ? std::optional(loaded->course(now, now + kCoveredSpan)) : std::nullopt).first;
    }
    return known->second;
  };

  struct Chosen {
    const City* city;      // nullptr: a zone's own name
    std::string zone;      // canonical
    std::string country;
  };
  std::vector<Chosen> chosen;
  std::vector<TimeZone::Course> covered;
  // covered holds only distinct courses; a zone without a course adds nothing.
  const auto cover = [&](const std::string& zone) {
    if (const std::optional<TimeZone::Course>& course = course_of(zone))
      if (std::find(covered.begin(), covered.end(), *course) == covered.end()) covered.push_back(*course);
  };
  // The largest city of each zone, the cities of the population first.
  std::map<std::string, const City*> largest_of_zone;
  for (uint32_t i : by_size) {
    const City& city = cities[i];
    const std::string zone = canonical_zone(aliases, city.zone);
    // This runs before the population test, so cities below the threshold can still stand for a
    // zone in the second pass. emplace keeps the first, and largest, city seen.
    largest_of_zone.emplace(zone, &city);
    if (city.population < population) continue;
    chosen.push_back({&city, zone, city.country_code});
    cover(zone);
  }
  for (const ZoneTableEntry& entry : table) {
    const std::optional<TimeZone::Course>& course = course_of(entry.zone);
    // A zone with no course is never skipped. Two table zones with the same course give one place:
    // the first is taken, and its cover makes the second match.
    if (course && std::find(covered.begin(), covered.end(), *course) != covered.end()) continue;
    const auto largest = largest_of_zone.find(entry.zone);
    if (largest != largest_of_zone.end())
      chosen.push_back({largest->second, entry.zone, largest->second->country_code});
    else
      chosen.push_back({nullptr, entry.zone, entry.country});
    cover(entry.zone);
  }

  std::set<std::string> taken;
  std::vector<LinkedPlace> places;
  for (const Chosen& one : chosen) {
    std::string name;
    if (one.city != nullptr) {
      name = city_place_name(*one.city, [&](const std::string& n) { return taken.count(name_key(n)) != 0; });
    } else {
      name = zone_place_name(one.zone);
      // Each retry starts again from the zone's bare name, giving "X", "X 2", "X 3" rather than "X
      // 2 3".
      for (int n = 2; taken.count(name_key(name)) != 0; ++n) name = zone_place_name(one.zone) + " " + std::to_string(n);
    }
    // Names are compared by key, so names that differ only in letter case count as the same name.
    taken.insert(name_key(name));
    places.push_back({name, one.zone, one.country, world_region(one.country, one.zone)});
  }
  return places;
}

int load_cities(const std::string& directory, uint32_t population) {
  std::string error;
  const std::string table_path = zone_table_path();
  const std::vector<ZoneTableEntry> table = read_zone_table(table_path, error);
  if (!error.empty()) {
    std::fprintf(stderr, "horaload: %s.\n", error.c_str());
    return kLoadFailed;
  }
  const Gazetteer& gazetteer = Gazetteer::world();
  LinkedLoad load;
  load.places = choose_city_places(gazetteer, table, read_zone_aliases(), population, std::time(nullptr));
  // Every city counted here was pushed in the first pass, so places.size() is never below this
  // count. With 500 cities and 520 places, the text reads "20 places for the zones".
  const std::size_t cities = static_cast<std::size_t>(
      std::count_if(gazetteer.cities().begin(), gazetteer.cities().end(),
                    [&](const City& city) { return city.population >= population; }));
  load.offered = std::to_string(cities) + " cities of " + std::to_string(population) + " people or more and " +
                 std::to_string(load.places.size() - cities) + " places for the zones they leave out";
  load.source = "libgeonames' cities";
  load.one = "city";
  load.many = "cities";
  load.leave_out_when_full = true;
  return load_linked_places(directory, load);
}
