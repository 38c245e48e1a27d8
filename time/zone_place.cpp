#include "time/zone_place.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "time/calendar.h"
#include "time/rule_text.h"

namespace {

constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;
constexpr int32_t kLongestOffset = 24 * kHour;  // of a zone's offsets
constexpr int32_t kLongestTime = 167 * kHour;   // of a change's time of day
constexpr int kGmtAdjustWidth = 7;

// The record's changes: daylight saving starts at 03:00 local standard time
// on the start day and ends at 02:00 local standard time on the end day.
constexpr int32_t kRecordStartTime = 3 * kHour;
constexpr int32_t kRecordEndTime = 2 * kHour;

// A whole cycle of leap years and weekdays (1901-2099): a rule that holds
// in all of these years holds in every year the calendar covers.
constexpr int kFirstYear = 2001;
constexpr int kLastYear = 2028;

// ---- Reading a POSIX TZ rule ----------------------------------------------

class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A zone abbreviation: three or more letters, or "<...>" of three or more
  // letters, digits and signs.
  bool name() {
    std::size_t length = 0;
    if (take('<')) {
      while (at_ < text_.size() && (alnum(text_[at_]) || text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
        ++length;
      }
      return take('>') && length >= 3;
    }
    while (at_ < text_.size() && alpha(text_[at_])) {
      ++at_;
      ++length;
    }
    return length >= 3;
  }

  // A number of at most max_digits digits.
  bool number(int max_digits, int& value) {
    int digits = 0;
    value = 0;
    while (at_ < text_.size() && digit(text_[at_]) && digits < max_digits) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    return digits > 0;
  }

  // [+-]h[h[h]][:mm[:ss]] as seconds, within limit either way.
  bool duration(int32_t limit, int32_t& seconds) {
    const bool negative = take('-');
    if (!negative) take('+');
    int hours = 0, minutes = 0, secs = 0;
    if (!number(3, hours)) return false;
    if (take(':')) {
      if (!number(2, minutes) || minutes > 59) return false;
      if (take(':') && (!number(2, secs) || secs > 59)) return false;
    }
    const int64_t total = int64_t{hours} * kHour + minutes * 60 + secs;
    if (total > limit) return false;
    seconds = static_cast<int32_t>(negative ? -total : total);
    return true;
  }

  bool date(PosixDate& date) {
    if (take('M')) {
      date.form = PosixDate::kMonthWeekDay;
      return number(2, date.month) && date.month >= 1 && date.month <= 12 && take('.') &&
             number(1, date.week) && date.week >= 1 && date.week <= 5 && take('.') &&
             number(1, date.weekday) && date.weekday <= 6;
    }
    if (take('J')) {
      date.form = PosixDate::kJulianNoLeap;
      return number(3, date.day) && date.day >= 1 && date.day <= 365;
    }
    date.form = PosixDate::kDayOfYear;
    return number(3, date.day) && date.day <= 365;
  }

  bool dated_change(PosixDate& change) {
    if (!date(change)) return false;
    change.time_seconds = 2 * kHour;
    return !take('/') || duration(kLongestTime, change.time_seconds);
  }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool alnum(char c) { return digit(c) || alpha(c); }

  std::string_view text_;
  std::size_t at_ = 0;
};

// ---- Where a rule's changes fall ---------------------------------------------

// Day number of the date a POSIX rule names in year.
int32_t posix_day(const PosixDate& date, int year) {
  switch (date.form) {
    case PosixDate::kJulianNoLeap: {
      // 1-365 counting 28 days in February every year.
      int month = 1, day = date.day;
      while (day > kDaysPerMonth[month - 1]) day -= kDaysPerMonth[month++ - 1];
      return day_number(year, month, day);
    }
    case PosixDate::kDayOfYear:
      return day_number(year, 1, 1) + date.day;
    case PosixDate::kMonthWeekDay:
    default: {
      const int32_t first = day_number(year, date.month, 1);
      int32_t day = first + (date.weekday - weekday_of(first) + 7) % 7 + 7 * (date.week - 1);
      if (day - first >= days_in_month(date.month, year)) day -= 7;
      return day;
    }
  }
}

int32_t floor_divide(int64_t a, int32_t b) {
  return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b));
}

// The day on which the record's change (at record_time local standard time)
// comes nearest to the zone's change, which falls at time_seconds local
// standard time on the rule's date.
int32_t nearest_record_day(const PosixDate& date, int32_t time_seconds, int32_t record_time,
                           int year) {
  const int64_t moment = int64_t{posix_day(date, year)} * kDay + time_seconds;
  return floor_divide(moment - record_time + kDay / 2, kDay);
}

// The record rules that can name a day of month: week-day forms first, then
// fixed dates, then the first and last day, so that of equally good rules
// the plainest is taken.
std::vector<std::string> candidate_rules(int month) {
  static constexpr const char* kWeeks[] = {"F", "2", "3", "4", "L"};
  const std::string month_name = kMonthNames[month - 1];
  std::vector<std::string> rules;
  for (const char* week : kWeeks)
    for (const char* day : kDayNames) rules.push_back(month_name + week + day);
  const int last = month == 2 ? 29 : kDaysPerMonth[month - 1];
  for (int day = 1; day <= last; ++day)
    rules.push_back(month_name + static_cast<char>('0' + day / 10) + static_cast<char>('0' + day % 10));
  rules.push_back(month_name + "FDAY");
  rules.push_back(month_name + "LDAY");
  return rules;
}

struct NearestRule {
  std::string text;
  bool exact = false;
};

// The record rule that names the wanted day (one per year of the cycle) in
// the most years.
NearestRule nearest_rule(const std::vector<int32_t>& wanted) {
  std::vector<int> months;
  for (int32_t day : wanted) {
    int year, month, day_of_month;
    date_of_day_number(day, year, month, day_of_month);
    if (std::find(months.begin(), months.end(), month) == months.end()) months.push_back(month);
  }
  std::sort(months.begin(), months.end());
  NearestRule best;
  int best_count = -1;
  for (int month : months) {
    for (const std::string& rule : candidate_rules(month)) {
      int count = 0;
      for (int year = kFirstYear; year <= kLastYear; ++year)
        if (transition_day(rule.c_str(), year) == wanted[year - kFirstYear]) ++count;
      if (count > best_count) {
        best_count = count;
        best = {rule, count == static_cast<int>(wanted.size())};
      }
    }
  }
  return best;
}

// Whether daylight saving lasts the whole year in every year of the cycle:
// it starts by the year's first moment and ends after its last.
bool daylight_all_year(const PosixZoneRule& rule, int32_t save) {
  for (int year = kFirstYear; year <= kLastYear; ++year) {
    const int64_t year_start = int64_t{day_number(year, 1, 1)} * kDay;
    const int64_t year_end = int64_t{day_number(year + 1, 1, 1)} * kDay;
    const int64_t start = int64_t{posix_day(rule.start, year)} * kDay + rule.start.time_seconds;
    const int64_t end = int64_t{posix_day(rule.end, year)} * kDay + rule.end.time_seconds - save;
    if (start > year_start || end < year_end) return false;
  }
  return true;
}

}  // namespace

std::optional<PosixZoneRule> parse_posix_rule(std::string_view text) {
  RuleReader reader(text);
  PosixZoneRule rule;
  int32_t west = 0;
  if (!reader.name() || !reader.duration(kLongestOffset, west)) return std::nullopt;
  rule.standard_offset = -west;
  if (reader.at_end()) return rule;

  if (!reader.name()) return std::nullopt;
  rule.has_daylight = true;
  rule.daylight_offset = rule.standard_offset + kHour;
  if (!reader.at_end() && !reader.take(',')) {
    if (!reader.duration(kLongestOffset, west)) return std::nullopt;
    rule.daylight_offset = -west;
    if (!reader.take(',')) return std::nullopt;
  } else if (reader.at_end()) {
    return std::nullopt;
  }
  if (!reader.dated_change(rule.start) || !reader.take(',') || !reader.dated_change(rule.end) ||
      !reader.at_end())
    return std::nullopt;
  return rule;
}

std::string zone_place_name(const std::string& zone_name) {
  const std::size_t slash = zone_name.rfind('/');
  std::string name = slash == std::string::npos ? zone_name : zone_name.substr(slash + 1);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::string hours_text(int32_t offset_seconds) {
  // Aim at the middle of the second that the reading, which truncates
  // toward zero, turns into offset_seconds.
  const double aim = (offset_seconds + (offset_seconds < 0 ? -0.5 : 0.5)) / kHour;
  std::string nearest;
  for (int decimals = 0; decimals <= 6; ++decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, aim);
    std::string candidate = text;
    if (decimals > 0) {
      candidate.erase(candidate.find_last_not_of('0') + 1);
      if (candidate.back() == '.') candidate.pop_back();
    }
    if (candidate == "-0") candidate = "0";
    if (static_cast<int>(candidate.size()) > kGmtAdjustWidth) break;
    nearest = candidate;
    if (gmt_adjust_seconds(candidate.c_str()) == offset_seconds) break;
  }
  return nearest;
}

ZonePlaceRules zone_place_rules(const PosixZoneRule& given) {
  PosixZoneRule rule = given;
  if (rule.has_daylight && rule.daylight_offset < rule.standard_offset) {
    // Winter is the zone's marked daylight time: the lower offset becomes
    // standard time. The dates swap too, and keep their times: the old end
    // is in the old daylight time, which is now standard time.
    std::swap(rule.standard_offset, rule.daylight_offset);
    std::swap(rule.start, rule.end);
  }
  ZonePlaceRules place;
  place.gmt_adjust = hours_text(rule.standard_offset);
  const int32_t save = rule.daylight_offset - rule.standard_offset;
  if (!rule.has_daylight || save == 0) return place;
  if (daylight_all_year(rule, save)) {
    place.gmt_adjust = hours_text(rule.daylight_offset);
    return place;
  }

  std::vector<int32_t> starts, ends;
  for (int year = kFirstYear; year <= kLastYear; ++year) {
    starts.push_back(nearest_record_day(rule.start, rule.start.time_seconds, kRecordStartTime, year));
    ends.push_back(nearest_record_day(rule.end, rule.end.time_seconds - save, kRecordEndTime, year));
  }
  const NearestRule start = nearest_rule(starts);
  const NearestRule end = nearest_rule(ends);
  place.dst_applies = 'Y';
  place.dst_start = start.text;
  place.dst_end = end.text;
  place.daylight_seconds = save;
  place.days_exact = start.exact && end.exact;
  return place;
}

ZonePlaceRules zone_place_rules(const TimeZone& zone) {
  if (const std::optional<PosixZoneRule> rule = parse_posix_rule(zone.posix_rule()))
    return zone_place_rules(*rule);
  // The offset in force after every listed change: 2100-01-01 00:00 UTC.
  constexpr std::time_t kFarFuture = 4102444800;
  ZonePlaceRules place;
  place.gmt_adjust = hours_text(zone.offset_at(kFarFuture));
  return place;
}
