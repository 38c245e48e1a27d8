// Waiting for a key on a screen that shows places, in a horalis that only
// reads its database beside another program that changes it: the wait
// ends too when that program saved a change (inotify, through the same
// wait as the keyboard's, so that nothing wakes while nothing changes),
// and the screen shows the places as they are now. In a horalis that
// changes the database itself, these are the keyboard's waits alone.
#pragma once

#include "store/database.h"

// The database changed while the wait went on: shown in place of a key.
constexpr int kDatabaseChanged = -1;

// Waits up to timeout_ms (negative: no limit) for a key: 1 a key waits, 0
// the time passed, kDatabaseChanged the database changed meanwhile (its
// view is up to date).
int wait_key_or_change(PlaceDatabase& db, int timeout_ms);

// Reads a whole key (its code; for an extended key 0, its scan code in
// *scan), or gives kDatabaseChanged. A tick set with key_each_second runs
// at each change of the second meanwhile, as in key_read.
int read_key_or_change(PlaceDatabase& db, int* scan = nullptr);

// The key result of a key read whole (as read_key_or_change gives it) that
// a browsing wait takes: Enter, Esc and the function keys of mask; -1 for
// any other key, which the wait passes over.
int browse_key_result(int key, int scan, const char* mask);
