// The system's time zone database as tests meet it: its zone1970.tab, and
// TZ set for the life of an object, so that a test can ask the C library
// about one zone at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "time/zone_table.h"

namespace time_test {

// The rows of the system's zone1970.tab.
inline std::vector<ZoneTableEntry> system_zones() {
  std::string error;
  std::vector<ZoneTableEntry> zones = read_zone_table("/usr/share/zoneinfo/zone1970.tab", error);
  EXPECT_EQ(error, "");
  return zones;
}

class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace time_test
