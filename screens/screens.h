// The place screens the main menu opens: add, scan or edit, list, print.
// Each draws on page 1, shows it, runs its own keys and returns to the menu.
#pragma once

struct Program;

void add_place(Program& program);
void scan_edit_places(Program& program, int edit_mode);  // 0 scan, 1 edit
void list_places(Program& program);
void print_places(Program& program);
