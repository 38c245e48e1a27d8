#include "platform/clock.h"

#include <cerrno>
#include <cstring>
#include <sys/time.h>

namespace platform {
namespace {

NowFunction g_now = nullptr;

// The system's real-time clock to the nanosecond. Not time(): on Linux that
// reads the kernel's coarse clock, which still gives the old second for a
// moment after the second has changed, so a program woken at the change
// would draw the second before.
timespec realtime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

class SystemClockSetter : public ClockSetter {
 public:
  bool set_local(const ClockSetting& s, std::string& reason) override {
    std::tm fields{};
    fields.tm_year = s.year - 1900;
    fields.tm_mon = s.month - 1;
    fields.tm_mday = s.day;
    fields.tm_hour = s.hour;
    fields.tm_min = s.minute;
    fields.tm_sec = s.second;
    fields.tm_isdst = -1;
    std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) {
      reason = "That date and time cannot be set.";
      return false;
    }
    timespec value{seconds, static_cast<long>(s.hundredths) * 10'000'000L};
    if (clock_settime(CLOCK_REALTIME, &value) != 0) {
      reason = clock_refusal(errno);
      return false;
    }
    return true;
  }
};

SystemClockSetter g_system_setter;
ClockSetter* g_setter = nullptr;

}  // namespace

std::time_t clock_now() { return g_now ? g_now() : realtime().tv_sec; }

NowFunction clock_use(NowFunction now) {
  const NowFunction previous = g_now;
  g_now = now;
  return previous;
}

int clock_ms_to_next_second() {
  // Rounded up, so that the wait ends at or after the change, never before.
  const timespec now = realtime();
  int ms = 1000 - static_cast<int>(now.tv_nsec / 1'000'000);
  return ms < 1 ? 1 : ms;
}

ClockSetting clock_read_local() {
  const timespec now = realtime();
  std::time_t seconds = g_now ? g_now() : now.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  ClockSetting s;
  s.year = local.tm_year + 1900;
  s.month = local.tm_mon + 1;
  s.day = local.tm_mday;
  s.hour = local.tm_hour;
  s.minute = local.tm_min;
  s.second = local.tm_sec;
  s.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return s;
}

std::string clock_refusal(int error) {
  if (error == EPERM) return "Clock not set: setting it needs the CAP_SYS_TIME right.";
  return std::string("Clock not set: ") + std::strerror(error) + ".";
}

ClockSetter& clock_setter() { return g_setter ? *g_setter : g_system_setter; }

ClockSetter* clock_setter_use(ClockSetter* setter) {
  ClockSetter* const previous = g_setter;
  g_setter = setter;
  return previous;
}

}  // namespace platform
