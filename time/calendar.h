// Calendar arithmetic on day numbers, the day a daylight-saving rule names in
// a given year, and the decision whether daylight saving is in force at a
// place now. A day number is the Julian Day Number minus one (1 January 2000
// is 2451544); 0 stands for no such date. Years are full years, 1970-2099,
// and every fourth year is a leap year. Weekdays run 0 Sunday .. 6 Saturday.
#pragma once

#include <cstdint>
#include <ctime>

inline constexpr int32_t kNoSuchDay = 0;

bool is_leap_year(int year);

// Days of month 1-12 in year (28, 29, 30 or 31); 0 for a month outside 1-12.
int days_in_month(int month, int year);

// Day number of the date, or kNoSuchDay when the date does not exist.
int32_t day_number(int year, int month, int day);

// The date of day number n.
void date_of_day_number(int32_t n, int& year, int& month, int& day);

// Weekday 0-6 (0 Sunday) of day number n.
int weekday_of(int32_t n);

// Day number of the day that a valid rule (one check_dst_rule accepts) names
// in year. kNoSuchDay for a date the year lacks (FEB29 in a common year) and
// for a rule that does not pass the check, a blank one included.
int32_t transition_day(const char* rule, int year);

// 1 when daylight saving is in force now at a place with these rules, its
// DST-applies character ('N' means never) and its offset from GMT; else 0.
// Daylight saving starts at 03:00 local standard time on the start day and
// ends at 02:00 on the end day. Now is platform::clock_now().
int in_daylight_saving(const char* start, const char* end, char applies,
                       int32_t offset_seconds);

// The same decision at instant (seconds since 1970-01-01 00:00:00 GMT)
// instead of now.
int in_daylight_saving_at(const char* start, const char* end, char applies,
                          int32_t offset_seconds, std::time_t instant);

// The days of a pair of rules in one year, worked out once for deciding at
// many moments of that year.
struct RuleYear {
  int year = 0;  // 0: none worked out yet
  int start_month = 13, end_month = 13;
  int32_t start_day = kNoSuchDay, end_day = kNoSuchDay;
};

// in_daylight_saving_at with the days of the place's year kept in year:
// worked out again only when instant falls in another year there.
int in_daylight_saving_in(const char* start, const char* end, char applies,
                          int32_t offset_seconds, std::time_t instant, RuleYear& year);
