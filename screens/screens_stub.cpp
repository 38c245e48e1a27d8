// Placeholders until the place screens land.
#include "screens/screens.h"

void add_place(Program&) {}
void scan_edit_places(Program&, int) {}
void list_places(Program&) {}
void print_places(Program&) {}
