/*
 * Wraps a cctz time zone loaded by name and answers offsets, local times, a year's lowest offset
 * and the offset changes between two instants. load checks the name with zone_name_valid before
 * cctz reads it, and a TimeZone exists only after a successful load. at relies on
 * lowest_offset_of_year for its daylight flag. course and lowest_offset_of_year walk cctz
 * transitions the same way, each step moving to the instant a change takes effect.
 */
#include "time/zone_time.h"

#include <algorithm>

namespace {

using Instant = cctz::time_point<cctz::seconds>;

constexpr std::size_t kZoneNameMax = 80;

Instant instant_of(std::time_t t) { return Instant(cctz::seconds(t)); }

// The first instant whose local time is at or after civil: the moment of a
// change when civil falls in the hour a change skips.
Instant first_instant_at(const cctz::time_zone& zone, const cctz::civil_second& civil) {
  const cctz::time_zone::civil_lookup found = zone.lookup(civil);
  // For a local time that a change skips, trans is the instant of the change; otherwise pre is
  // used, which is the earlier instant when a local time occurs twice.
  return found.kind == cctz::time_zone::civil_lookup::SKIPPED ? found.trans : found.pre;
}

bool part_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '+' || c == '-' || c == '.';
}

}  // namespace

bool zone_name_valid(const std::string& text) {
  if (text.empty() || text.size() > kZoneNameMax) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    const std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Empty parts rule out leading, trailing and doubled slashes, and "." and ".." rule out path
    // steps outside the zone directory.
    if (part.empty() || part == "." || part == "..") return false;
    if (!std::all_of(part.begin(), part.end(), part_character)) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::optional<TimeZone> TimeZone::load(const std::string& name) {
  if (!zone_name_valid(name)) return std::nullopt;
  cctz::time_zone zone;
  if (!cctz::load_time_zone(name, &zone)) return std::nullopt;
  return TimeZone(name, zone);
}

int32_t TimeZone::offset_at(std::time_t instant) const {
  return static_cast<int32_t>(zone_.lookup(instant_of(instant)).offset);
}

int32_t TimeZone::lowest_offset_of_year(int year) const {
  // The range runs from local midnight to local midnight, so the year is the zone's own.
  const Instant start = first_instant_at(zone_, cctz::civil_second(year, 1, 1, 0, 0, 0));
  const Instant end = first_instant_at(zone_, cctz::civil_second(year + 1, 1, 1, 0, 0, 0));
  int lowest = zone_.lookup(start).offset;
  Instant at = start;
  cctz::time_zone::civil_transition change;
  while (zone_.next_transition(at, &change)) {
    // Stops when a step does not move forward, so the walk cannot loop, and stops at or past end,
    // the year's close. A zone at +3600 in winter and +7200 in summer gives 3600.
    const Instant next = zone_.lookup(change.to).trans;
    if (next >= end || next <= at) break;
    lowest = std::min(lowest, zone_.lookup(next).offset);
    at = next;
  }
  return static_cast<int32_t>(lowest);
}

ZoneMoment TimeZone::at(std::time_t instant) const {
  const cctz::time_zone::absolute_lookup found = zone_.lookup(instant_of(instant));
  const cctz::civil_second& local = found.cs;
  ZoneMoment moment;
  moment.year = static_cast<int>(local.year());
  moment.month = local.month();
  moment.day = local.day();
  moment.hour = local.hour();
  moment.minute = local.minute();
  moment.second = local.second();
  // cctz counts Monday as the first weekday.
  moment.weekday = (static_cast<int>(cctz::get_weekday(cctz::civil_day(local))) + 1) % 7;
  moment.offset_seconds = static_cast<int32_t>(found.offset);
  // Any offset ahead of the year's lowest offset counts as daylight.
  moment.daylight = moment.offset_seconds > lowest_offset_of_year(moment.year);
  return moment;
}

TimeZone::Course TimeZone::course(std::time_t from, std::time_t to) const {
  Course course;
  course.offset_at_start = offset_at(from);
  Instant at = instant_of(from);
  const Instant end = instant_of(to);
  cctz::time_zone::civil_transition change;
  while (zone_.next_transition(at, &change)) {
    const Instant next = zone_.lookup(change.to).trans;
    // A change exactly at `to` is still included.
    if (next > end || next <= at) break;
    const auto offset = static_cast<int32_t>(zone_.lookup(next).offset);
    // A change of name or daylight flag alone changes no clock.
    if (offset != (course.changes.empty() ? course.offset_at_start : course.changes.back().second))
      course.changes.emplace_back(static_cast<std::time_t>(next.time_since_epoch().count()), offset);
    at = next;
  }
  return course;
}

std::string TimeZone::posix_rule() const {
  // cctz names the rule only in its description: "... spec='EST5EDT,...'".
  // A POSIX TZ text holds no quote, so the rule ends at the next one.
  static constexpr char kMark[] = "spec='";
  const std::string description = zone_.description();
  const std::size_t begin = description.find(kMark);
  if (begin == std::string::npos) return "";
  // sizeof counts the terminating NUL, so subtracting 1 puts first 6 characters past the start of
  // the mark.
  const std::size_t first = begin + sizeof kMark - 1;
  const std::size_t end = description.find('\'', first);
  if (end == std::string::npos) return "";
  return description.substr(first, end - first);
}
