// The Set Clock screen: the local date and time in six digit fields, read
// once when the screen opens, checked field by field when the user presses
// ENTER and then handed to the platform's clock setter. A refusal by the
// setter is shown with its reason; a successful change shows nothing. Where
// a time service keeps the clock, the screen says so before any change.
#include "screens/set_clock.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "console/field_editor.h"
#include "console/layout.h"
#include "console/message_box.h"
#include "console/screen.h"
#include "platform/clock.h"
#include "platform/time_service.h"
#include "time/calendar.h"

namespace {

constexpr int kPage = 1;
constexpr int kFieldColour = 10700;  // page 1, light grey on black
constexpr int kFieldCount = 6;
constexpr int kEnterEndsForm = 1;
constexpr MessageLine kMessage{24, screen::kCentre, kRed, kBlack, kBlue,
                               kMessageBeep | kMessageWait, 2};

enum Field : int { kHour, kMinute, kSecond, kMonth, kDay, kYear };

struct FieldPlace {
  int16_t position;  // row x 100 + column
  int16_t last_index;
};
constexpr FieldPlace kFieldPlaces[kFieldCount] = {
    {523, 1}, {536, 1}, {549, 1},  // hour, minute, second
    {723, 1}, {736, 1}, {749, 3},  // month, day, year
};

constexpr ScreenText kTexts[] = {
    {3, 4, kBrightWhite, kBlue, "Enter the current time and date."},
    {5, 4, kBrightWhite, kBlue, "Time: Hour (0-23):      Minute:      Second:"},
    {7, 4, kBrightWhite, kBlue, "Date: Month......:      Day...:      Year..:"},
    {13, 4, kBrightWhite, kBlue,
     "Note that changing time/date here will change your system time/date."},
    {11, 4, kYellow, kBlue, "Press ENTER to force change, ESC to cancel"},
};
// Under the note: who would undo a change.
constexpr int kKeeperRow = 15;

// The checks in the order they are made; the first that fails is shown.
struct Check {
  const char* message;
  Field cursor_to;
};
constexpr Check kChecks[] = {
    {"Hour must be 0-23.", kHour},
    {"Minute must be 0-59.", kMinute},
    {"Second must be 0-59.", kSecond},
    {"Day must be 1-31.", kDay},
    {"Month must be 1-12.", kMonth},
    {"Year must be 1980-2099.", kYear},
    {"Day too high for month/year.", kDay},
};

// A field as a decimal number: leading blanks skipped, a blank field is 0.
int read_number(const char* text) {
  while (*text == ' ') ++text;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

// Index into kChecks of the first failing check, or -1 when all pass.
int first_failing_check(const int (&v)[kFieldCount]) {
  const bool fails[] = {
      v[kHour] > 23,
      v[kMinute] > 59,
      v[kSecond] > 59,
      v[kDay] < 1 || v[kDay] > 31,
      v[kMonth] < 1 || v[kMonth] > 12,
      v[kYear] < 1980 || v[kYear] > 2099,
      v[kDay] > days_in_month(v[kMonth], v[kYear]),
  };
  static_assert(std::size(fails) == std::size(kChecks));
  for (int i = 0; i < static_cast<int>(std::size(fails)); ++i)
    if (fails[i]) return i;
  return -1;
}


}  // namespace

int set_clock() {
  const platform::ClockSetting now = platform::clock_read_local();
  char buffers[kFieldCount][8];  // text, NUL and room to spare
  std::snprintf(buffers[kHour], sizeof buffers[kHour], "%02d", now.hour % 100);
  std::snprintf(buffers[kMinute], sizeof buffers[kMinute], "%02d", now.minute % 100);
  std::snprintf(buffers[kSecond], sizeof buffers[kSecond], "%02d", now.second % 100);
  std::snprintf(buffers[kMonth], sizeof buffers[kMonth], "%02d", now.month % 100);
  std::snprintf(buffers[kDay], sizeof buffers[kDay], "%02d", now.day % 100);
  std::snprintf(buffers[kYear], sizeof buffers[kYear], "%04d", now.year % 10000);

  FieldDescriptor table[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i)
    table[i] = {kFieldPlaces[i].last_index, kFieldPlaces[i].position, kFieldColour, kRuleDigits,
                buffers[i]};

  clear_page(kPage, kBrightWhite, kBlue);
  draw_title(kPage, "Set Clock");
  draw_texts(kPage, kTexts);
  const std::string keeper = platform::time_service().keeper();
  if (!keeper.empty()) {
    const std::string notice = "The clock is kept by " + keeper + ": a change will be undone.";
    put_text(kPage, kYellow, kBlue, kKeeperRow, 4, notice.c_str());
  }
  show_page(kPage);

  int start_field = kHour;
  for (;;) {
    int result = run_form(table, kFieldCount, start_field, kEscOnlyKeys.text(), kEnterEndsForm);
    if (result == kResultEsc) return 1;
    if (result != kResultEnter) continue;

    int values[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i) values[i] = read_number(buffers[i]);
    int failing = first_failing_check(values);
    if (failing >= 0) {
      show_message(kPage, kMessage, kChecks[failing].message);
      start_field = kChecks[failing].cursor_to;
      continue;
    }

    platform::ClockSetting wanted;
    wanted.year = values[kYear];
    wanted.month = values[kMonth];
    wanted.day = values[kDay];
    wanted.hour = values[kHour];
    wanted.minute = values[kMinute];
    wanted.second = values[kSecond];
    wanted.hundredths = now.hundredths;
    std::string reason;
    // A refusal is shown, never passed over as if the clock were set.
    if (!platform::clock_setter().set_local(wanted, reason)) {
      if (reason.empty()) reason = "Clock not set.";
      show_message(kPage, kMessage, reason.c_str());
    }
    return 1;
  }
}
