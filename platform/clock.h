// The wall clock and the setter of the machine's date and time.
//
// clock_now() is the calendar time in seconds since 1970-01-01 00:00:00 GMT,
// read from the real-time clock (CLOCK_REALTIME), as is the wait until the
// next second, so that a program woken at a change of second sees the new one.
// Tests put a fake in its place with clock_use() (for a scope: ScopedUse in
// scoped_use.h); nullptr brings back the system clock. Setting the clock
// goes through a ClockSetter so that no test ever changes the machine's
// clock: tests install a recorder.
#pragma once

#include <ctime>
#include <string>

namespace platform {

using NowFunction = std::time_t (*)();

std::time_t clock_now();
// Gives back the fake in use before (nullptr: the system clock).
NowFunction clock_use(NowFunction now);

// Milliseconds from now until the clock's second next changes (1 to 1000).
int clock_ms_to_next_second();

// A local date and time as the Set Clock screen reads and sets it.
struct ClockSetting {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Reads the local date and time now, hundredths included.
ClockSetting clock_read_local();

class ClockSetter {
 public:
  virtual ~ClockSetter() = default;
  // Sets the machine's local date and time. Returns true on success; on
  // failure fills reason with a short text for the user.
  virtual bool set_local(const ClockSetting& setting, std::string& reason) = 0;
};

// The reason a refusal of the system's clock gives for the error number of
// clock_settime: for EPERM the right that is missing (CAP_SYS_TIME).
std::string clock_refusal(int error);

ClockSetter& clock_setter();
// Installs a setter in place of the system one (tests); nullptr restores it.
// Gives back the replacement in use before.
ClockSetter* clock_setter_use(ClockSetter* setter);

}  // namespace platform
