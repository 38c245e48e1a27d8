#include "time/rule_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The rule as the record holds it: 7 characters, space-padded, and a NUL.
std::string field(const char* rule) {
  std::string text(rule);
  text.resize(kDstRuleLength, ' ');
  return text;
}

struct RuleCase {
  const char* rule;
  int code;
};

constexpr RuleCase kRuleCases[] = {
    // The preset pairs and other week-day rules.
    {"APR1SUN", 0}, {"OCTLSUN", 0}, {"MARLSUN", 0}, {"SEPLSUN", 0},
    {"OCTLMON", 0}, {"MAR3SUN", 0}, {"NOVFSUN", 0}, {"DEC5SAT", 0},
    {"JAN2WED", 0}, {"FEB4THU", 0}, {"MAY1TUE", 0}, {"JUNLFRI", 0},
    {"JUL3SUN", 0}, {"AUG1SUN", 0},
    // First and last day.
    {"MARLDAY", 0}, {"APRFDAY", 0}, {"APR1DAY", 2}, {"APRXDAY", 2},
    {"APR DAY", 2},
    // Fixed dates: two digits, positions 5 and 6 not examined.
    {"APR15", 0}, {"APR30", 0}, {"FEB29", 0}, {"FEB28", 0}, {"DEC31", 0},
    {"JAN01", 0}, {"APR15XY", 0}, {"APR05", 0},
    {"APR31", 3}, {"APR00", 3}, {"FEB30", 3}, {"JUN31", 3}, {"APR99", 3},
    // A single digit is the week-day form with a blank day name.
    {"APR5", 5}, {"APR1", 5},
    // Week character and day name.
    {"APR6SUN", 4}, {"APR0SUN", 4}, {"APRXSUN", 4}, {"APRlSUN", 4},
    {"APR", 4}, {"APR1SUX", 5}, {"APR1SU", 5}, {"APR1sun", 5},
    // Month name.
    {"XYZ1SUN", 1}, {"apr1sun", 1}, {"Apr1SUN", 1}, {"", 1}, {"AP", 1},
};

TEST(CheckDstRule, CodesOfSpacePaddedFields) {
  for (const RuleCase& c : kRuleCases)
    EXPECT_EQ(check_dst_rule(field(c.rule).c_str()), c.code) << c.rule;
}

TEST(CheckDstRule, TextsCutShortByANulReadTheSameAsPaddedOnes) {
  // Nothing past a NUL is read, so a short text needs no padding.
  for (const RuleCase& c : kRuleCases)
    EXPECT_EQ(check_dst_rule(c.rule), c.code) << c.rule;
  // A NUL cuts the day name and the week text where it stands.
  const char cut_day[8] = {'A', 'P', 'R', '1', 'S', 'U', '\0', 'N'};
  EXPECT_EQ(check_dst_rule(cut_day), 5);
  const char cut_week[8] = {'A', 'P', 'R', '1', '\0', '5', 'A', 'Y'};
  EXPECT_EQ(check_dst_rule(cut_week), 5);
}

TEST(MonthIndex, ExactNamesOnly) {
  const char* names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(month_index(names[m - 1]), m);
    EXPECT_EQ(month_index((std::string(names[m - 1]) + "LSUN").c_str()), m);
  }
  for (const char* text : {"Jan", "jan", "JA", "", "       ", " JAN", "XYZ"})
    EXPECT_EQ(month_index(text), 13) << '"' << text << '"';
}

struct AdjustCase {
  const char* text;
  int32_t seconds;
};

constexpr AdjustCase kAdjustCases[] = {
    {"0      ", 0},
    {"-5     ", -18000},
    {"+5.5   ", 19800},
    {"5.75   ", 20700},
    {"-3.5   ", -12600},
    {"   -3.5", -12600},
    {"12     ", 43200},
    // Reading stops at the first character that cannot continue the number.
    {"1-2    ", 3600},
    {"12 5   ", 43200},
    {"1.5.5  ", 5400},
    {"--5    ", 0},
    {"+-5    ", 0},
    // Texts without a number read as 0.
    {".      ", 0},
    {"-      ", 0},
    {"       ", 0},
    {"", 0},
    // Forms strtod would also take.
    {"5.     ", 18000},
    {".5     ", 1800},
    {"-.25   ", -900},
    // Truncation toward zero, not rounding.
    {"5.999  ", 21596},
    {"-5.999 ", -21596},
    {"-0.5   ", -1800},
    {"0.0001 ", 0},
    {"-0.0001", 0},
    // The last whole hours that fit 32 bits, and saturation past them.
    {"596523 ", 2147482800},
    {"-596523", -2147482800},
    {"596524 ", INT32_MAX},
    {"-596524", INT32_MIN},
    {"9999999", INT32_MAX},
    {"-999999", INT32_MIN},
};

TEST(GmtAdjustSeconds, Cases) {
  for (const AdjustCase& c : kAdjustCases)
    EXPECT_EQ(gmt_adjust_seconds(c.text), c.seconds) << '"' << c.text << '"';
}

struct GmtCheckCase {
  const char* text;
  int code;
};

constexpr GmtCheckCase kGmtCheckCases[] = {
    // Blank is the default of 0; numbers, signed or not, with spaces around.
    {"       ", kGmtAdjustValid}, {"", kGmtAdjustValid}, {"0      ", kGmtAdjustValid},
    {"-5     ", kGmtAdjustValid}, {"+5.5   ", kGmtAdjustValid}, {"5.75   ", kGmtAdjustValid},
    {"   -3.5", kGmtAdjustValid}, {" 12.75 ", kGmtAdjustValid}, {"5.     ", kGmtAdjustValid},
    {".5     ", kGmtAdjustValid}, {"-.25   ", kGmtAdjustValid}, {"-0     ", kGmtAdjustValid},
    // The ends of the range are in it, whatever their form.
    {"-12    ", kGmtAdjustValid}, {"+14    ", kGmtAdjustValid}, {"14.0000", kGmtAdjustValid},
    {"-12.000", kGmtAdjustValid},
    {"-12.001", kGmtAdjustOutOfRange}, {"14.0001", kGmtAdjustOutOfRange},
    {"-13    ", kGmtAdjustOutOfRange}, {"15     ", kGmtAdjustOutOfRange},
    {"9999999", kGmtAdjustOutOfRange}, {"-999999", kGmtAdjustOutOfRange},
    {"55     ", kGmtAdjustOutOfRange}, {"+530   ", kGmtAdjustOutOfRange},
    // Texts the field admits that are no number.
    {"+      ", kGmtAdjustNotNumber}, {".      ", kGmtAdjustNotNumber},
    {"-.+    ", kGmtAdjustNotNumber}, {"1-2    ", kGmtAdjustNotNumber},
    {"--5    ", kGmtAdjustNotNumber}, {"+-5    ", kGmtAdjustNotNumber},
    {"5+     ", kGmtAdjustNotNumber}, {"1.5.5  ", kGmtAdjustNotNumber},
    {"5..    ", kGmtAdjustNotNumber},
    // And texts it does not admit, as another program may store them.
    {"12 5   ", kGmtAdjustNotNumber}, {"5,5    ", kGmtAdjustNotNumber},
    {"+5:30  ", kGmtAdjustNotNumber}, {"1e1    ", kGmtAdjustNotNumber},
    {"five   ", kGmtAdjustNotNumber},
};

TEST(CheckGmtAdjust, NumbersOfHoursFromMinus12ToPlus14) {
  for (const GmtCheckCase& c : kGmtCheckCases)
    EXPECT_EQ(check_gmt_adjust(c.text), c.code) << '"' << c.text << '"';
}

TEST(CheckGmtAdjust, ReadsNoFurtherThanTheField) {
  // A field whose NUL was overwritten: the eighth byte is not read.
  const char field[9] = {'1', ' ', ' ', ' ', ' ', ' ', ' ', 'x', '\0'};
  EXPECT_EQ(check_gmt_adjust(field), kGmtAdjustValid);
  const char digits[9] = {'1', '0', '0', '0', '0', '0', '0', '0', '\0'};
  EXPECT_EQ(check_gmt_adjust(digits), kGmtAdjustOutOfRange);
}

}  // namespace
