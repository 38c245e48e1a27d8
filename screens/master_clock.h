// The Master Clock: the current time at every place of one screen (A-Z,
// 0-9), coloured by daylight saving, refreshed every second and minute.
// It reads the places of db through the record buffer it is given, and
// shows times in the hour format (12 or 24) of the menu.
#pragma once

#include "store/place_record.h"

int master_clock(PlaceDatabase& db, PlaceRecord& record, int hour_format);
