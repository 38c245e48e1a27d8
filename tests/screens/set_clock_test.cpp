// The Set Clock screen in process: a fake terminal with queued keys, a fake
// clock for the fields it starts with and a recorder in place of the
// machine's clock setter, so that no test changes the machine's clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/scoped_use.h"
#include "platform/terminal.h"
#include "platform/time_service.h"
#include "screens/set_clock.h"
#include "support/fake_screen.h"

namespace {

// 2026-07-01 12:34:56 GMT, read in the zone UTC.
constexpr std::time_t kNow = 1782909296;

class RecordingSetter : public platform::ClockSetter {
 public:
  bool set_local(const platform::ClockSetting& setting, std::string& reason) override {
    calls.push_back(setting);
    if (refusal.empty()) return true;
    reason = refusal;
    return false;
  }
  std::vector<platform::ClockSetting> calls;
  std::string refusal;  // empty: every setting is taken
};

// A time service as the test says, in place of the machine's.
class FakeTimeService : public platform::TimeServiceProbe {
 public:
  std::string keeper() override { return name; }
  std::string name;  // empty: none keeps the clock
};

struct FieldAt {
  int row, column, width;
};
// hour, minute, second, month, day, year
constexpr FieldAt kFields[6] = {{5, 23, 2}, {5, 36, 2}, {5, 49, 2},
                                {7, 23, 2}, {7, 36, 2}, {7, 49, 4}};
enum { kHour, kMinute, kSecond, kMonth, kDay, kYear };

class SetClockTest : public FakeScreenTest<> {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // Runs the screen over the queued keys: true when it returned to the
  // menu, false when it was still waiting for a key.
  bool run() {
    try {
      return set_clock() == 1;
    } catch (const platform::FakeTerminal::InputExhausted&) {
      return false;
    }
  }

  // Types the six fields in their order, each filled to its width; the
  // last character of a field moves on to the next one.
  void type_fields(const std::string& digits) { terminal.type(digits); }

  static std::string text(int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i)
      result.push_back(static_cast<char>(char_at(1, row, column + i)));
    return result;
  }
  static std::string field(int index) {
    return text(kFields[index].row, kFields[index].column, kFields[index].width);
  }
  static std::string row(int r) { return text(r, 1, 80); }

  RecordingSetter setter;
  const platform::ScopedUse<platform::ClockSetter> setter_in_use{platform::clock_setter_use,
                                                                 &setter};
  const platform::ScopedUse<std::time_t()> fake_clock{platform::clock_use, [] { return kNow; }};
  FakeTimeService service;
  const platform::ScopedUse<platform::TimeServiceProbe> service_in_use{platform::time_service_use,
                                                                       &service};
};

TEST_F(SetClockTest, ShowsTheScreenWithTheCurrentDateAndTime) {
  EXPECT_FALSE(run());
  EXPECT_EQ(shown_page(), 1);
  EXPECT_NE(row(1).find("\xB4 Set Clock \xC3"), std::string::npos) << row(1);
  EXPECT_EQ(text(3, 4, 32), "Enter the current time and date.");
  // The labels with the fields in their gaps.
  EXPECT_EQ(text(5, 4, 47), "Time: Hour (0-23): 12   Minute: 34   Second: 56");
  EXPECT_EQ(text(7, 4, 49), "Date: Month......: 07   Day...: 01   Year..: 2026");
  EXPECT_EQ(text(11, 4, 42), "Press ENTER to force change, ESC to cancel");
  EXPECT_EQ(attribute_at(1, 11, 4), 1 * 16 + 14);
  EXPECT_EQ(text(13, 4, 68),
            "Note that changing time/date here will change your system time/date.");
  const char* initial[6] = {"12", "34", "56", "07", "01", "2026"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(field(i), initial[i]) << i;
    EXPECT_EQ(attribute_at(1, kFields[i].row, kFields[i].column), 0 * 16 + 7) << i;
  }
  // The cursor waits in the hour field.
  int r = 0, c = 0;
  cursor_position(r, c);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 23);
}

TEST_F(SetClockTest, EachCheckNamesItsFaultAndItsField) {
  struct Case {
    const char* typed;  // hour minute second month day year
    const char* message;
    int field;
  };
  const Case cases[] = {
      {"24000001012000", "Hour must be 0-23.", kHour},
      {"23600001012000", "Minute must be 0-59.", kMinute},
      {"23596001012000", "Second must be 0-59.", kSecond},
      {"00000013002000", "Day must be 1-31.", kDay},  // the day before the month
      {"00000001322000", "Day must be 1-31.", kDay},
      {"00000013312000", "Month must be 1-12.", kMonth},
      {"00000000152000", "Month must be 1-12.", kMonth},
      {"00000001011979", "Year must be 1980-2099.", kYear},
      {"00000001012100", "Year must be 1980-2099.", kYear},
      {"00000004312026", "Day too high for month/year.", kDay},
      {"00000002291993", "Day too high for month/year.", kDay},
      {"00000002292100", "Year must be 1980-2099.", kYear},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string expected = std::string(c.message) + "  Press Any Key.";
    // Up to the message and its wait for a key.
    fresh_session();
    terminal.beeps = 0;
    type_fields(c.typed);
    terminal.key(keys::kEnter);
    ASSERT_FALSE(run());
    const int column = 40 - static_cast<int>(expected.size()) / 2;
    EXPECT_EQ(text(24, column, static_cast<int>(expected.size())), expected) << row(24);
    EXPECT_EQ(attribute_at(1, 24, column), 0 * 16 + 4);
    EXPECT_EQ(terminal.beeps, 1);

    // A key ends the message; the form runs again from the named field,
    // every text as typed.
    fresh_session();
    type_fields(c.typed);
    terminal.key(keys::kEnter);
    terminal.type(" ");
    ASSERT_FALSE(run());
    EXPECT_EQ(text(24, column, static_cast<int>(expected.size())),
              std::string(expected.size(), ' '));
    EXPECT_EQ(attribute_at(1, 24, column), 1 * 16 + 0);
    int r = 0, col = 0;
    cursor_position(r, col);
    EXPECT_EQ(r, kFields[c.field].row);
    EXPECT_EQ(col, kFields[c.field].column);
    std::string typed = c.typed;
    EXPECT_EQ(field(kDay), typed.substr(8, 2));
    EXPECT_EQ(field(kYear), typed.substr(10, 4));
  }
  EXPECT_TRUE(setter.calls.empty());
}

TEST_F(SetClockTest, BlankFieldsReadAsNought) {
  // Delete empties each field; Tab goes on to the next.
  for (const FieldAt& f : kFields) {
    for (int i = 0; i < f.width; ++i) terminal.key(keys::kDelete, true);
    terminal.key(keys::kTab);
  }
  terminal.key(keys::kEnter);
  ASSERT_FALSE(run());
  EXPECT_NE(row(24).find("Day must be 1-31.  Press Any Key."), std::string::npos) << row(24);
  EXPECT_EQ(field(kHour), "  ");
}

TEST_F(SetClockTest, EscChangesNothing) {
  type_fields("2359");
  terminal.key(keys::kEsc);
  EXPECT_TRUE(run());
  EXPECT_TRUE(setter.calls.empty());
  EXPECT_EQ(terminal.beeps, 0);
  // Esc after a refused entry leaves it too.
  fresh_session();
  type_fields("24");
  terminal.key(keys::kEnter);
  terminal.type(" ");
  terminal.key(keys::kEsc);
  EXPECT_TRUE(run());
  EXPECT_TRUE(setter.calls.empty());
}

TEST_F(SetClockTest, ConfirmedFieldsReachTheClockSetter) {
  struct Case {
    const char* typed;
    platform::ClockSetting wanted;
  };
  const Case cases[] = {
      {"23595902292000", {2000, 2, 29, 23, 59, 59}},
      {"00000002291992", {1992, 2, 29, 0, 0, 0}},
      {"07050912311980", {1980, 12, 31, 7, 5, 9}},
      {"12000001312099", {2099, 1, 31, 12, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fresh_session();
    setter.calls.clear();
    type_fields(c.typed);
    terminal.key(keys::kEnter);
    ASSERT_TRUE(run());
    ASSERT_EQ(setter.calls.size(), 1u);
    const platform::ClockSetting& got = setter.calls[0];
    EXPECT_EQ(got.year, c.wanted.year);
    EXPECT_EQ(got.month, c.wanted.month);
    EXPECT_EQ(got.day, c.wanted.day);
    EXPECT_EQ(got.hour, c.wanted.hour);
    EXPECT_EQ(got.minute, c.wanted.minute);
    EXPECT_EQ(got.second, c.wanted.second);
    EXPECT_GE(got.hundredths, 0);
    EXPECT_LE(got.hundredths, 99);
    // A change that is taken shows nothing.
    EXPECT_EQ(terminal.beeps, 0);
    EXPECT_EQ(text(24, 3, 76), std::string(76, ' '));
  }
  // Enter straight away sets the time the screen opened with.
  fresh_session();
  setter.calls.clear();
  terminal.key(keys::kEnter);
  ASSERT_TRUE(run());
  ASSERT_EQ(setter.calls.size(), 1u);
  EXPECT_EQ(setter.calls[0].hour, 12);
  EXPECT_EQ(setter.calls[0].minute, 34);
  EXPECT_EQ(setter.calls[0].second, 56);
  EXPECT_EQ(setter.calls[0].day, 1);
}

// Before any change the screen says who would undo it, under the note.
TEST_F(SetClockTest, SaysWhenATimeServiceKeepsTheClock) {
  for (const char* keeper : {"chrony", "systemd-timesyncd", ""}) {
    SCOPED_TRACE(keeper);
    fresh_session();
    service.name = keeper;
    EXPECT_FALSE(run());
    const std::string notice =
        *keeper ? std::string("The clock is kept by ") + keeper + ": a change will be undone." : "";
    EXPECT_EQ(text(15, 4, 74), notice + std::string(74 - notice.size(), ' '));
    if (*keeper) {
      EXPECT_EQ(attribute_at(1, 15, 4), 1 * 16 + 14);
    }
    EXPECT_EQ(text(13, 4, 19), "Note that changing ");
  }
}

TEST_F(SetClockTest, RefusalIsShownWithItsReason) {
  setter.refusal = platform::clock_refusal(EPERM);
  const std::string expected = setter.refusal + "  Press Any Key.";
  type_fields("10000001152026");
  terminal.key(keys::kEnter);
  ASSERT_FALSE(run());
  ASSERT_EQ(setter.calls.size(), 1u);
  const int column = 40 - static_cast<int>(expected.size()) / 2;
  EXPECT_EQ(text(24, column, static_cast<int>(expected.size())), expected) << row(24);
  EXPECT_EQ(attribute_at(1, 24, column), 0 * 16 + 4);
  EXPECT_EQ(terminal.beeps, 1);

  // After a key the screen goes back to the menu.
  fresh_session();
  setter.calls.clear();
  type_fields("10000001152026");
  terminal.key(keys::kEnter);
  terminal.type("x");
  EXPECT_TRUE(run());
  EXPECT_EQ(setter.calls.size(), 1u);
  EXPECT_EQ(text(24, column, static_cast<int>(expected.size())),
            std::string(expected.size(), ' '));
}

}  // namespace
