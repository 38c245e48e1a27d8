// The printer that listings go to, standing in for the PC's parallel port.
//
// HORALIS_PRINTER names the destination: a path (a printer device such as
// /dev/usb/lp0, or a file, appended to) or "|command" (the bytes go to the
// command's standard input). Unset or empty, it is "|lp" when lp is on the
// PATH. The listing, stored in code page 437, reaches the destination in
// the locale's character set (listing_charset.h); HORALIS_PRINTER_RAW=1
// keeps the bytes as stored, for a printer that speaks code page 437.
//
// A listing never makes the program wait: write() queues the bytes and hands
// on what the destination takes at once, and the caller waits on wait()'s
// descriptors together with its keyboard, calling pump() to move on. A
// command runs in a process group of its own, so that cancel() can end it
// and everything it started; a listing is only printed when the whole of it
// was taken, a command read it all and ended with status 0, and a file took
// every byte. Tests install a FakePrinter, or point HORALIS_PRINTER at a
// file or a command of their own.
#pragma once

#include <poll.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class PrinterStatus {
  ready,
  timed_out,     // destination missing or not answering
  out_of_paper,  // no room, or the printer reports paper out
  io_error,      // any other error
  not_set,       // no destination named and no lp to fall back on
  command_not_found,  // "|command" names a command that cannot be run
};

// What a listing under way waits for before pump() can move it on: up to
// two descriptors with their poll events (fd -1 for none), and a time after
// which to try again anyway (-1: none).
struct PrinterWait {
  std::array<pollfd, 2> descriptors{{{-1, 0, 0}, {-1, 0, 0}}};
  int timeout_ms = -1;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Tests the destination and, when it is ready, opens it for a listing.
  virtual PrinterStatus open() = 0;
  // Queues listing bytes and hands on what the destination takes now. The
  // bytes of one write go out in one write of their own: a pipe takes up
  // to PIPE_BUF of them whole or not at all.
  virtual void write(const char* bytes, std::size_t count) = 0;
  // No more bytes come: once all is taken the destination is closed and a
  // command's end is waited for (through pump, never here).
  virtual void finish() = 0;
  // Moves the listing on as far as it goes without waiting.
  virtual void pump() = 0;
  // Bytes queued that the destination has not taken yet.
  virtual std::size_t backlog() const = 0;
  // True from open until the finished listing is all out, or it failed or
  // was cancelled.
  virtual bool busy() const = 0;
  // ready while nothing went wrong; once something did, what it was.
  virtual PrinterStatus status() const = 0;
  virtual PrinterWait wait() const = 0;
  // Abandons the listing: nothing more is sent, the destination is closed,
  // and a command still running is ended and reaped.
  virtual void cancel() = 0;
};

// The printer in use: the system one unless a test installed another.
Printer& printer();
// Installs a printer (tests); nullptr restores the system one. Gives back
// the replacement in use before.
Printer* printer_use(Printer* replacement);

// The user's words for a status ("Printer Timed Out." ...); "" when ready.
// Each fits a message box with its key prompt (62 characters); a command
// not found is named ("Printer command not found: lpx"), as the system
// printer last met it.
const char* printer_status_text(PrinterStatus status);
constexpr std::size_t kPrinterTextSize = 64;

// Opens the printer for a listing: 1 when ready; otherwise 0 with the
// status text copied into text (kPrinterTextSize bytes), which is untouched
// when the printer is ready.
int printer_ready(char* text);

// The destination text of the system printer: HORALIS_PRINTER, or "|lp"
// when it is unset or empty and lp is on the PATH, or "" when there is none.
std::string printer_destination();

// The status that an errno met on the destination stands for.
PrinterStatus printer_status_of_error(int error_number);

// A printer for in-process tests: a fixed status at open, the bytes
// received, and the status the listing ends with. on_write runs after
// every write (a test may queue a key there).
class FakePrinter : public Printer {
 public:
  PrinterStatus open() override {
    ++opens;
    is_open = status_at_open == PrinterStatus::ready;
    return status_at_open;
  }
  void write(const char* bytes, std::size_t count) override {
    received.append(bytes, count);
    ++writes;
    if (on_write) on_write();
  }
  void finish() override { is_open = false; ++finishes; }
  void pump() override {}
  std::size_t backlog() const override { return 0; }
  bool busy() const override { return is_open; }
  PrinterStatus status() const override { return is_open ? PrinterStatus::ready : outcome; }
  PrinterWait wait() const override { return {}; }
  void cancel() override { is_open = false; ++cancels; }

  PrinterStatus status_at_open = PrinterStatus::ready;
  PrinterStatus outcome = PrinterStatus::ready;  // after finish
  std::string received;
  int opens = 0, writes = 0, finishes = 0, cancels = 0;
  bool is_open = false;
  std::function<void()> on_write;
};

}  // namespace platform
