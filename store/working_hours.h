// The working hours of a database: the start and end of the working day,
// one setting for every place, kept in a small text file beside HL.DAT. A
// database without the file works 09:00 to 17:00. Times are minutes after
// local midnight; nothing here knows places or zones.
#pragma once

#include <string>
#include <string_view>

// The file holds one line, the start and the end as "HH:MM-HH:MM" and a
// line end ("09:00-17:00\n"); the end may be "24:00".
constexpr const char* kWorkingHoursFileName = "HLHOURS.CFG";

constexpr int kMinutesPerDay = 24 * 60;

struct WorkingHours {
  int start_minute = 9 * 60;  // 0 .. 1439
  int end_minute = 17 * 60;   // after the start, at most 1440

  bool operator==(const WorkingHours&) const = default;
};

// Whether start and end make working hours: 0 <= start < end <= 1440.
bool working_hours_valid(int start_minute, int end_minute);

// "09:00-17:00".
std::string working_hours_text(const WorkingHours& hours);

// One time of it, minutes after midnight: "09:00", "24:00".
std::string time_of_day_text(int minute);

// Reads the text of the file ("09:00-17:00", a line end allowed); false
// when it is anything else.
bool working_hours_parse(std::string_view text, WorkingHours& hours);

// Reads the setting of the database in directory; without the file,
// the default. A file that cannot be read or holds anything else gives
// the default too, and false with error saying which file and why.
bool working_hours_load(const std::string& directory, WorkingHours& hours, std::string& error);

// Replaces the file with hours (atomically); false with error when it
// cannot be written, the old file left as it was.
bool working_hours_save(const std::string& directory, const WorkingHours& hours, std::string& error);
