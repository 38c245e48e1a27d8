// The place screens the main menu opens: add, scan or edit, list, print.
// Each draws on page 1, shows it, runs its own keys and returns to the menu.
// They work on the open database db and read places into record, the one
// record buffer the program's screens share.
#pragma once

#include "store/place_record.h"

void add_place(PlaceDatabase& db, PlaceRecord& record);
void scan_edit_places(PlaceDatabase& db, PlaceRecord& record, int edit_mode);  // 0 scan, 1 edit
void list_places(PlaceDatabase& db, PlaceRecord& record);
void print_places(PlaceDatabase& db, PlaceRecord& record);
