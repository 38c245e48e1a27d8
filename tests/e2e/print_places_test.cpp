// The print screen through the real program in a pseudo-terminal, printing
// to a file (or a command) named by HORALIS_PRINTER: the listing's bytes,
// its pages of 58 lines, CR/LF mode, its character set, the count at the
// end, a printer that is not ready, one that does not take the listing
// whole, and one that never ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/place_db.h"
#include "support/pty_harness.h"

namespace {

using e2e::menu_shown;
using e2e::padded;

using e2e::Place;
using e2e::Pty;

const std::string kShortHeading =
    "Horalis Entries Listing - Page 1\n"
    "\n"
    "Place                                     Short Name  GMT      Scn\n"
    "----------------------------------------  ----------  -------  ---\n"
    "\n";
const std::string kLongHeading =
    "Horalis Entries Listing - Page 1\n"
    "\n"
    "Place                                     Short Name  GMT      Scn\n"
    "----------------------------------------  ----------  -------  ---\n"
    "DST  Start    End      Sound Meta\n"
    "---  -------  -------  ----------\n"
    "\n";

const std::vector<Place> kTwo = {
    {"Tokyo", "Tok", "+9", 'N', "", "", 'T'},
    {"Montevideo del Este", "", "-3", 'Y', "OCT1SUN", "MAR2SUN", '7'},
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// A database in a fresh directory and horalis on it, printing to out.prn
// (or destination), with more of the environment set when a test asks.
class PrintSession {
 public:
  PrintSession(const std::vector<Place>& places, std::string destination = "",
               const Environment& more = {}) {
    e2e::make_database(dir.path(), places);
    printer = destination.empty() ? dir.file("out.prn") : destination;
    e2e::Options options{{dir.path()}};
    options.env = {{"HORALIS_PRINTER", printer}};
    options.env.insert(options.env.end(), more.begin(), more.end());
    pty = std::make_unique<Pty>(e2e::horalis_path(), options);
    EXPECT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("5");
    EXPECT_TRUE(pty->wait_row_contains(13, "Press ESC to abort printing")) << pty->dump();
  }
  // Answers both questions (1 = F1, 2 = F2).
  void answer(int kind, int line_ends) {
    pty->extended(kind == 1 ? keys::kF1 : keys::kF2);
    ASSERT_TRUE(pty->wait_row_contains(12, "Press F1 for normal print, F2 to print CR/LF"))
        << pty->dump();
    pty->extended(line_ends == 1 ? keys::kF1 : keys::kF2);
  }
  // Answers both questions, takes the count notice with a key, and waits
  // for the menu.
  void print(int kind, int line_ends) {
    answer(kind, line_ends);
    ASSERT_TRUE(pty->wait_row_contains(15, "Press Any Key.")) << pty->dump();
    pty->key(keys::kEnter);
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
  }
  // Answers both questions and waits for the printer's message on row 24,
  // red on black; a key then leads back to the menu.
  void expect_printer_message(const std::string& text) {
    const std::string shown = text + "  Press Any Key.";
    ASSERT_TRUE(pty->wait_row_contains(24, shown)) << pty->dump();
    const int column = static_cast<int>(pty->row(24).find(shown)) + 1;
    EXPECT_EQ(pty->cell(24, column).fg, 4);
    EXPECT_EQ(pty->cell(24, column).bg, 0);
    EXPECT_FALSE(pty->screen_contains("Printing.")) << pty->dump();
    pty->key(keys::kEnter);
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
  }
  void quit() {
    ASSERT_TRUE(menu_shown(*pty)) << pty->dump();
    pty->type("8");
    ASSERT_EQ(pty->wait_exit(), 0) << pty->dump();
    EXPECT_EQ(e2e::check_indexes(dir.path()), "");
  }
  std::string printed() { return e2e::read_file(dir.file("out.prn")); }

  e2e::TempDir dir;
  std::string printer;
  std::unique_ptr<Pty> pty;
};

// "P001".."Pnnn", stored in reverse name order.
std::vector<Place> numbered(int count) {
  std::vector<Place> places;
  for (int i = count; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%03d", i);
    places.push_back({name, "", "1"});
  }
  return places;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

int count_lines(const std::string& page) { return static_cast<int>(split(page, '\n').size()) - 1; }

TEST(PrintPlaces, QuestionsOnTheScreen) {
  PrintSession session(kTwo);
  Pty& pty = *session.pty;
  EXPECT_TRUE(pty.screen_contains("Print Entries"));
  const struct {
    int row;
    const char* text;
  } lines[] = {{10, "About to print Horalis entries."},
               {12, "Press F1 for Short List, F2 for Long List"},
               {13, "Press ESC to abort printing"}};
  for (const auto& line : lines) {
    const std::string row = pty.row(line.row);
    const std::size_t at = row.find(line.text);
    ASSERT_NE(at, std::string::npos) << pty.dump();
    EXPECT_EQ(pty.cell(line.row, static_cast<int>(at) + 1).fg, 15);
    EXPECT_EQ(pty.cell(line.row, static_cast<int>(at) + 1).bg, 1);
  }
  // Enter and other keys are ignored at the questions; Esc leaves.
  pty.key(keys::kEnter);
  pty.type("x");
  pty.extended(keys::kF3);
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_row_contains(12, "Press F1 for normal print, F2 to print CR/LF"))
      << pty.dump();
  EXPECT_EQ(pty.cell(12, 18).fg, 14);
  pty.key(keys::kEnter);
  pty.key(keys::kEsc);
  session.quit();
  EXPECT_EQ(e2e::file_size(session.printer), -1);

  PrintSession first(kTwo);
  first.pty->key(keys::kEsc);
  first.quit();
  EXPECT_EQ(e2e::file_size(first.printer), -1);
}

TEST(PrintPlaces, ShortAndLongListingsByteForByte) {
  const std::string tokyo = padded("Tokyo", 40) + "  Tok         +9        T\n";
  const std::string montevideo =
      padded("Montevideo del Este", 40) + "  Montevideo  -3        7\n";
  {
    PrintSession session(kTwo);
    session.print(1, 1);
    session.quit();
    EXPECT_EQ(session.printed(), kShortHeading + montevideo + tokyo + "2 entries printed.\n\f");
  }
  {
    PrintSession session(kTwo);
    session.print(2, 1);
    session.quit();
    EXPECT_EQ(session.printed(), kLongHeading + montevideo +
                                     " Y   OCT1SUN  MAR2SUN  MNTFTTLST \n\n" + tokyo +
                                     " N                     TKY       \n\n" +
                                     "2 entries printed.\n\f");
  }
}

TEST(PrintPlaces, CountLineForNoneAndOne) {
  {
    PrintSession session({});
    session.print(1, 1);
    session.quit();
    EXPECT_EQ(session.printed(), kShortHeading + "No entries found.\n\f");
  }
  {
    PrintSession session({{"Lima", "", "-5"}});
    session.print(1, 1);
    session.quit();
    EXPECT_EQ(session.printed(), kShortHeading + padded("Lima", 40) +
                                     "  Lima        -5        A\n1 entry printed.\n\f");
  }
}

// A listing printed whole ends with its count on the notice row, in
// yellow on blue in place of the blinking notice, until a key is pressed.
TEST(PrintPlaces, FinishedListingShowsItsCount) {
  const struct {
    std::vector<Place> places;
    const char* count;
  } cases[] = {
      {{}, "No entries found."},
      {{{"Lima"}}, "1 entry printed."},
      {kTwo, "2 entries printed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    PrintSession session(c.places);
    Pty& pty = *session.pty;
    session.answer(2, 1);
    const std::string notice = std::string(c.count) + "  Press Any Key.";
    ASSERT_TRUE(pty.wait_row_contains(15, notice)) << pty.dump();
    const int column = static_cast<int>(pty.row(15).find(notice)) + 1;
    EXPECT_EQ(pty.cell(15, column).fg, 14);
    EXPECT_EQ(pty.cell(15, column).bg, 1);
    EXPECT_FALSE(pty.cell(15, column).blink);
    EXPECT_FALSE(pty.screen_contains("Printing.")) << pty.dump();
    // The listing is all there before the notice shows.
    EXPECT_NE(session.printed().find(std::string(c.count) + "\n\f"), std::string::npos);
    pty.key(keys::kEnter);
    session.quit();
  }
}

TEST(PrintPlaces, CrLfFollowsEveryLineFeedButNoFormFeed) {
  PrintSession session(kTwo);
  session.print(2, 2);
  session.quit();
  const std::string plain = kLongHeading + padded("Montevideo del Este", 40) +
                            "  Montevideo  -3        7\n Y   OCT1SUN  MAR2SUN  MNTFTTLST \n\n" +
                            padded("Tokyo", 40) +
                            "  Tok         +9        T\n N                     TKY       \n\n" +
                            "2 entries printed.\n\f";
  std::string expected;
  for (char c : plain) {
    expected += c;
    if (c == '\n') expected += '\r';
  }
  EXPECT_EQ(session.printed(), expected);
}

// Pages of 58 lines: 53 short places or 17 long ones, a form feed after
// each page, and a heading with the page number on the next.
TEST(PrintPlaces, PageBreaks) {
  struct Case {
    int places, kind;
    std::vector<int> lines;  // lines on each page
    std::vector<int> places_on_page;
  };
  const Case cases[] = {
      {53, 1, {58, 6}, {53, 0}},
      {54, 1, {58, 7}, {53, 1}},
      {17, 2, {58, 8}, {17, 0}},
      {18, 2, {58, 11}, {17, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.places) + (c.kind == 1 ? " short" : " long"));
    PrintSession session(numbered(c.places));
    session.print(c.kind, 1);
    session.quit();
    const std::vector<std::string> pages = split(session.printed(), '\f');
    ASSERT_EQ(pages.size(), c.lines.size() + 1);
    EXPECT_EQ(pages.back(), "");
    int number = 0;
    for (std::size_t p = 0; p < c.lines.size(); ++p) {
      const std::vector<std::string> lines = split(pages[p], '\n');
      EXPECT_EQ(count_lines(pages[p]), c.lines[p]) << "page " << p + 1;
      EXPECT_EQ(lines[0], "Horalis Entries Listing - Page " + std::to_string(p + 1));
      const int heading = c.kind == 1 ? 5 : 7;
      const int step = c.kind == 1 ? 1 : 3;
      for (int i = 0; i < c.places_on_page[p]; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", ++number);
        EXPECT_EQ(lines[heading + i * step].substr(0, 4), name) << "page " << p + 1;
      }
    }
    const std::vector<std::string> last = split(pages[c.lines.size() - 1], '\n');
    EXPECT_EQ(last[last.size() - 2], std::to_string(c.places) + " entries printed.");
  }
}

TEST(PrintPlaces, PrinterNotReadyShowsItsStatusAndAsksAgain) {
  e2e::TempDir elsewhere;
  mkdir(elsewhere.file("directory").c_str(), 0755);
  struct Case {
    std::string destination;
    const char* text;
  } cases[] = {
      {elsewhere.file("missing/out.prn"), "Printer Timed Out."},
      {"/dev/no-such-printer", "Printer Timed Out."},
      {"|no-such-command-for-horalis -o raw", "Printer command not found: no-such-command-for-horalis"},
      {"/dev/full", "Printer Out of Paper."},
      {elsewhere.file("directory"), "I/O Error with Printer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    PrintSession session(kTwo, c.destination);
    Pty& pty = *session.pty;
    pty.extended(keys::kF1);
    ASSERT_TRUE(pty.wait_row_contains(12, "F2 to print CR/LF")) << pty.dump();
    pty.extended(keys::kF1);
    const std::string shown = std::string(c.text) + "  Press Any Key.";
    ASSERT_TRUE(pty.wait_row_contains(24, shown)) << pty.dump();
    const int column = static_cast<int>(pty.row(24).find(shown)) + 1;
    EXPECT_EQ(pty.cell(24, column).fg, 4);
    EXPECT_EQ(pty.cell(24, column).bg, 0);
    pty.key(keys::kEnter);
    ASSERT_TRUE(pty.wait_until([&] { return !pty.screen_contains(c.text); })) << pty.dump();
    EXPECT_TRUE(pty.screen_contains("Press F1 for normal print, F2 to print CR/LF"));
    pty.key(keys::kEsc);
    session.quit();
  }
  EXPECT_EQ(e2e::file_size(elsewhere.file("missing/out.prn")), -1);
}

TEST(PrintPlaces, RetryAfterTheMessageTakesTheNewAnswer) {
  e2e::TempDir elsewhere;
  const std::string destination = elsewhere.file("spool/out.prn");
  PrintSession session(kTwo, destination);
  Pty& pty = *session.pty;
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_row_contains(12, "F2 to print CR/LF")) << pty.dump();
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_row_contains(24, "Printer Timed Out.")) << pty.dump();
  mkdir(elsewhere.file("spool").c_str(), 0755);
  pty.key(keys::kEnter);
  pty.extended(keys::kF1);  // normal print this time
  ASSERT_TRUE(pty.wait_row_contains(15, "2 entries printed.  Press Any Key.")) << pty.dump();
  pty.key(keys::kEnter);
  session.quit();
  const std::string printed = e2e::read_file(destination);
  EXPECT_EQ(printed.substr(0, kShortHeading.size()), kShortHeading);
  EXPECT_EQ(printed.find('\r'), std::string::npos);
}

TEST(PrintPlaces, CommandReceivesTheListing) {
  e2e::TempDir elsewhere;
  const std::string file = elsewhere.file("piped.prn");
  PrintSession session(kTwo, "|cat > '" + file + "'");
  session.print(1, 1);
  session.quit();
  const std::string printed = e2e::read_file(file);
  EXPECT_EQ(printed.substr(0, kShortHeading.size()), kShortHeading);
  EXPECT_EQ(printed.substr(printed.size() - 20), "2 entries printed.\n\f");
}

// A descriptor closed when the test ends, however it ends.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
};

// What a FIFO holds that nobody has read yet; -1 when that cannot be told.
int fifo_held(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// True once every writer of the FIFO has closed it.
bool fifo_let_go(int fd) {
  pollfd look{fd, POLLIN, 0};
  return poll(&look, 1, 0) == 1 && (look.revents & POLLHUP) != 0;
}

// Reads what the FIFO holds onto the end of bytes; true at its end.
bool read_fifo(int fd, std::string& bytes) {
  char buffer[8192];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count == 0) return true;
    if (count < 0) return false;  // nothing more yet
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// Esc between two places ends the printing at once: no count line, no
// form feed. The printer is a FIFO that the test reads only when the key
// is in: the listing is longer than the FIFO holds, so the program is
// still printing, and waits for the printer, when the key arrives.
TEST(PrintPlaces, EscDuringPrintingStopsBetweenPlaces) {
  e2e::TempDir elsewhere;
  const std::string fifo = elsewhere.file("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the program looks: a FIFO nobody reads does not answer.
  const OpenFile reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int listing = reader.fd;
  ASSERT_GE(listing, 0);
  const int capacity = fcntl(listing, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  PrintSession session(numbered(2000), fifo);
  Pty& pty = *session.pty;
  pty.extended(keys::kF2);
  ASSERT_TRUE(pty.wait_row_contains(12, "F2 to print CR/LF")) << pty.dump();
  pty.extended(keys::kF1);
  ASSERT_TRUE(pty.wait_row_contains(15, "Printing.  ESC to cancel...")) << pty.dump();
  const int column = static_cast<int>(pty.row(15).find("Printing.")) + 1;
  EXPECT_EQ(pty.cell(15, column).fg, 9);
  EXPECT_TRUE(pty.cell(15, column).blink);
  // Well past the first pages before the key.
  ASSERT_TRUE(pty.wait_until([&] { return fifo_held(listing) >= capacity / 2; })) << pty.dump();
  pty.key(keys::kEsc);
  // The key waits at the program's terminal (or the program has read it
  // already and let the printer go) before the listing flows again.
  ASSERT_TRUE(pty.wait_until([&] { return pty.unread_input() > 0 || fifo_let_go(listing); }))
      << pty.dump();
  std::string printed;
  ASSERT_TRUE(pty.wait_until([&] { return read_fifo(listing, printed); }, 30000)) << pty.dump();
  session.quit();
  EXPECT_EQ(printed.substr(0, kLongHeading.size()), kLongHeading);
  EXPECT_EQ(printed.find("entries printed."), std::string::npos);
  // Pages before the Esc are whole: each form feed is followed at once by
  // the heading of the next page.
  int feeds = 0;
  for (std::size_t at = printed.find('\f'); at != std::string::npos;
       at = printed.find('\f', at + 1)) {
    ++feeds;
    const std::string heading =
        "Horalis Entries Listing - Page " + std::to_string(feeds + 1) + "\n";
    EXPECT_EQ(printed.substr(at + 1, heading.size()), heading) << "form feed " << feeds;
  }
  EXPECT_GT(feeds, 0);
  EXPECT_NE(printed.back(), '\f');
  EXPECT_LT(printed.size(), 2000u * 100u);
  // Stopped between two places: the last one is whole.
  EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
}

}  // namespace

// ---- A printer that does not take the listing whole, or never ends

// "|command" that writes its process id to pid_file and then never ends:
// it reads nothing, so a long listing fills the pipe and waits for it.
std::string never_ending(const std::string& pid_file) {
  return "|echo $$ > '" + pid_file + "'; exec sleep 1000";
}

// Esc while the program waits for such a command ends the command and
// leads back to the menu: with the listing all sent and the command's end
// awaited, and with a long listing stuck in the pipe.
TEST(PrintPlaces, EscEndsACommandThatNeverEnds) {
  for (int count : {2, 2000}) {
    SCOPED_TRACE(count);
    e2e::TempDir elsewhere;
    const std::string pid_file = elsewhere.file("pid");
    PrintSession session(numbered(count), never_ending(pid_file));
    Pty& pty = *session.pty;
    session.answer(2, 1);
    ASSERT_TRUE(pty.wait_row_contains(15, "Printing.  ESC to cancel...")) << pty.dump();
    const std::vector<pid_t> command = e2e::wait_pids_written(pid_file);
    ASSERT_EQ(command.size(), 1u);
    pty.key(keys::kEsc);
    ASSERT_TRUE(menu_shown(pty)) << pty.dump();
    // Ended and reaped: no zombie is left behind.
    EXPECT_TRUE(e2e::wait_process_ended(command[0]));
    EXPECT_EQ(kill(command[0], 0), -1);
    session.quit();
  }
}

// A hang-up or termination signal while the program waits for the command
// ends the program in order at once: terminal given back, files closed,
// status 128 + the signal, and the command ended with it.
TEST(PrintPlaces, SignalsEndTheProgramWhateverTheCommandDoes) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    e2e::TempDir elsewhere;
    const std::string pid_file = elsewhere.file("pid");
    PrintSession session(numbered(signal_number == SIGTERM ? 2000 : 2), never_ending(pid_file));
    Pty& pty = *session.pty;
    session.answer(2, 1);
    ASSERT_TRUE(pty.wait_row_contains(15, "Printing.  ESC to cancel...")) << pty.dump();
    const std::vector<pid_t> command = e2e::wait_pids_written(pid_file);
    ASSERT_EQ(command.size(), 1u);
    pty.send_signal(signal_number);
    EXPECT_EQ(pty.wait_exit(20000), 128 + signal_number) << pty.dump();
    EXPECT_NE(pty.output().rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_TRUE(e2e::wait_process_ended(command[0]));
    EXPECT_EQ(e2e::check_indexes(session.dir.path()), "");
  }
}

// A command that fails or goes before it has the whole listing, and a
// file that cannot take it all, are reported instead of passing for a
// print: the listing stops, the message shows, a key leads to the menu.
TEST(PrintPlaces, AListingNotTakenWholeIsReported) {
  e2e::TempDir elsewhere;
  const std::string taken = elsewhere.file("taken");
  const struct {
    const char* what;
    std::string destination;
    int places;
    const char* message;
    long bytes_taken;  // -1: not looked at
  } cases[] = {
      {"exits 3", "|exit 3", 2, "I/O Error with Printer.", -1},
      {"reads nothing", "|true", 2, "I/O Error with Printer.", -1},
      {"reads 100 bytes", "|head -c 100 > '" + taken + "'", 2, "I/O Error with Printer.", 100},
      {"reads 100 bytes of a long one", "|head -c 100 > '" + taken + "'", 2000,
       "I/O Error with Printer.", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(taken.c_str());
    PrintSession session(numbered(c.places), c.destination);
    session.answer(1, 1);
    session.expect_printer_message(c.message);
    session.quit();
    if (c.bytes_taken >= 0) {
      EXPECT_EQ(e2e::file_size(taken), c.bytes_taken);
    }
  }
}

// A printer file that reaches the program's file size limit halfway: out
// of paper, and the limit's signal does not end the program. The limit is
// put on the running program from here, and taken off before it quits.
TEST(PrintPlaces, FileThatCannotTakeItAllIsOutOfPaper) {
  PrintSession session(numbered(200));
  Pty& pty = *session.pty;
  rlimit before{};
  ASSERT_EQ(prlimit(pty.pid(), RLIMIT_FSIZE, nullptr, &before), 0);
  const rlimit small{4096, before.rlim_max};
  ASSERT_EQ(prlimit(pty.pid(), RLIMIT_FSIZE, &small, nullptr), 0);
  session.answer(1, 1);
  session.expect_printer_message("Printer Out of Paper.");
  EXPECT_EQ(e2e::file_size(session.printer), 4096);
  ASSERT_EQ(prlimit(pty.pid(), RLIMIT_FSIZE, &before, nullptr), 0);
  session.quit();
}

// No printer named and no lp to fall back on: the message says what to set.
TEST(PrintPlaces, NoPrinterSaysHowToSetOne) {
  e2e::TempDir no_commands;
  PrintSession session(kTwo, "", {{"HORALIS_PRINTER", ""}, {"PATH", no_commands.path()}});
  session.answer(1, 1);
  ASSERT_TRUE(session.pty->wait_row_contains(
      24, "No printer: set HORALIS_PRINTER to a file or to '|command'.  Press Any Key."))
      << session.pty->dump();
  session.pty->key(keys::kEnter);
  session.pty->key(keys::kEsc);
  session.quit();
}

// ---- The character set of the listing

// Names stored in code page 437 reach the printer in the locale's set:
// UTF-8 here, the stored bytes when raw, ASCII alone in the C locale.
TEST(PrintPlaces, ListingInTheTerminalsCharacterSet) {
  const std::vector<Place> accented = {{"Z\x81rich", "", "1"}, {"Montr\x82" "al", "", "-5"}};
  const struct {
    const char* what;
    Environment env;
    std::string zurich, montreal;  // empty: ASCII alone, whatever the letters became
  } cases[] = {
      {"UTF-8", {}, "Z\xc3\xbcrich", "Montr\xc3\xa9" "al"},
      {"raw", {{"HORALIS_PRINTER_RAW", "1"}}, "Z\x81rich", "Montr\x82" "al"},
      {"not raw", {{"HORALIS_PRINTER_RAW", "0"}}, "Z\xc3\xbcrich", "Montr\xc3\xa9" "al"},
      {"C locale", {{"LC_ALL", "C"}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrintSession session(accented, "", c.env);
    session.print(1, 2);
    session.quit();
    const std::string printed = session.printed();
    if (c.zurich.empty()) {
      for (const char byte : printed) ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << printed;
      EXPECT_NE(printed.find("rich"), std::string::npos) << printed;
      continue;
    }
    // Each name keeps its 40 columns, its short name its 10; the CR/LF
    // line ends and the form feed stay as they are.
    const std::string places =
        c.montreal + padded("", 32) + "  " + c.montreal + "    -5        A\n\r" +  //
        c.zurich + padded("", 34) + "  " + c.zurich + "      1         A\n\r";
    EXPECT_EQ(printed.substr(kShortHeading.size() + 5), places + "2 entries printed.\n\r\f")
        << printed;
  }
}
