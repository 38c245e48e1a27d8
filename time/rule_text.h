// The two time texts a place stores: its GMT adjust (standard time as hours
// ahead of GMT, a decimal number such as "-5" or "+5.5") and its daylight-
// saving rules ("APR1SUN", "OCTLSUN", "MARLDAY", "APR15"), which name a day
// of a month. This module checks rules and reads their month and the GMT
// adjust; turning a rule into a date in a given year belongs to calendar.h.
#pragma once

#include <cstdint>

// Results of check_dst_rule.
enum DstRuleCheck : int {
  kDstRuleValid = 0,
  kDstRuleBadMonth = 1,       // positions 0-2 are no month name
  kDstRuleBadDayWeek = 2,     // "DAY" form without "F" or "L" before it
  kDstRuleBadFixedDay = 3,    // fixed date the month does not have
  kDstRuleBadWeek = 4,        // week character outside 1 2 3 4 5 F L
  kDstRuleBadDayName = 5,     // week-day form without a day name
};

// Characters of a rule text, not counting its NUL.
inline constexpr int kDstRuleLength = 7;

// Month number 1-12 whose name ("JAN" .. "DEC") equals the first three
// characters of text exactly; 13 when none does.
int month_index(const char* text);

// Checks a rule text (up to 7 characters, space-padded or cut by a NUL);
// returns kDstRuleValid or the code of the first fault found.
int check_dst_rule(const char* rule);

// The GMT adjust text as seconds, truncated toward zero. The text is read as
// far as it forms a decimal number; no number reads as 0. Values beyond the
// signed 32-bit range saturate at its nearest limit.
int32_t gmt_adjust_seconds(const char* text);

// Results of check_gmt_adjust.
enum GmtAdjustCheck : int {
  kGmtAdjustValid = 0,       // blank (read as 0), or a number of hours in range
  kGmtAdjustNotNumber = 1,   // not one optional sign and digits with at most one point
  kGmtAdjustOutOfRange = 2,  // a number outside kGmtAdjustLowest .. kGmtAdjustHighest
};

// The hours a GMT adjust may hold: every offset of the world's zones lies
// between them.
inline constexpr int kGmtAdjustLowest = -12;
inline constexpr int kGmtAdjustHighest = 14;

// Characters of a GMT adjust text, not counting its NUL.
inline constexpr int kGmtAdjustLength = 7;

// Checks a GMT adjust text (up to 7 characters, space-padded or cut by a
// NUL) before a place is stored: blank, or spaces around one number such as
// "-5", "+5.75" or ".5" from -12 to +14 hours.
int check_gmt_adjust(const char* text);

// Constant tables shared with calendar.h.
inline constexpr const char* kMonthNames[12] = {
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
inline constexpr const char* kDayNames[7] = {
    "SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
// Days per month 1-12 of a common year; February's 29th is handled by the
// rules that use it.
inline constexpr int kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30,
                                          31, 31, 30, 31, 30, 31};
