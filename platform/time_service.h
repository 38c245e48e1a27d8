// Whether a time service keeps the machine's clock, so that a clock set by
// hand would soon be set back: systemd-timesyncd, chrony or ntpd running,
// or timedatectl saying that NTP is active. The system probe reads /proc
// and, where systemd runs, asks timedatectl (for at most a second). Tests
// put a fake in its place with time_service_use() (ScopedUse in
// scoped_use.h), so that no test depends on the machine's services.
#pragma once

#include <string>

namespace platform {

class TimeServiceProbe {
 public:
  virtual ~TimeServiceProbe() = default;
  // The name of the service that keeps the clock ("chrony"), or empty.
  virtual std::string keeper() = 0;
};

TimeServiceProbe& time_service();
// Installs a probe in place of the system one; nullptr restores it. Gives
// back the replacement in use before.
TimeServiceProbe* time_service_use(TimeServiceProbe* probe);

// The first time service among the processes of a /proc at proc_root, in
// the order systemd-timesyncd, chrony, ntpd; empty for none.
std::string time_service_running(const std::string& proc_root);

}  // namespace platform
