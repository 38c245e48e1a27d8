// The report lines, their wording in each program, the clean-up hooks, and
// the faults of each file routine.
#include <gtest/gtest.h>
#include <fcntl.h>

#include "index/file_access.h"
#include "tests/store/store_fixture.h"

namespace store_test {
namespace {

// Each hook prints a marker with no newline, so a pattern that starts with the marker shows that
// the hook ran and that it ran before the report's own text.
void announce_fatal() { std::printf("[closing files]"); }
void announce_fault() { std::printf("[restoring terminal]"); }

class FileAccess : public ::testing::Test {
 protected:
  // report_configure is a free function with no fixture object, so each test starts again from the
  // horalis wording and no hooks.
  void SetUp() override { report_configure(ReportWording::horalis, nullptr, nullptr); }
  ScratchDirectory dir_;
};

TEST_F(FileAccess, FatalReportRunsTheCleanUpFirst) {
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horalis, announce_fatal, announce_fault);
        report_fatal("Read error", 211, -5);
      },
      "^\\[closing files\\]Read error, section 211, error number -5\n$");
}

TEST_F(FileAccess, FaultLineInEachWording) {
  // errno is set by hand because the horalis line prints its current value, here 28, after the
  // fault name; the third hook's marker comes before the line's leading newline.
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horalis, announce_fatal, announce_fault);
        errno = 28;
        report_file_fault(kFaultWrite, 5126);
      },
      "^\\[restoring terminal\\]\n  ERROR WHILE WRITING FILE, errno 28 - Record Number 5126\n$");
  // No hooks are set here, and in the horafix wording the line carries no errno part.
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horafix, nullptr, nullptr);
        report_file_fault(kFaultOpenClose, 0);
      },
      "^\n  ERROR - CANNOT OPEN/CLOSE FILE - Record Number 0\n$");
}

TEST_F(FileAccess, OpeningAMissingFileIsFaultZero) {
  const std::string missing = dir_.file("NONE.IDX");
  // A missing file is ENOENT, errno 2. The report is at record number 0 and adds a File: line with
  // the path.
  EXPECT_REPORT(file_open(missing.c_str()),
                "^\n  ERROR - CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0\n  File: " + missing + "\n$");
  const std::string in_missing_dir = dir_.file("no/such/HL.IDX");
  EXPECT_REPORT(file_create(in_missing_dir.c_str()), "CANNOT OPEN/CLOSE FILE, errno 2 - Record Number 0");
}

TEST_F(FileAccess, ShortReadAndUnreachablePositions) {
  const std::string path = dir_.file("SHORT.IDX");
  // 1029 bytes, one short of the 1030 read below, so the read comes up short at position 0.
  write_file(path, std::vector<uint8_t>(1029, 0));
  const int fd = file_open(path.c_str());
  uint8_t buffer[1030];
  EXPECT_REPORT(file_read_at(fd, 0, buffer, 1030), "ERROR WHILE READING FILE, errno [0-9]+ - Record Number 0\n");
  // A position the file offset cannot take is a seek fault in horalis and a
  // read or write fault in horafix.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // A pipe cannot seek: lseek fails with ESPIPE, errno 29 on Linux.
  EXPECT_REPORT(file_read_at(pipe_fds[0], 2054, buffer, 1024),
                "ERROR WHILE SEEKING, errno 29 - Record Number 2054\n");
  // A negative offset makes lseek fail with EINVAL, errno 22.
  EXPECT_REPORT(file_write_at(fd, -1, buffer, 1024), "ERROR WHILE SEEKING, errno 22 - Record Number -1\n");
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horafix, nullptr, nullptr);
        file_read_at(pipe_fds[0], 2054, buffer, 1024);
      },
      "^\n  ERROR WHILE READING FILE - Record Number 2054\n$");
  EXPECT_REPORT(
      {
        report_configure(ReportWording::horafix, nullptr, nullptr);
        file_write_at(pipe_fds[0], 1030, buffer, 1024);
      },
      "^\n  ERROR WHILE WRITING FILE - Record Number 1030\n$");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  file_close(fd);
}

TEST_F(FileAccess, FailedCloseIsAWriteFault) {
  // Descriptor 1000 is taken to be unopened, so close fails with EBADF, errno 9, reported as a
  // write fault at 0.
  EXPECT_REPORT(file_close(1000), "^\n  ERROR WHILE WRITING FILE, errno 9 - Record Number 0\n$");
}

TEST_F(FileAccess, CreateTruncatesAndWritesLandWhereAsked) {
  const std::string path = dir_.file("NEW.IDX");
  write_file(path, std::vector<uint8_t>(5000, 7));
  const int fd = file_create(path.c_str());
  const uint8_t data[3] = {1, 2, 3};
  file_write_at(fd, 10, data, 3);
  uint8_t back[3] = {};
  file_read_at(fd, 10, back, 3);
  file_close(fd);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(data, data + 3));
  // 13 is the 10 skipped bytes plus the 3 written, so the old 5000 bytes were cut away.
  EXPECT_EQ(read_file(path).size(), 13u);
}

}  // namespace
}  // namespace store_test
