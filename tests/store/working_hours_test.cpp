// The working-hours file: absent (the default), saved and read back, its
// bytes, a table of files that hold anything else (each the default and a
// message naming the file), and a file that cannot be written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/working_hours.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(WorkingHoursFile, WithoutTheFileNineToFive) {
  ScratchDirectory dir;
  WorkingHours hours{1, 2};
  std::string error;
  EXPECT_TRUE(working_hours_load(dir.path(), hours, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(hours, (WorkingHours{9 * 60, 17 * 60}));
}

TEST(WorkingHoursFile, SavedAndReadBack) {
  ScratchDirectory dir;
  // The file takes the permissions of HL.DAT.
  write_file(dir.file("HL.DAT"), {});
  chmod(dir.file("HL.DAT").c_str(), 0640);
  for (const WorkingHours& saved : {WorkingHours{7 * 60 + 30, 19 * 60}, WorkingHours{0, 24 * 60},
                                    WorkingHours{22 * 60, 23 * 60 + 59}}) {
    std::string error;
    ASSERT_TRUE(working_hours_save(dir.path(), saved, error)) << error;
    WorkingHours read;
    EXPECT_TRUE(working_hours_load(dir.path(), read, error)) << error;
    EXPECT_EQ(read, saved);
  }
  EXPECT_EQ(read_file(dir.file(kWorkingHoursFileName)), bytes_of("22:00-23:59\n"));
  struct stat status;
  ASSERT_EQ(stat(dir.file(kWorkingHoursFileName).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // Found whatever the case of its name.
  ASSERT_EQ(rename(dir.file(kWorkingHoursFileName).c_str(), dir.file("hlhours.cfg").c_str()), 0);
  WorkingHours read;
  std::string error;
  EXPECT_TRUE(working_hours_load(dir.path(), read, error));
  EXPECT_EQ(read, (WorkingHours{22 * 60, 23 * 60 + 59}));
}

TEST(WorkingHoursFile, AnythingElseGivesTheDefaultAndSaysWhy) {
  const std::string texts[] = {
      "",         "9:00-17:00\n", "09:00-17:00\n\n", "09:00 17:00\n", "17:00-09:00\n",
      "09:00-09:00\n", "09:60-17:00\n", "25:00-26:00\n", "24:00-24:00\n", "09:00-24:01\n",
      "O9:00-17:00\n", std::string("09:00-17:00\0", 12),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ScratchDirectory dir;
    write_file(dir.file(kWorkingHoursFileName), bytes_of(text));
    WorkingHours hours{1, 2};
    std::string error;
    EXPECT_FALSE(working_hours_load(dir.path(), hours, error));
    EXPECT_EQ(hours, WorkingHours{});
    EXPECT_EQ(error, "The working hours file " + dir.file(kWorkingHoursFileName) +
                         " does not hold working hours such as 09:00-17:00.");
  }
  // A directory in the file's place cannot be read.
  ScratchDirectory dir;
  ASSERT_EQ(mkdir(dir.file(kWorkingHoursFileName).c_str(), 0755), 0);
  WorkingHours hours;
  std::string error;
  EXPECT_FALSE(working_hours_load(dir.path(), hours, error));
  EXPECT_EQ(hours, WorkingHours{});
  EXPECT_NE(error.find(kWorkingHoursFileName), std::string::npos) << error;
  // Nor can it be replaced: the save fails and says so.
  EXPECT_FALSE(working_hours_save(dir.path(), WorkingHours{}, error));
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
}

}  // namespace
}  // namespace store_test
