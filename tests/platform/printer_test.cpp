// The system printer in-process, printing to files and to commands of the
// test's own: what each destination answers before a listing, what a
// listing ends with (a command that fails, goes early or never ends, a file
// that cannot take it all), and how a cancelled command is ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "platform/scoped_use.h"
#include "support/pty_harness.h"

namespace {

using platform::PrinterStatus;

// HORALIS_PRINTER and HORALIS_PRINTER_RAW for one test, both unset after.
class PrinterEnvironment {
 public:
  explicit PrinterEnvironment(const std::string& destination, const char* raw = nullptr) {
    setenv("HORALIS_PRINTER", destination.c_str(), 1);
    if (raw)
      setenv("HORALIS_PRINTER_RAW", raw, 1);
    else
      unsetenv("HORALIS_PRINTER_RAW");
  }
  ~PrinterEnvironment() {
    unsetenv("HORALIS_PRINTER");
    unsetenv("HORALIS_PRINTER_RAW");
  }
};

// Moves the listing on, waiting as the print screen waits (without the
// keyboard), until it is all out or failed; false at the deadline.
bool drain(platform::Printer& printer, int deadline_ms = 20000) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    printer.pump();
    if (!printer.busy()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    platform::PrinterWait wait = printer.wait();
    const int timeout =
        wait.timeout_ms < 0 || wait.timeout_ms > left ? static_cast<int>(left) : wait.timeout_ms;
    poll(wait.descriptors.data(), wait.descriptors.size(), timeout);
  }
}

// A listing of count lines of 70 bytes, in ASCII.
std::string listing_of(int count) {
  std::string listing;
  for (int i = 0; i < count; ++i)
    listing += std::string(69, static_cast<char>('a' + i % 26)) + "\n";
  return listing;
}

// Opens the system printer, prints the listing and waits for its end.
PrinterStatus print(const std::string& listing) {
  platform::Printer& printer = platform::printer();
  const PrinterStatus opened = printer.open();
  if (opened != PrinterStatus::ready) return opened;
  printer.write(listing.data(), listing.size());
  printer.finish();
  EXPECT_TRUE(drain(printer)) << "the listing never ended";
  return printer.status();
}

TEST(Printer, StatusOfErrors) {
  struct Case {
    int error_number;
    PrinterStatus status;
  };
  const Case cases[] = {
      {ENOENT, PrinterStatus::timed_out},  {ENXIO, PrinterStatus::timed_out},
      {ENODEV, PrinterStatus::timed_out},  {EAGAIN, PrinterStatus::timed_out},
      {EBUSY, PrinterStatus::timed_out},   {ENOSPC, PrinterStatus::out_of_paper},
      {EDQUOT, PrinterStatus::out_of_paper}, {EFBIG, PrinterStatus::out_of_paper},
      {EIO, PrinterStatus::io_error},      {EPIPE, PrinterStatus::io_error},
      {EACCES, PrinterStatus::io_error},   {EISDIR, PrinterStatus::io_error},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::printer_status_of_error(c.error_number), c.status) << c.error_number;
}

TEST(Printer, ReadyTextsFromTheFake) {
  platform::FakePrinter fake;
  const platform::ScopedUse printer_in_use(platform::printer_use, &fake);
  const struct {
    PrinterStatus status;
    const char* text;
  } cases[] = {{PrinterStatus::timed_out, "Printer Timed Out."},
               {PrinterStatus::out_of_paper, "Printer Out of Paper."},
               {PrinterStatus::io_error, "I/O Error with Printer."},
               {PrinterStatus::not_set,
                "No printer: set HORALIS_PRINTER to a file or to '|command'."}};
  for (const auto& c : cases) {
    fake.status_at_open = c.status;
    char text[platform::kPrinterTextSize] = "untouched";
    EXPECT_EQ(platform::printer_ready(text), 0);
    EXPECT_STREQ(text, c.text);
    // Whole in a message box with its key prompt.
    EXPECT_LE(std::strlen(text), 62u);
  }
  fake.status_at_open = PrinterStatus::ready;
  char text[platform::kPrinterTextSize] = "untouched";
  EXPECT_EQ(platform::printer_ready(text), 1);
  EXPECT_STREQ(text, "untouched");
}

TEST(Printer, RawFileDestinationIsAppendedUnchanged) {
  e2e::TempDir dir;
  const std::string path = dir.file("out.prn");
  const PrinterEnvironment environment(path, "1");
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(print(std::string("a\n\r\x0c\x00\xff\x82", 7)), PrinterStatus::ready);
  EXPECT_EQ(e2e::read_file(path), std::string("a\n\r\x0c\x00\xff\x82" "a\n\r\x0c\x00\xff\x82", 14));
}

TEST(Printer, DestinationsThatAreNotReady) {
  e2e::TempDir dir;
  mkdir(dir.file("directory").c_str(), 0755);
  const struct {
    std::string destination;
    PrinterStatus status;
  } cases[] = {
      {dir.file("missing/out.prn"), PrinterStatus::timed_out},
      {"/dev/no-such-printer", PrinterStatus::timed_out},
      {"|no-such-command-for-horalis -o raw", PrinterStatus::command_not_found},
      {"/dev/full", PrinterStatus::out_of_paper},
      {dir.file("directory"), PrinterStatus::io_error},
  };
  for (const auto& c : cases) {
    const PrinterEnvironment environment(c.destination);
    EXPECT_EQ(platform::printer().open(), c.status) << c.destination;
    EXPECT_FALSE(platform::printer().busy()) << c.destination;
  }
  EXPECT_EQ(e2e::file_size("/dev/no-such-printer"), -1);
}

// With no destination named, lp is the printer; without lp there is none.
TEST(Printer, NoDestinationWithoutLp) {
  e2e::TempDir empty;
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", empty.path().c_str(), 1);
  for (const char* named : {"", static_cast<const char*>(nullptr)}) {
    if (named)
      setenv("HORALIS_PRINTER", named, 1);
    else
      unsetenv("HORALIS_PRINTER");
    EXPECT_EQ(platform::printer_destination(), "");
    EXPECT_EQ(platform::printer().open(), PrinterStatus::not_set);
  }
  // An lp of the test's own is found on the PATH.
  e2e::write_file(empty.file("lp"), "#!/bin/sh\ncat >/dev/null\n");
  chmod(empty.file("lp").c_str(), 0755);
  EXPECT_EQ(platform::printer_destination(), "|lp");
  setenv("PATH", saved.c_str(), 1);
}

// What a listing ends with. The long listings do not fit a pipe, so the
// command's end comes while the listing still waits for it.
TEST(Printer, HowAListingEnds) {
  e2e::TempDir dir;
  const std::string taken = dir.file("taken");
  const struct {
    const char* what;
    std::string destination;
    int lines;
    PrinterStatus status;
    long bytes_taken;  // -1: not looked at
  } cases[] = {
      {"a command reads it all", "|cat > '" + taken + "'", 20, PrinterStatus::ready, 1400},
      {"a long one too", "|cat > '" + taken + "'", 3000, PrinterStatus::ready, 210000},
      {"status 0 after reading it all", "|cat >/dev/null; exit 0", 20, PrinterStatus::ready, -1},
      {"a command that exits 3", "|exit 3", 20, PrinterStatus::io_error, -1},
      {"a command that fails after reading", "|cat >/dev/null; exit 1", 20,
       PrinterStatus::io_error, -1},
      {"a command that reads nothing", "|true", 20, PrinterStatus::io_error, -1},
      {"100 bytes, then the end", "|head -c 100 > '" + taken + "'", 20, PrinterStatus::io_error,
       100},
      {"100 bytes of a long one", "|head -c 100 > '" + taken + "'", 3000,
       PrinterStatus::io_error, 100},
      {"a file", dir.file("file.prn"), 3000, PrinterStatus::ready, -1},
      {"a device", "/dev/null", 3000, PrinterStatus::ready, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(taken.c_str());
    const PrinterEnvironment environment(c.destination);
    EXPECT_EQ(print(listing_of(c.lines)), c.status);
    if (c.bytes_taken >= 0) {
      EXPECT_EQ(e2e::file_size(taken), c.bytes_taken);
    }
  }
  EXPECT_EQ(e2e::read_file(dir.file("file.prn")), listing_of(3000));
}

// A file that reaches its size limit mid-listing: the rest is refused as
// out of paper, and the limit's signal does not end the program. Run in a
// child of its own, so the limit stays there.
TEST(Printer, FileSizeLimitIsOutOfPaper) {
  e2e::TempDir dir;
  const std::string path = dir.file("out.prn");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    setenv("HORALIS_PRINTER", path.c_str(), 1);
    _exit(print(listing_of(200)) == PrinterStatus::out_of_paper ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(e2e::file_size(path), 4096);
}

// A command that never ends, waited for with nothing of the listing left
// to send, or stuck with most of a long one still queued: cancel ends it,
// the processes it started with it, and reaps it.
TEST(Printer, CancelEndsACommandThatNeverEnds) {
  e2e::TempDir dir;
  const std::string pids = dir.file("pids");
  const std::string command = "|sleep 1000 & echo $! $$ > '" + pids + "'; wait";
  for (int lines : {10, 3000}) {
    SCOPED_TRACE(lines);
    unlink(pids.c_str());
    const PrinterEnvironment environment(command);
    platform::Printer& printer = platform::printer();
    ASSERT_EQ(printer.open(), PrinterStatus::ready);
    const std::string listing = listing_of(lines);
    printer.write(listing.data(), listing.size());
    printer.finish();
    printer.pump();
    EXPECT_TRUE(printer.busy());
    const std::vector<pid_t> started = e2e::wait_pids_written(pids);
    ASSERT_EQ(started.size(), 2u) << "the command never started";
    const pid_t sleeper = started[0], shell = started[1];
    EXPECT_FALSE(drain(printer, 200));  // it does not end by itself
    printer.cancel();
    EXPECT_FALSE(printer.busy());
    // Reaped by the printer, no zombie left.
    EXPECT_EQ(kill(shell, 0), -1);
    // The sleeper, the shell's own child, goes with its group.
    EXPECT_TRUE(e2e::wait_process_ended(sleeper));
  }
}

}  // namespace
