// The Master Clock: the current time at every place of one screen (A-Z,
// 0-9), coloured by daylight saving, refreshed every second and minute.
#pragma once

struct Program;

int master_clock(Program& program);
