// horaload's zone mode: every zone of the time zone database's zone1970.tab
// added as a place linked to its zone, and the rules of linked places
// refreshed from the zone database. Places are added through the store as
// the add screen adds them (the record completed with its sound key and
// short name, written at the end of HL.DAT by place_store, which enters it
// in both indexes); each zone's link is saved before its record so that a
// stop at any moment leaves no linked place without its link. Progress and
// reports go to standard output, faults to standard error.
#pragma once

#include <string>

#include "store/place_record.h"
#include "time/zone_place.h"

// Exit statuses of the zone mode.
constexpr int kLoadDone = 0;
constexpr int kLoadFailed = 1;

// The record of a place for a zone, completed as the add screen completes
// a typed one.
PlaceRecord zone_place_record(const std::string& name, const ZonePlaceRules& rules, char screen);

// horaload --zones DIRECTORY: adds every zone whose name is not a place yet
// (listing those it skips), creating the database when the directory has
// none. Returns the exit status: done, failed, or 128 + the signal that
// stopped it.
int load_zones(const std::string& directory);

// horaload --zones --update DIRECTORY: refreshes the time fields of the
// linked places and lists what changed.
int update_zones(const std::string& directory);
