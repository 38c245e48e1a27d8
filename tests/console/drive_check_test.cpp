// The removable-medium check against a feigned medium: each case's answer,
// message and number of attempts.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>

#include "console/drive_check.h"
#include "platform/media.h"
#include "platform/scoped_use.h"

namespace {

struct DriveCase {
  const char* what;
  int mode;
  std::deque<int> read_answers;
  int read_error;
  std::deque<int> write_answers;
  int write_error;
  int result;
  const char* message;
  int reads, writes;
};

TEST(DriveCheck, MessagesForEachFeignedMedium) {
  const DriveCase cases[] = {
      {"ready and writable", 1, {}, 0, {}, 0, 1, "No error.", 1, 1},
      {"no medium, after the retries", 1, {}, ENOMEDIUM, {}, 0, 0, "No diskette in drive.", 4, 0},
      {"no file system", 1, {}, EMEDIUMTYPE, {}, 0, 0, "Unformatted diskette in drive.", 4, 0},
      {"not ready", 1, {}, ENXIO, {}, 0, 0, "Drive not ready.", 4, 0},
      {"unreadable", 1, {}, EIO, {}, 0, 0, "Other error (1: 0x05).", 4, 0},
      {"other error, two hex digits", 1, {}, 12, {}, 0, 0, "Other error (1: 0x0c).", 4, 0},
      {"read-only", 1, {}, 0, {}, EROFS, 0, "Diskette is write protected.", 1, 4},
      {"write fails otherwise", 1, {}, 0, {}, ENOSPC, 0, "Other error (2: 0x1c).", 1, 4},
      {"read-only passes mode 0", 0, {}, 0, {}, EROFS, 1, "No error.", 1, 0},
      {"a retry that succeeds", 1, {EIO, EIO, EIO}, 0, {EIO}, 0, 1, "No error.", 4, 2},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeMedia medium;
    medium.read_answers = c.read_answers;
    medium.read_error = c.read_error;
    medium.write_answers = c.write_answers;
    medium.write_error = c.write_error;
    const platform::ScopedUse medium_in_use(platform::media_use, &medium);
    char message[kDriveMessageSize];
    EXPECT_EQ(check_drive("/media/stick/", c.mode, message), c.result);
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(medium.reads, c.reads);
    EXPECT_EQ(medium.writes, c.writes);
  }
}

// The real probe on the machine's own disks: a folder on a fixed disk, or
// on no block device at all, is not removable, and can be read.
TEST(DriveCheck, SysfsProbeFindsNoRemovableMediumUnderProc) {
  EXPECT_FALSE(platform::media().removable("/proc/"));
  EXPECT_FALSE(platform::media().removable("/no/such/folder/"));
  EXPECT_EQ(platform::media().read_status("/proc/"), 0);
}

}  // namespace
