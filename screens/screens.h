// The place screens the main menu opens: add, scan or edit, list, print.
// Each draws on page 1, shows it, runs its own keys and returns to the menu.
// They work on the open database db and read places into record, the one
// record buffer the program's screens share; those that show a place's
// time show it in the menu's hour format (12 or 24).
#pragma once

#include "store/place_record.h"

void add_place(PlaceDatabase& db, PlaceRecord& record);
void scan_edit_places(PlaceDatabase& db, PlaceRecord& record, int edit_mode,  // 0 scan, 1 edit
                      int hour_format);
void list_places(PlaceDatabase& db, PlaceRecord& record, int hour_format);
void print_places(PlaceDatabase& db, PlaceRecord& record);
