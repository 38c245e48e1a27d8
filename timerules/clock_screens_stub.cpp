// Placeholders until the Master Clock and Set Clock screens land.
#include "timerules/master_clock.h"
#include "timerules/set_clock.h"

int master_clock(Program&) { return 1; }
int set_clock(Program&) { return 1; }
