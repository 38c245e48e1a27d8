// horaload's zone and city modes: places linked to their zones (every zone
// of the time zone database's zone1970.tab, or the world's cities, which
// city_load.h chooses), and the rules of linked places refreshed from the
// zone database. Places are added through the store as the add screen adds
// them (the record completed with its sound key and a short name that can
// be read, written by place_store, which enters it in both indexes), on
// Master Clock screens named after their region, in one step of the
// rollback journal: a fault takes back every place of the run with its
// link. Progress and reports go to standard output, faults to standard
// error.
#pragma once

#include <string>
#include <vector>

#include "store/place_record.h"
#include "time/zone_place.h"

// Exit statuses of the zone mode.
constexpr int kLoadDone = 0;
constexpr int kLoadFailed = 1;

// The record of a place for a zone, completed as the add screen completes
// a typed one (a blank short name from the name's first 10 characters).
PlaceRecord zone_place_record(const std::string& name, const std::string& short_name,
                              const ZonePlaceRules& rules, char screen);

// A place a load adds, linked to its zone.
struct LinkedPlace {
  std::string name;     // code page 437, 1 to 40 characters
  std::string zone;     // "America/Los_Angeles"
  std::string country;  // "US"; empty when not known
  std::string region;   // world_region's name of it
};

// What a load offers.
struct LinkedLoad {
  std::string offered;  // for its first line: "417 zones in /usr/share/zoneinfo/zone1970.tab"
  std::string source;   // where the places come from: "/usr/share/zoneinfo/zone1970.tab"
  const char* one;      // "zone"
  const char* many;     // "zones"
  // Places for which no screen is left are listed on standard error and
  // the rest added; else such a load is refused whole.
  bool leave_out_when_full = false;
  std::vector<LinkedPlace> places;
};

// Adds the places of load whose name is not a place yet (listing those it
// skips), creating the database when the directory has none, and names
// each screen it fills that has no name. Returns the exit status: done,
// failed, or 128 + the signal that stopped it.
int load_linked_places(const std::string& directory, const LinkedLoad& load);

// horaload --zones DIRECTORY: adds every zone whose name is not a place yet
// (listing those it skips), creating the database when the directory has
// none. Returns the exit status: done, failed, or 128 + the signal that
// stopped it.
int load_zones(const std::string& directory);

// horaload --zones --update DIRECTORY: refreshes the time fields of the
// linked places and lists what changed.
int update_zones(const std::string& directory);
