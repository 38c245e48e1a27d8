#include "time/rule_text.h"

#include <charconv>
#include <cstring>

#include "store/text_util.h"

namespace {

constexpr const char* kWeekCharacters = "1 2 3 4 5 F L";
constexpr const char* kDayNameList = "SUN MON TUE WED THU FRI SAT";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Copies positions first..first+count-1 of rule into out, stopping at the
// rule's first NUL (a NUL before first gives an empty text).
void rule_part(const char* rule, int first, int count, char* out) {
  const int length = static_cast<int>(strnlen(rule, kDstRuleLength));
  int n = 0;
  for (int i = first; i < first + count && i < length; ++i) out[n++] = rule[i];
  out[n] = '\0';
}

}  // namespace

int month_index(const char* text) {
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(text, kMonthNames[m], 3) == 0) return m + 1;
  return 13;
}

int check_dst_rule(const char* rule) {
  char day_text[4];
  char week_text[3];
  rule_part(rule, 4, 3, day_text);
  rule_part(rule, 3, 2, week_text);

  const int month = month_index(rule);
  if (month == 13) return kDstRuleBadMonth;

  if (std::strcmp(day_text, "DAY") == 0)
    return week_text[0] == 'F' || week_text[0] == 'L' ? kDstRuleValid
                                                      : kDstRuleBadDayWeek;

  if (is_digit(week_text[0]) && is_digit(week_text[1])) {
    const int day = (week_text[0] - '0') * 10 + (week_text[1] - '0');
    // February 29 is accepted whatever the year: the year is not known here.
    if ((day >= 1 && day <= kDaysPerMonth[month - 1]) ||
        (month == 2 && day == 29))
      return kDstRuleValid;
    return kDstRuleBadFixedDay;
  }

  week_text[1] = '\0';
  if (!in_word_list(week_text, kWeekCharacters)) return kDstRuleBadWeek;
  if (!in_word_list(day_text, kDayNameList)) return kDstRuleBadDayName;
  return kDstRuleValid;
}

int32_t gmt_adjust_seconds(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  // The number runs over digits with at most one decimal point.
  const char* begin = p;
  bool has_digit = false, has_point = false;
  for (;; ++p) {
    if (is_digit(*p)) {
      has_digit = true;
    } else if (*p == '.' && !has_point) {
      has_point = true;
    } else {
      break;
    }
  }
  if (!has_digit) return 0;

  // from_chars reads the same text as strtod would, but never depends on the
  // locale's decimal point.
  double hours = 0.0;
  const auto read = std::from_chars(begin, p, hours, std::chars_format::fixed);
  if (read.ec == std::errc::result_out_of_range) hours = 1e300;
  if (negative) hours = -hours;

  // The field admits up to 9999999 hours, far past 32 bits of seconds. Such a
  // value saturates at the nearest limit rather than wrapping round: the
  // caller then sees a far-off but finite offset of the right sign.
  const double seconds = hours * 3600.0;
  if (seconds >= 2147483647.0) return INT32_MAX;
  if (seconds <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(seconds);  // truncates toward zero
}

int check_gmt_adjust(const char* text) {
  char field[kGmtAdjustLength + 1] = {};
  std::strncpy(field, text, kGmtAdjustLength);
  const char* p = field;
  while (*p == ' ') ++p;
  if (*p == '\0') return kGmtAdjustValid;
  const char* number = p;
  if (*p == '+' || *p == '-') ++p;
  bool has_digit = false, has_point = false;
  for (; *p != '\0' && *p != ' '; ++p) {
    if (is_digit(*p))
      has_digit = true;
    else if (*p == '.' && !has_point)
      has_point = true;
    else
      return kGmtAdjustNotNumber;
  }
  const char* end = p;
  while (*p == ' ') ++p;
  if (!has_digit || *p != '\0') return kGmtAdjustNotNumber;
  double hours = 0.0;
  const char* digits = *number == '+' || *number == '-' ? number + 1 : number;
  std::from_chars(digits, end, hours, std::chars_format::fixed);
  if (*number == '-') hours = -hours;
  return hours < kGmtAdjustLowest || hours > kGmtAdjustHighest ? kGmtAdjustOutOfRange
                                                               : kGmtAdjustValid;
}
