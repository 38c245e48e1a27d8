// The Master Clock in-process, through the fake terminal and a fixed clock:
// offsets at the far ends of what a GMT adjust can hold are summed in 64
// bits and saturated at the 32-bit limits, so the hour of daylight saving
// on top of the largest one never wraps round (the sanitizer build stops on any signed overflow here).
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "console/screen.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/scoped_use.h"
#include "screens/master_clock.h"
#include "store/database.h"
#include "support/fake_screen.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

// An overflow must fail the test, not only be reported.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

constexpr std::time_t kNow = 1748779200;  // 2025-06-01 12:00:00 GMT
std::time_t fixed_now() { return kNow; }

class MasterClockTest : public FakeScreenTest<> {
 protected:
  std::string text(int row, int column, int length) {
    std::string result;
    for (int i = 0; i < length; ++i) result.push_back(static_cast<char>(char_at(1, row, column + i)));
    return result;
  }
  const platform::ScopedUse<std::time_t()> clock_in_use{
      [](std::time_t (*now)()) { return platform::clock_use(now); }, fixed_now};
};

// The time the place shows: now plus its offset, as "HH:MM Day" (24 hours).
std::string shown_time(std::int64_t offset_seconds) {
  const std::time_t shown = static_cast<std::time_t>(kNow + offset_seconds);
  std::tm fields{};
  gmtime_r(&shown, &fields);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M %a", &fields);
  return text;
}

TEST_F(MasterClockTest, OffsetsAtTheLimitsAreSummedWithoutWrapping) {
  struct Case {
    const char* gmt;
    char dst_applies;
    std::int64_t offset_seconds;  // as shown: with the hour of daylight saving, saturated
  };
  const Case cases[] = {
      {"9999999", 'Y', 2147483647LL},  // the largest, in daylight saving all year
      {"9999999", 'N', 2147483647LL},
      {"-999999", 'Y', -2147483648LL + 3600},  // the lower limit, then its hour
      {"596523", 'Y', 2147483647LL},  // the first that passed 32 bits with its hour
      {"596522", 'Y', 596522LL * 3600 + 3600},
      {"5.5", 'Y', 5 * 3600 + 1800 + 3600},
  };
  for (const Case& c : cases) {
    fresh_session();
    e2e::TempDir dir;
    e2e::make_database(dir.path(), {{"Far", "", c.gmt, c.dst_applies, c.dst_applies == 'Y' ? "JAN01" : "",
                                     c.dst_applies == 'Y' ? "DEC31" : "", 'A'}});
    PlaceDatabase db = open_database(dir.path() + "/");
    ASSERT_TRUE(db.is_open());
    PlaceRecord record{};
    terminal.key(keys::kEsc);
    master_clock(db, record, 24);
    EXPECT_EQ(text(4, 4, 3), "Far") << c.gmt;
    EXPECT_EQ(text(4, 16, 9), shown_time(c.offset_seconds)) << c.gmt << " " << c.dst_applies;
  }
}

}  // namespace
