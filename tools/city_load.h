// horaload's city mode: the world's cities of at least a population (one
// million unless told otherwise), and for each zone of zone1970.tab whose
// offsets and changes over the next year differ from those of every zone
// already taken, that zone's largest city, or the zone's own name where
// the gazetteer has none; each a place linked to its zone (followed
// through the database's links: a city GeoNames puts in Europe/Kiev
// follows Europe/Kyiv) with its country, on screens of its region.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "time/gazetteer.h"
#include "time/zone_table.h"
#include "tools/zone_load.h"

constexpr uint32_t kDefaultCityPopulation = 1000000;

// The places of a city load, in the order they are named: the cities of
// at least population people, larger first, then one for each zone left
// uncovered, in the table's order, judged over the year from now. A name
// that an earlier place has gets the city's state ("Taizhou, Jiangsu"),
// else its country, else a number, cut to 40 characters.
std::vector<LinkedPlace> choose_city_places(const Gazetteer& gazetteer, const std::vector<ZoneTableEntry>& table,
                                            const ZoneAliases& aliases, uint32_t population, std::time_t now);

// horaload --cities DIRECTORY: adds the places chosen, skipping those whose
// name is a place already and listing on standard error those for which
// no screen is left. Returns the exit status.
int load_cities(const std::string& directory, uint32_t population);
