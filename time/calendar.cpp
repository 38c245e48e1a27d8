#include "time/calendar.h"

#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "time/rule_text.h"

namespace {

// Daylight saving starts at this hour of local standard time on the start
// day and ends at this hour on the end day.
constexpr int kStartHour = 3;
constexpr int kEndHour = 2;

// Day on which the Gregorian calendar took over from the Julian one; the
// inverse conversion corrects only from there on.
constexpr int32_t kGregorianJulianDay = 2299161;

// The decision for today at hour (local standard time) with daylight saving
// from start_day to end_day: inside one calendar year, or across the turn of
// the year (start late in the year, end early in it, as in the southern
// hemisphere). On a day of change only the hour counts.
int in_force(int32_t today, int hour, int32_t start_day, int32_t end_day,
             bool across_year) {
  if (today == start_day || today == end_day)
    return (today == start_day && hour >= kStartHour) ||
                   (today == end_day && hour < kEndHour)
               ? 1
               : 0;
  if (across_year) return today > start_day || today < end_day ? 1 : 0;
  return start_day < today && today < end_day ? 1 : 0;
}

}  // namespace

bool is_leap_year(int year) { return year % 4 == 0; }

int days_in_month(int month, int year) {
  if (month < 1 || month > 12) return 0;
  return kDaysPerMonth[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

int32_t day_number(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(month, year))
    return kNoSuchDay;
  int y = year, m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  const int a = y / 100;
  const int b = 2 - a + a / 4;
  // Each product is truncated on its own before the sum, as stored day
  // numbers were computed.
  const auto year_days = static_cast<int32_t>(365.25 * y);
  const auto month_days = static_cast<int32_t>(30.6001 * (m + 1));
  return year_days + month_days + day + 1720994 + b;
}

void date_of_day_number(int32_t n, int& year, int& month, int& day) {
  const double z = static_cast<double>(n) + 1;
  double a = z;
  if (z >= kGregorianJulianDay) {
    const double alpha = static_cast<int32_t>((z - 1867216.25) / 36524.25);
    a = z + 1 + alpha - static_cast<int32_t>(alpha / 4);
  }
  const double b = a + 1524;
  const double c = static_cast<int32_t>((b - 122.1) / 365.25);
  const double dd = static_cast<int32_t>(365.25 * c);
  const double e = static_cast<int32_t>((b - dd) / 30.6001);
  day = static_cast<int>(b - dd - static_cast<int32_t>(30.6001 * e));
  month = static_cast<int>(e < 13.5 ? e - 1 : e - 13);
  year = static_cast<int>(month > 2 ? c - 4716 : c - 4715);
}

int weekday_of(int32_t n) { return ((n + 2) % 7 + 7) % 7; }

int32_t transition_day(const char* rule, int year) {
  if (check_dst_rule(rule) != kDstRuleValid) return kNoSuchDay;
  const int month = month_index(rule);
  const char week = rule[3];

  if (week >= '0' && week <= '9' && rule[4] >= '0' && rule[4] <= '9')
    return day_number(year, month, (week - '0') * 10 + (rule[4] - '0'));

  if (std::strncmp(rule + 4, "DAY", 3) == 0)
    return day_number(year, month, week == 'F' ? 1 : days_in_month(month, year));

  // Week-day form: the k-th given weekday; "L" asks for a fifth and falls
  // back to the fourth, which is then the last.
  const int k = week == 'F' ? 1 : week == 'L' ? 5 : week - '0';
  int weekday = 0;
  while (std::strncmp(rule + 4, kDayNames[weekday], 3) != 0) ++weekday;

  const int32_t first = day_number(year, month, 1);
  int32_t n = first + (weekday - weekday_of(first) + 7) % 7 + 7 * (k - 1);
  int y, m, d;
  date_of_day_number(n, y, m, d);
  if (m != month) n -= 7;
  return n;
}

int in_daylight_saving(const char* start, const char* end, char applies,
                       int32_t offset_seconds) {
  return in_daylight_saving_at(start, end, applies, offset_seconds, platform::clock_now());
}

int in_daylight_saving_at(const char* start, const char* end, char applies,
                          int32_t offset_seconds, std::time_t instant) {
  RuleYear year;
  return in_daylight_saving_in(start, end, applies, offset_seconds, instant, year);
}

int in_daylight_saving_in(const char* start, const char* end, char applies,
                          int32_t offset_seconds, std::time_t instant, RuleYear& rules) {
  if (applies == 'N') return 0;

  // The place's local standard date and hour.
  const std::time_t local = instant + offset_seconds;
  std::tm fields{};
  if (gmtime_r(&local, &fields) == nullptr) return 0;
  const int year = fields.tm_year + 1900;
  const int32_t today = day_number(year, fields.tm_mon + 1, fields.tm_mday);

  if (rules.year != year) {
    rules.year = year;
    rules.start_month = month_index(start);
    rules.end_month = month_index(end);
    rules.start_day = transition_day(start, year);
    rules.end_day = transition_day(end, year);
  }

  // The months say which way round the period lies. When both rules name
  // the same month the days decide instead: start before end is a period
  // inside the year, start after end one across the turn of the year, and
  // the same day (two equal rules, or two blank or unknown ones that both
  // give no day) never puts daylight saving in force.
  if (rules.start_month != rules.end_month)
    return in_force(today, fields.tm_hour, rules.start_day, rules.end_day,
                    rules.start_month > rules.end_month);
  if (rules.start_day == rules.end_day) return 0;
  return in_force(today, fields.tm_hour, rules.start_day, rules.end_day,
                  rules.start_day > rules.end_day);
}
