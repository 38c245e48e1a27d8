/*
 * Converts working hours between minutes after midnight and "HH:MM-HH:MM" text, and keeps them in
 * a side file. Parsing checks the text's shape, turns each half into minutes with minutes_of and
 * then tests the pair with working_hours_valid. Loading puts the default in hours before reading,
 * so every failure leaves the default. Saving writes the text and a line end through
 * side_file_replace with syncing.
 */
#include "store/working_hours.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "store/database_path.h"
#include "store/side_file.h"

namespace {

constexpr SideFile kFile{kWorkingHoursFileName, "the working hours file"};

constexpr std::size_t kTimeLength = 5;                    // "HH:MM"
constexpr std::size_t kTextLength = 2 * kTimeLength + 1;  // "HH:MM-HH:MM"

// "HH:MM" with HH 00-24 and MM 00-59: minutes after midnight, or -1.
int minutes_of(std::string_view text) {
  // Called only after the size test, so every index is inside text.
  auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text.size() != kTimeLength || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) ||
      !digit(4))
    return -1;
  const int hour = (text[0] - '0') * 10 + (text[1] - '0');
  const int minute = (text[3] - '0') * 10 + (text[4] - '0');
  // "24:59" passes here as 1499; working_hours_valid then refuses it, because the end may be at
  // most 1440.
  if (hour > 24 || minute > 59) return -1;
  return hour * 60 + minute;
}

}  // namespace

bool working_hours_valid(int start_minute, int end_minute) {
  return start_minute >= 0 && start_minute < end_minute && end_minute <= kMinutesPerDay;
}

std::string time_of_day_text(int minute) {
  // Out-of-range minutes are printed as the nearest end of the day: -5 gives "00:00", 2000 gives
  // "24:00", 545 gives "09:05".
  const int clamped = minute < 0 ? 0 : minute > kMinutesPerDay ? kMinutesPerDay : minute;
  char text[16];  // room for any int, so the compiler sees nothing cut
  std::snprintf(text, sizeof text, "%02d:%02d", clamped / 60, clamped % 60);
  return text;
}

std::string working_hours_text(const WorkingHours& hours) {
  return time_of_day_text(hours.start_minute) + "-" + time_of_day_text(hours.end_minute);
}

bool working_hours_parse(std::string_view text, WorkingHours& hours) {
  // Only one trailing "\n" is dropped: "09:00-17:00\r\n" leaves a '\r', is 12 characters long and
  // fails.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.size() != kTextLength || text[kTimeLength] != '-') return false;
  const int start = minutes_of(text.substr(0, kTimeLength));
  const int end = minutes_of(text.substr(kTimeLength + 1));
  // Start "24:00" fails here too, since start 1440 is never below an end of at most 1440.
  if (!working_hours_valid(start, end)) return false;
  // hours changes only after the whole text is checked.
  hours = {start, end};
  return true;
}

bool working_hours_load(const std::string& directory, WorkingHours& hours, std::string& error) {
  // Reset first, so an absent, unreadable or unparsable file each leave the default.
  hours = WorkingHours{};
  std::vector<uint8_t> bytes;
  switch (side_file_read(directory, kFile, bytes, error)) {
    case SideFileRead::absent:
      // A missing file is no fault; error is left untouched.
      return true;
    case SideFileRead::failed:
      return false;
    case SideFileRead::read:
      break;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (working_hours_parse(text, hours)) return true;
  error = "The working hours file " +
          database_path(directory_text(directory), kWorkingHoursFileName) +
          " does not hold working hours such as 09:00-17:00.";
  return false;
}

bool working_hours_save(const std::string& directory, const WorkingHours& hours, std::string& error) {
  const std::string text = working_hours_text(hours) + "\n";
  // Only replaced counts as success: not_synced gives false even though the new file is already in
  // place.
  return side_file_replace(directory, kFile, std::vector<uint8_t>(text.begin(), text.end()),
                           error) == SideFileWrite::replaced;
}
