/*
 * Turns typed moments into instants and converts between instants and local clock readings, with
 * offset_at giving a moment's offset from GMT in seconds. local_time_of and instant_of_local move
 * through day numbers from calendar.h. parse_moment trims the text and then takes one of three
 * routes: a "+" or "-" step from shown, the word "now", or words read into MomentWords. In the
 * last case it picks the next coming day, turns that local reading into an instant and checks that
 * the result lies within kMomentReachSeconds of now.
 */
#include "time/moment.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <vector>

#include "time/calendar.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int32_t kDayNumberOf1970 = 2440587;  // 1 January 1970
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2099;

constexpr const char* kTryText = "Try 2027-03-15 14:00, 15 Mar 14:00, tomorrow 9:00 or +3d.";
constexpr const char* kTooFar = "That is more than 366 days from now.";

// Names as typed, lower case: the first three letters or the whole word.
constexpr const char* kMonthWords[12] = {"january", "february", "march",     "april",
                                         "may",     "june",     "july",      "august",
                                         "september", "october", "november", "december"};
constexpr const char* kWeekdayWords[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                          "thursday", "friday", "saturday"};
struct NamedDay {
  const char* word;
  int days_from_today;
};
constexpr NamedDay kNamedDays[] = {{"yesterday", -1}, {"today", 0}, {"tomorrow", 1}};

// The units of a step: its words and its length in seconds.
struct StepUnit {
  const char* words;  // space-separated
  std::int64_t seconds;
};
constexpr StepUnit kStepUnits[] = {
    {"w week weeks", 7 * kSecondsPerDay},
    {"d day days", kSecondsPerDay},
    {"h hr hrs hour hours", 3600},
    {"m min mins minute minutes", 60},
};

// Seconds since 1970 on the local clock, with no offset applied: 1970-01-02 01:30 gives 86400 +
// 5400 = 91800.
std::int64_t local_seconds(const LocalTime& local) {
  const std::int64_t day = day_number(local.year, local.month, local.day) - kDayNumberOf1970;
  return day * kSecondsPerDay + local.hour * 3600 + local.minute * 60;
}

// Rounds toward negative infinity, where C++ division rounds toward zero: -1 / 86400 gives -1, so
// a local time before 1970 falls on the previous day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

// Adds the offset, then splits into a day and the seconds into it; floor_div keeps those seconds
// within 0..86399 even before 1970.
LocalTime local_time_of(std::time_t instant, const OffsetAt& offset_at) {
  const std::int64_t local = std::int64_t{instant} + offset_at(instant);
  const std::int64_t day = floor_div(local, kSecondsPerDay);
  const int seconds = static_cast<int>(local - day * kSecondsPerDay);
  LocalTime result;
  date_of_day_number(static_cast<int32_t>(day + kDayNumberOf1970), result.year, result.month,
                     result.day);
  result.hour = seconds / 3600;
  result.minute = seconds % 3600 / 60;
  return result;
}

// Hour and minute stay; going through day numbers lets month and year roll over.
LocalTime days_later(LocalTime local, int days) {
  const int32_t day = day_number(local.year, local.month, local.day) + days;
  date_of_day_number(day, local.year, local.month, local.day);
  return local;
}

namespace {

// At least three letters and a prefix of the name: "mar", "marc" and "march" match, "ma" and
// "marches" do not.
bool word_matches(std::string_view word, const char* name) {
  const std::string_view full(name);
  return word.size() >= 3 && word.size() <= full.size() && full.substr(0, word.size()) == word;
}

// The first name that matches wins; -1 when none does.
template <std::size_t N>
int name_index(std::string_view word, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (word_matches(word, names[i])) return static_cast<int>(i);
  return -1;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only; callers check with all_digits first.
int number_of(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// True only when word equals one of the space-separated words exactly.
bool in_words(std::string_view word, const char* words) {
  std::string_view list(words);
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

// "+3d", "-2h", "+1d6h", "+90min": the step in seconds, or nothing.
std::optional<std::int64_t> parse_step(std::string_view text) {
  // The caller guarantees a leading '+' or '-' and has removed spaces and lower-cased the text.
  // Units may repeat in any order: "+1d6h" is 86400 + 21600 = 108000.
  const int sign = text.front() == '-' ? -1 : 1;
  text.remove_prefix(1);
  std::int64_t total = 0;
  if (text.empty()) return std::nullopt;
  while (!text.empty()) {
    std::size_t digits = 0;
    // At most seven digits are taken; an eighth digit is no letter, so letters equals digits and
    // the step is refused.
    while (digits < text.size() && digits < 7 && std::isdigit(static_cast<unsigned char>(text[digits])))
      ++digits;
    std::size_t letters = digits;
    while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
    // Refused when a number or its unit is missing, as in "+d" or "+3".
    if (digits == 0 || letters == digits) return std::nullopt;
    const std::string_view unit = text.substr(digits, letters - digits);
    const auto found = std::find_if(std::begin(kStepUnits), std::end(kStepUnits),
                                    [&](const StepUnit& u) { return in_words(unit, u.words); });
    if (found == std::end(kStepUnits)) return std::nullopt;
    total += number_of(text.substr(0, digits)) * found->seconds;
    text.remove_prefix(letters);
  }
  return sign * total;
}

// What the words of an absolute moment say.
struct MomentWords {
  // Minutes since local midnight, 0..1439, or 24 * 60 never, since end_of_day is not asked for.
  std::optional<int> minute_of_day;
  // At most one of these:
  std::optional<int> days_from_today;  // yesterday, today, tomorrow
  std::optional<int> weekday;          // its next coming
  bool has_date = false;               // a day of a month
  int year = 0;                        // 0: the next coming
  int month = 0, day = 0;
};

// Splits the lower-cased text into words: spaces and commas part them, and
// "T" between a date and a time ("2027-03-15t14:00").
std::vector<std::string> words_of(std::string_view text) {
  std::string lowered;
  for (char c : text) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lowered.push_back(l == ',' ? ' ' : l);
  }
  // Only the first 't' of the text is looked at, and only when it follows a ten-character ISO date
  // with a digit on each side.
  const std::size_t t = lowered.find('t');
  if (t == 10 && lowered.size() > 11 && std::isdigit(static_cast<unsigned char>(lowered[9])) &&
      std::isdigit(static_cast<unsigned char>(lowered[11])))
    lowered[t] = ' ';
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < lowered.size()) {
    // Repeated spaces give empty pieces, which are skipped.
    const std::size_t end = std::min(lowered.find(' ', start), lowered.size());
    if (end > start) words.push_back(lowered.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "2027-03-15": year, month and day, unchecked.
bool iso_date(std::string_view word, MomentWords& moment) {
  // Month and day ranges and the day's existence are checked later, in parse_moment.
  if (word.size() != 10 || word[4] != '-' || word[7] != '-' || !all_digits(word.substr(0, 4)) ||
      !all_digits(word.substr(5, 2)) || !all_digits(word.substr(8, 2)))
    return false;
  moment.has_date = true;
  moment.year = number_of(word.substr(0, 4));
  moment.month = number_of(word.substr(5, 2));
  moment.day = number_of(word.substr(8, 2));
  return true;
}

// Reads the words; false when one of them is no part of a moment.
bool read_words(const std::vector<std::string>& words, MomentWords& moment) {
  // Counts the words that name a day; more than one, as in "tomorrow friday", is refused at the
  // end. This count is what keeps the "at most one" of MomentWords.
  int date_parts = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string next = i + 1 < words.size() ? words[i + 1] : "";
    if (iso_date(word, moment)) {
      ++date_parts;
      continue;
    }
    const auto named = std::find_if(std::begin(kNamedDays), std::end(kNamedDays),
                                    [&](const NamedDay& n) { return word == n.word; });
    if (named != std::end(kNamedDays)) {
      moment.days_from_today = named->days_from_today;
      ++date_parts;
      continue;
    }
    if (const int weekday = name_index(word, kWeekdayWords); weekday >= 0) {
      moment.weekday = weekday;
      ++date_parts;
      continue;
    }
    // "15 mar", "mar 15", either with a year after it.
    const int month = name_index(word, kMonthWords);
    // day_first covers "15 mar", month covers "mar 15"; either way the day word is taken with ++i,
    // and a four-digit word after it is the year ("15 mar 2027").
    const bool day_first = all_digits(word) && word.size() <= 2 && name_index(next, kMonthWords) >= 0;
    if (month >= 0 || day_first) {
      const std::string& day_word = day_first ? word : next;
      // A month word with nothing after it meets an empty next, which is no number, and is
      // refused.
      if (!all_digits(day_word) || day_word.size() > 2) return false;
      moment.has_date = true;
      moment.month = (day_first ? name_index(next, kMonthWords) : month) + 1;
      moment.day = number_of(day_word);
      ++i;
      if (i + 1 < words.size() && words[i + 1].size() == 4 && all_digits(words[i + 1]))
        moment.year = number_of(words[++i]);
      ++date_parts;
      continue;
    }
    // A time, its "am" or "pm" perhaps a word of its own.
    if (moment.minute_of_day) return false;
    std::string time = word;
    // "9 pm" is joined into "9pm" for parse_time_of_day.
    if (next == "am" || next == "pm") {
      time += next;
      ++i;
    }
    const int minute = parse_time_of_day(time);
    if (minute < 0) return false;
    moment.minute_of_day = minute;
  }
  // False for no words, as for a text of commas alone.
  return date_parts <= 1 && !words.empty();
}

MomentParse refused(const std::string& error) { return {false, 0, error}; }

// "There is no 31 Apr." or, with its year, "There is no 29 Feb 2027."
std::string no_such_day(const LocalTime& local, bool with_year) {
  // The first three letters, capitalized: "Apr".
  std::string month = std::string(kMonthWords[local.month - 1]).substr(0, 3);
  month[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(month[0])));
  return "There is no " + std::to_string(local.day) + " " + month +
         (with_year ? " " + std::to_string(local.year) : "") + ".";
}

}  // namespace

// Every instant that could read wall is wall minus one of the offsets in force within a day of it;
// a candidate counts only if its own offset is the one that produced it.
std::time_t instant_of_local(const LocalTime& local, const OffsetAt& offset_at) {
  const std::int64_t wall = local_seconds(local);
  // The offsets in force within a day either way cover every instant at
  // which the clock could read wall.
  std::set<int32_t> offsets;
  for (std::int64_t around : {wall - kSecondsPerDay, wall, wall + kSecondsPerDay})
    offsets.insert(offset_at(static_cast<std::time_t>(around)));
  // The earliest instant that reads wall: the first of a repeated time.
  for (auto offset = offsets.rbegin(); offset != offsets.rend(); ++offset) {
    const std::time_t candidate = static_cast<std::time_t>(wall - *offset);
    if (offset_at(candidate) == *offset) return candidate;
  }
  // No instant reads wall: the clock skipped it. The change lies between
  // the earliest and the latest candidate; the first instant after it
  // reads the end of the gap.
  std::time_t before = static_cast<std::time_t>(wall - *offsets.rbegin());
  std::time_t after = static_cast<std::time_t>(wall - *offsets.begin());
  const int32_t offset_before = offset_at(before);
  while (after - before > 1) {
    const std::time_t middle = before + (after - before) / 2;
    (offset_at(middle) == offset_before ? before : after) = middle;
  }
  // The first whole minute on the clock after the gap.
  const std::int64_t reads = std::int64_t{after} + offset_at(after);
  // Normalized to 0..59 even for a negative reading, then rounded up to the next whole minute on
  // the clock.
  const std::int64_t past_minute = ((reads % 60) + 60) % 60;
  return past_minute == 0 ? after : static_cast<std::time_t>(after + 60 - past_minute);
}

// Takes "9", "9:30", "09:30pm" or "9 PM": one or two hour digits and exactly two minute digits; -1
// on anything else. With am or pm the hour must be 1..12, so 12am gives 0 and 9pm gives 21 * 60.
int parse_time_of_day(std::string_view text, bool end_of_day) {
  int half = 0;  // 0: a 24-hour time; 1: am; 2: pm
  if (text.size() > 2 && (text.ends_with("am") || text.ends_with("pm") || text.ends_with("AM") ||
                          text.ends_with("PM"))) {
    half = (text[text.size() - 2] == 'a' || text[text.size() - 2] == 'A') ? 1 : 2;
    text.remove_suffix(2);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  }
  const std::size_t colon = text.find(':');
  const std::string_view hours = text.substr(0, colon);
  const std::string_view minutes = colon == std::string_view::npos ? "00" : text.substr(colon + 1);
  if (!all_digits(hours) || hours.size() > 2 || !all_digits(minutes) || minutes.size() != 2) return -1;
  int hour = number_of(hours);
  const int minute = number_of(minutes);
  if (minute > 59) return -1;
  if (half != 0) {
    if (hour < 1 || hour > 12) return -1;
    hour = hour % 12 + (half == 2 ? 12 : 0);
  }
  // "24:00" counts only with end_of_day and without am or pm, giving 1440.
  if (hour == 24 && minute == 0 && end_of_day && half == 0) return 24 * 60;
  if (hour > 23) return -1;
  return hour * 60 + minute;
}

MomentParse parse_moment(std::string_view text, std::time_t now, std::time_t shown,
                         const OffsetAt& offset_at) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return refused(kTryText);

  std::time_t instant = now;
  // A step counts from shown rather than now; it is first bounded by twice the reach, and the
  // final check against now follows at the end.
  if (text.front() == '+' || text.front() == '-') {
    std::string joined;
    for (char c : text)
      if (c != ' ') joined.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    const std::optional<std::int64_t> step = parse_step(joined);
    if (!step) return refused(kTryText);
    if (std::abs(*step) > 2 * kMomentReachSeconds) return refused(kTooFar);
    instant = static_cast<std::time_t>(shown + *step);
  } else if (const std::vector<std::string> words = words_of(text);
             words.size() == 1 && words[0] == "now") {
    instant = now;
  } else {
    MomentWords moment;
    if (!read_words(words, moment)) return refused(kTryText);
    const LocalTime today = local_time_of(now, offset_at);
    LocalTime local = today;
    // A named day without a time keeps the time of now; a date, midnight.
    const int minute_of_day = moment.minute_of_day.value_or(
        moment.days_from_today ? today.hour * 60 + today.minute : 0);
    local.hour = minute_of_day / 60;
    local.minute = minute_of_day % 60;
    auto after_now = [&](const LocalTime& l) { return instant_of_local(l, offset_at) > now; };

    if (moment.days_from_today) {
      local = days_later(local, *moment.days_from_today);
    } else if (moment.weekday) {
      const int today_weekday = weekday_of(day_number(today.year, today.month, today.day));
      // Days until that weekday, 0 for today: from Wednesday (3) to Monday (1) is (1 - 3 + 7) % 7
      // = 5. When today's moment is already past, it is a week later.
      local = days_later(local, (*moment.weekday - today_weekday + 7) % 7);
      if (!after_now(local)) local = days_later(local, 7);
    } else if (moment.has_date) {
      if (moment.month < 1 || moment.month > 12 || moment.day < 1 || moment.day > 31)
        return refused(kTryText);
      local.month = moment.month;
      local.day = moment.day;
      auto exists = [&](int year) { return day_number(year, local.month, local.day) != kNoSuchDay; };
      if (moment.year != 0) {
        local.year = moment.year;
        if (local.year < kFirstYear || local.year > kLastYear) return refused(kTooFar);
        if (!exists(local.year)) return refused(no_such_day(local, true));
      } else {
        // Its next coming: this year's or the next year's.
        local.year = today.year;
        // This year's date when it exists and is still ahead, else next year's.
        if (!exists(local.year) || !after_now(local)) ++local.year;
        // Still missing: if it exists within three more years (29 Feb asked in 2025 finds 2028) it
        // is too far; if never (31 Apr), no such day.
        if (!exists(local.year))
          return exists(local.year + 1) || exists(local.year + 2) || exists(local.year + 3)
                     ? refused(kTooFar)
                     : refused(no_such_day(local, false));
      }
    } else if (!after_now(local)) {
      // A time alone is today's while still ahead, else tomorrow's.
      local = days_later(local, 1);  // a time alone: its next coming
    }
    instant = instant_of_local(local, offset_at);
  }
  // Every route, steps from shown included, must end within kMomentReachSeconds of now.
  if (std::abs(std::int64_t{instant} - now) > kMomentReachSeconds) return refused(kTooFar);
  return {true, instant, ""};
}
