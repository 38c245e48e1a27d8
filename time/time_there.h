// The time at a place as a user reads it beside their own: its local time,
// weekday and date, and how far it stands from the user's time ("19:04 Mon
// 14 Dec there, 6 h ahead of you"). The user's own time is the process's
// local time (TZ). Instants are seconds since 1970-01-01 00:00:00 GMT;
// offsets are seconds ahead of GMT. Texts only: nothing is drawn here.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "time/clock_table.h"

// The user's offset from GMT at instant.
int32_t user_offset_at(std::time_t instant);

// How far a place's offset stands from the user's, in whole minutes:
// "6 h ahead of you", "5 h 30 min behind you", "45 min ahead of you",
// "the same time as you".
std::string difference_text(int32_t place_offset, int32_t user_offset);

// By how many days the place's date at instant differs from the user's:
// +1 when it is already tomorrow there, -1 when still yesterday.
int date_difference(std::time_t instant, int32_t place_offset, int32_t user_offset);

// The clock formats of the time there, by the hour format (12 or 24):
// "07:04PM" or "19:04".
const char* hour_minute_format(int hour_format);

// A place's local time, weekday and date at instant with its offset, in
// the hour format: "19:04 Mon 14 Dec", "07:04PM Mon 14 Dec".
std::string local_time_text(std::time_t instant, int32_t offset, int hour_format);

// The live line of a place: "19:04 Mon 14 Dec there, 6 h ahead of you".
std::string time_there_text(const ClockSlot& slot, std::time_t instant, int hour_format);
