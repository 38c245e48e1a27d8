// Zones turned into place record fields: the POSIX TZ rule reader, the
// hours text, the names, the nearest record rules for every form a rule
// takes, and every zone of the system's zone1970.tab, whose record days
// are checked against the days of the C library's own changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/time/system_zones.h"
#include "time/calendar.h"
#include "time/rule_text.h"
#include "time/zone_place.h"
#include "time/zone_table.h"

namespace {

using time_test::system_zones;

using time_test::ZoneScope;

// Seconds in one hour; every offset in these tests is in seconds east of UTC, so -5 * kHour is
// five hours behind.
constexpr int32_t kHour = 3600;

// ---- Reading POSIX TZ rules ---------------------------------------------------

struct ParseCase {
  const char* text;
  int32_t standard, daylight;  // offsets ahead of UTC; daylight == standard: none
  const char* start;           // "M3.2.0@7200", "J60@7200", "D59@7200"; "" without daylight
  // Same text form as start for the rule's second date, kept in the text's own order: in the IST
  // row the start is the October date even though that date leads to the lower offset.
  const char* end;
};

// Renders a parsed date in the same shorthand the cases use, so a single string comparison checks
// the form, every field and the time at once; snprintf cuts an overlong text rather than writing
// past the buffer.
std::string date_text(const PosixDate& date) {
  char text[40];
  // Month-week-weekday dates print as M<month>.<week>.<weekday>; the two day-number forms share
  // one layout and differ only in the letter, J for the count that never counts 29 February and D
  // for the plain day count that starts at 0.
  if (date.form == PosixDate::kMonthWeekDay)
    std::snprintf(text, sizeof text, "M%d.%d.%d@%d", date.month, date.week, date.weekday, date.time_seconds);
  else
    std::snprintf(text, sizeof text, "%c%d@%d", date.form == PosixDate::kJulianNoLeap ? 'J' : 'D',
                  date.day, date.time_seconds);
  return text;
}

// Rules without /time take 7200 (02:00), and times may be negative or past 24 hours. POSIX offsets
// count west, so the sign flips: EST5 gives -18000 and <+1030>-10:30 gives 37800. Without a
// daylight offset the daylight time is one hour ahead of standard, as NST3:30NDT gives -12600 and
// -9000.
constexpr ParseCase kGoodRules[] = {
    {"EST5EDT,M3.2.0,M11.1.0", -5 * kHour, -4 * kHour, "M3.2.0@7200", "M11.1.0@7200"},
    {"IST-1GMT0,M10.5.0,M3.5.0/1", kHour, 0, "M10.5.0@7200", "M3.5.0@3600"},
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 37800, 11 * kHour, "M10.1.0@7200", "M4.1.0@7200"},
    {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", 45900, 49500, "M9.5.0@9900", "M4.1.0@13500"},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", -2 * kHour, -kHour, "M3.5.0@-3600", "M10.5.0@0"},
    {"IST-2IDT,M3.4.4/26,M10.5.0", 2 * kHour, 3 * kHour, "M3.4.4@93600", "M10.5.0@7200"},
    {"NST3:30NDT,M3.2.0,M11.1.0", -12600, -9000, "M3.2.0@7200", "M11.1.0@7200"},
    {"AAA-1BBB,J60,300/1:30:15", kHour, 2 * kHour, "J60@7200", "D300@5415"},
    {"<+03>-3<+04>,0/0,J365/25", 3 * kHour, 4 * kHour, "D0@0", "J365@90000"},
    {"AAA+1BBB+0:30,M3.5.0,M10.5.0", -kHour, -1800, "M3.5.0@7200", "M10.5.0@7200"},
    {"<+01>-1", kHour, kHour, "", ""},
    {"<+0545>-5:45", 20700, 20700, "", ""},
    {"UTC0", 0, 0, "", ""},
    {"<-00>0", 0, 0, "", ""},
};

TEST(PosixRule, ReadsEveryFormOfRule) {
  for (const ParseCase& c : kGoodRules) {
    const std::optional<PosixZoneRule> rule = parse_posix_rule(c.text);
    ASSERT_TRUE(rule) << c.text;
    EXPECT_EQ(rule->standard_offset, c.standard) << c.text;
    // An empty expected start marks a row without daylight, so has_daylight is checked both ways;
    // offsets and dates are compared only where the row has them.
    const bool has_daylight = *c.start != '\0';
    EXPECT_EQ(rule->has_daylight, has_daylight) << c.text;
    if (!has_daylight) continue;
    EXPECT_EQ(rule->daylight_offset, c.daylight) << c.text;
    EXPECT_EQ(date_text(rule->start), c.start) << c.text;
    EXPECT_EQ(date_text(rule->end), c.end) << c.text;
  }
}

// Each text breaks one rule. Some lack a name or an offset or leave an angle name unclosed. Some
// have hour 25 or minute or second 60, or name daylight without two dates. Some have a month, week
// or weekday out of range, or give J0, J366 or a plain count of 366. Others have a time of 168
// hours or nothing after the slash, or end in a comma, space or junk.
TEST(PosixRule, RefusesWhatIsNotARule) {
  for (const char* text : {
           "", "EST", "ES5", "5", "<AB>5", "<+05-5", "EST25", "EST5:60", "EST5:00:60",
           "EST5EDT",                           // daylight without dates
           "EST5EDT,M3.2.0",                    // one date
           "EST5EDT,M13.2.0,M11.1.0", "EST5EDT,M0.2.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
           "EST5EDT,M3.0.0,M11.1.0", "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,M3.2,M11.1.0",
           "EST5EDT,J0,J365", "EST5EDT,J366,J1", "EST5EDT,366,1", "EST5EDT,M3.2.0/168,M11.1.0",
           "EST5EDT,M3.2.0/,M11.1.0", "EST5EDT,M3.2.0,M11.1.0,", "EST5EDT,M3.2.0,M11.1.0 ",
           "EST5EDT4x,M3.2.0,M11.1.0", "EST5EDT4M3.2.0,M11.1.0"})
    EXPECT_FALSE(parse_posix_rule(text)) << '"' << text << '"';
}

// ---- Names and hours ----------------------------------------------------------

TEST(ZonePlace, NameIsTheZonesLastPartWithSpaces) {
  // Only the text after the last slash is kept and its underscores become spaces; hyphens stay,
  // and a name with no slash comes back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"America/New_York", "New York"},
      {"America/Argentina/Buenos_Aires", "Buenos Aires"},
      {"America/North_Dakota/New_Salem", "New Salem"},
      {"America/Port-au-Prince", "Port-au-Prince"},
      {"Asia/Ho_Chi_Minh", "Ho Chi Minh"},
      {"UTC", "UTC"},
  };
  for (const auto& [zone, name] : cases) EXPECT_EQ(zone_place_name(zone), name) << zone;
}

// Each pair must go both ways: the seconds give exactly this text, and the text reads back to
// exactly these seconds. For 1200 seconds the text 0.3335 is 1200.6 seconds, so the reading keeps
// whole seconds by dropping the fraction, and the same holds for -1200 and for 3601 from 1.0004.
TEST(ZonePlace, HoursTextIsShortestExactDecimal) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},         {kHour, "1"},        {-5 * kHour, "-5"},      {20700, "5.75"},
      {-12600, "-3.5"}, {45900, "12.75"},    {37800, "10.5"},         {19800, "5.5"},
      {-1800, "-0.5"},  {14 * kHour, "14"},  {-12 * kHour, "-12"},    {-34200, "-9.5"},
      {1200, "0.3335"}, {-1200, "-0.3335"},  {3601, "1.0004"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(hours_text(seconds), text) << seconds;
    EXPECT_EQ(gmt_adjust_seconds(text), seconds) << text;
  }
}

// -14 hours 59 minutes would need -14.9833 to get four places, eight characters. The
// seven-character limit therefore shortens such texts, which is why only quarter-hour offsets,
// with at most two decimals, must come back exact and the rest may come back within three seconds.
TEST(ZonePlace, HoursTextOfEveryMinuteOffsetReadsBackWithinSeconds) {
  for (int32_t minutes = -15 * 60; minutes <= 15 * 60; ++minutes) {
    const std::string text = hours_text(minutes * 60);
    ASSERT_LE(text.size(), 7u) << minutes;
    const int32_t error = gmt_adjust_seconds(text.c_str()) - minutes * 60;
    if (minutes % 15 == 0)
      EXPECT_EQ(error, 0) << text;
    else
      EXPECT_LE(std::abs(error), 3) << text;
  }
}

// ---- Nearest record rules ---------------------------------------------------------

struct RulesCase {
  // Label for failure messages only.
  const char* what;
  const char* posix;
  // Expected standard offset as hours text, the form hours_text produces.
  const char* gmt;
  // 'Y' when the record keeps daylight saving, 'N' when it keeps one offset all year.
  char applies;
  // Record rule for the change to the higher offset: MAR2SUN is the second Sunday, MARLSUN the
  // last, OCTFSUN the first, MAR01 a fixed date; empty when applies is 'N'.
  const char* start;
  const char* end;
  // Size of the saving in seconds, 0 without daylight; Lord Howe's is 1800.
  int32_t daylight_seconds;
  // True when the record's rule names the POSIX rule's own day in every year.
  bool days_exact;
};

// The record's start is always the change up. Dublin's text starts with the October change down to
// GMT, so its record gets March as start and 0 as standard. A rule that is in daylight from day 0
// at 00:00 to J365 at 25:00 never leaves daylight, so its record is +4 with no saving. Counted day
// 59 is 1 March in a common year but 29 February in a leap year, so MAR01 is not exact there. J60
// is always 1 March and J305 always 1 November.
constexpr RulesCase kRulesCases[] = {
    {"New York", "EST5EDT,M3.2.0,M11.1.0", "-5", 'Y', "MAR2SUN", "NOVFSUN", 3600, true},
    {"Dublin, turned round", "IST-1GMT0,M10.5.0,M3.5.0/1", "0", 'Y', "MARLSUN", "OCTLSUN", 3600, true},
    {"London", "GMT0BST,M3.5.0/1,M10.5.0", "0", 'Y', "MARLSUN", "OCTLSUN", 3600, true},
    {"Lord Howe, half an hour", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "10.5", 'Y', "OCTFSUN",
     "APRFSUN", 1800, true},
    {"Troll, two hours", "<+00>0<+02>-2,M3.5.0/1,M10.5.0/3", "0", 'Y', "MARLSUN", "OCTLSUN", 7200, true},
    {"Casablanca, dates listed", "<+01>-1", "1", 'N', "", "", 0, true},
    {"Kathmandu", "<+0545>-5:45", "5.75", 'N', "", "", 0, true},
    {"Chatham", "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "12.75", 'Y', "SEPLSUN", "APRFSUN",
     3600, true},
    {"St Johns", "NST3:30NDT,M3.2.0,M11.1.0", "-3.5", 'Y', "MAR2SUN", "NOVFSUN", 3600, true},
    {"Sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3", "10", 'Y', "OCTFSUN", "APRFSUN", 3600, true},
    // Changes late on the evening before: the record's 03:00 next day is nearer.
    {"Nuuk", "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "-2", 'Y', "MARLSUN", "OCTLSUN", 3600, true},
    {"Havana", "CST5CDT,M3.2.0/0,M11.1.0/1", "-5", 'Y', "MAR2SUN", "NOVFSUN", 3600, true},
    // A day after the rule's weekday: the record takes the week that most
    // often names the same day.
    {"Jerusalem", "IST-2IDT,M3.4.4/26,M10.5.0", "2", 'Y', "MAR4FRI", "OCTLSUN", 3600, false},
    {"Santiago", "<-04>4<-03>,M9.1.6/24,M4.1.6/24", "-4", 'Y', "SEPFSUN", "APRFSUN", 3600, false},
    {"Easter Island", "<-06>6<-05>,M9.1.6/22,M4.1.6/22", "-6", 'Y', "SEPFSUN", "APRFSUN", 3600, false},
    {"Cairo", "EET-2EEST,M4.5.5/0,M10.5.4/24", "2", 'Y', "APRLFRI", "OCTLFRI", 3600, false},
    {"Gaza", "EET-2EEST,M3.4.4/50,M10.4.4/50", "2", 'Y', "MARLSAT", "OCTLSAT", 3600, false},
    // Julian-day forms: a fixed date, and a day count that moves in leap years.
    {"fixed dates", "AAA-1BBB,J60,J305", "1", 'Y', "MAR01", "NOV01", 3600, true},
    {"counted days", "AAA-1BBB,59,304", "1", 'Y', "MAR01", "NOV01", 3600, false},
    {"last day of February", "AAA-1BBB,J59/5,M10.5.0", "1", 'Y', "FEB28", "OCTLSUN", 3600, true},
    // Daylight saving all year is the standard time it amounts to.
    {"all year", "<+03>-3<+04>,0/0,J365/25", "4", 'N', "", "", 0, true},
    {"no change of offset", "AAA-1BBB-1,M3.5.0,M10.5.0", "1", 'N', "", "", 0, true},
};

// zone_place_rules is given the parsed rule alone here; the table test below passes a loaded zone
// instead.
TEST(ZonePlace, NearestRulesForEveryKindOfZone) {
  for (const RulesCase& c : kRulesCases) {
    const std::optional<PosixZoneRule> rule = parse_posix_rule(c.posix);
    ASSERT_TRUE(rule) << c.what;
    const ZonePlaceRules place = zone_place_rules(*rule);
    EXPECT_EQ(place.gmt_adjust, c.gmt) << c.what;
    EXPECT_EQ(place.dst_applies, c.applies) << c.what;
    EXPECT_EQ(place.dst_start, c.start) << c.what;
    EXPECT_EQ(place.dst_end, c.end) << c.what;
    EXPECT_EQ(place.daylight_seconds, c.daylight_seconds) << c.what;
    EXPECT_EQ(place.days_exact, c.days_exact) << c.what;
  }
}

// ---- Every zone of the system's table ---------------------------------------------

std::tm library_local(std::time_t t) {
  std::tm fields{};
  // Converts with whatever TZ the process holds, so the callers here read it inside a ZoneScope;
  // if the conversion fails, the zero-filled fields are returned.
  localtime_r(&t, &fields);
  return fields;
}

// One change of the C library's offset; at is the first second that has the new offset.
struct LibraryChange {
  std::time_t at;
  bool up;  // to a higher offset
};

// Walks a year day by day from 1 January UTC, comparing the offset one day ahead with the last
// offset seen. Where the two differ, it bisects that day down to the second.
std::vector<LibraryChange> library_changes(int year) {
  std::tm first{};
  first.tm_year = year - 1900;
  first.tm_mday = 1;
  // timegm reads the fields as UTC, so from is midnight UTC and the scan covers 365 days from it.
  const std::time_t from = timegm(&first), to = from + 365 * 86400;
  std::vector<LibraryChange> changes;
  long before = library_local(from).tm_gmtoff;
  for (std::time_t t = from; t < to; t += 86400) {
    const long after = library_local(t + 86400).tm_gmtoff;
    if (after == before) continue;
    // Invariant: low still has the old offset and high does not. Halving until they are one second
    // apart leaves high at the first second of the new offset, after at most 17 halvings of a day.
    std::time_t low = t, high = t + 86400;
    while (high - low > 1) {
      const std::time_t middle = low + (high - low) / 2;
      (library_local(middle).tm_gmtoff == before ? low : high) = middle;
    }
    changes.push_back({high, after > before});
    before = after;
  }
  return changes;
}

// The day of the record's change nearest to a change at instant: the record
// changes at record_hour local standard time.
int32_t nearest_day(std::time_t instant, int32_t standard_offset, int record_hour) {
  // Moves the instant into local standard time and back by the record's hour, so the record's
  // change falls at a day boundary. Adding half a day before flooring rounds to the nearest day,
  // so a change up to 12 hours either side of that hour counts on one day. The constant puts the
  // result on the numbering transition_day returns, since the two are compared directly.
  const int64_t local = static_cast<int64_t>(instant) + standard_offset - record_hour * kHour + 12 * kHour;
  // Division in C++ truncates toward zero, so negative values are floored by hand: local = -1
  // gives (-1 - 86399) / 86400 = -1, not 0.
  return static_cast<int32_t>((local >= 0 ? local / 86400 : (local - 86399) / 86400)) + 2440587;
}

// True when both dates are month-week-weekday dates and each change falls within 12 hours of the
// record's hour: hour 3 for the change up, hour 2 for the change down. The rule's weekday is then
// the nearest record day in every year. Rules whose daylight offset is lower are swapped first, so
// start always means going up.
bool keeps_its_days(const PosixZoneRule& rule) {
  const int32_t save = std::abs(rule.daylight_offset - rule.standard_offset);
  const auto near = [](const PosixDate& date, int32_t time, int record_hour) {
    return date.form == PosixDate::kMonthWeekDay && time >= (record_hour - 12) * kHour &&
           time < (record_hour + 12) * kHour;
  };
  const bool turned = rule.daylight_offset < rule.standard_offset;
  const PosixDate& start = turned ? rule.end : rule.start;
  const PosixDate& end = turned ? rule.start : rule.end;
  // For an ordinary rule the POSIX end time is in daylight time, one saving ahead of standard. New
  // York's end at 7200 becomes 3600, inside [-36000, 50400) around hour 2, so it keeps its days.
  // Jerusalem's start at 93600 lies outside the window around hour 3, so it may be approximate.
  return near(start, start.time_seconds, 3) && near(end, end.time_seconds - save, 2);
}

// For each zone in the table, the standard text must read back exactly and lie within -12 to +14
// hours. Zones with daylight must get two valid record rules in different months, and those rules
// must land on the C library's change days: exactly when days_exact, otherwise within a week.
TEST(ZonePlace, EveryZoneGetsRulesTheRecordAcceptsOnTheDaysTheCLibraryChanges) {
  const std::vector<ZoneTableEntry> zones = system_zones();
  // A floor of 300 rows keeps an empty or cut-short system table from letting the loop pass
  // without checking anything.
  ASSERT_GE(zones.size(), 300u);
  int with_daylight = 0, days_checked = 0, approximate = 0;
  for (const ZoneTableEntry& entry : zones) {
    const std::optional<TimeZone> zone = TimeZone::load(entry.zone);
    ASSERT_TRUE(zone) << entry.zone;
    // Every zone of the table gives a rule the reader takes.
    const std::optional<PosixZoneRule> rule = parse_posix_rule(zone->posix_rule());
    ASSERT_TRUE(rule) << entry.zone << ": \"" << zone->posix_rule() << '"';
    const ZonePlaceRules place = zone_place_rules(*zone);
    // The standard offset is read back from the record text rather than taken from the rule, so
    // the days below are computed from what the record will hold.
    const int32_t standard = gmt_adjust_seconds(place.gmt_adjust.c_str());
    EXPECT_LE(place.gmt_adjust.size(), 7u) << entry.zone;
    EXPECT_EQ(hours_text(standard), place.gmt_adjust) << entry.zone;
    EXPECT_GE(standard, -12 * kHour) << entry.zone;
    EXPECT_LE(standard, 14 * kHour) << entry.zone;
    if (place.dst_applies == 'N') {
      EXPECT_EQ(place.dst_start, "") << entry.zone;
      EXPECT_EQ(place.dst_end, "") << entry.zone;
      continue;
    }
    ++with_daylight;
    EXPECT_EQ(check_dst_rule(place.dst_start.c_str()), kDstRuleValid) << entry.zone;
    EXPECT_EQ(check_dst_rule(place.dst_end.c_str()), kDstRuleValid) << entry.zone;
    EXPECT_NE(month_index(place.dst_start.c_str()), month_index(place.dst_end.c_str())) << entry.zone;
    // A weekday rule whose change falls within half a day of the record's
    // hour keeps its day, so the record's days are the zone's.
    EXPECT_TRUE(place.days_exact || !keeps_its_days(*rule)) << entry.zone;
    if (!place.days_exact) ++approximate;
    // library_changes reads local time through the C library while this scope lives, so it is made
    // before the year loop.
    ZoneScope scope(entry.zone.c_str());
    for (int year = 2026; year <= 2028; ++year) {
      const std::vector<LibraryChange> changes = library_changes(year);
      // A zone the record marks with daylight must change once up and once down in each year
      // checked.
      ASSERT_EQ(changes.size(), 2u) << entry.zone << ' ' << year;
      for (const LibraryChange& change : changes) {
        // The change up is checked against dst_start at record hour 3 and the change down against
        // dst_end at hour 2, the same hours keeps_its_days uses.
        const char* rule_text = change.up ? place.dst_start.c_str() : place.dst_end.c_str();
        const int32_t wanted = nearest_day(change.at, standard, change.up ? 3 : 2);
        const int32_t found = transition_day(rule_text, year);
        // The nearest days are a week off at most, in the years they miss.
        if (place.days_exact)
          EXPECT_EQ(found, wanted) << entry.zone << ' ' << rule_text << ' ' << year;
        else
          EXPECT_LE(std::abs(found - wanted), 7) << entry.zone << ' ' << rule_text << ' ' << year;
        ++days_checked;
      }
    }
  }
  // Ensures the day checks ran on many zones, not just that every zone passed.
  EXPECT_GE(with_daylight, 50);
  std::printf("[ zone place ] %zu zones, %d with daylight saving, %d changes on the record's days, "
              "%d with the nearest days\n",
              zones.size(), with_daylight, days_checked, approximate);
}

}  // namespace
