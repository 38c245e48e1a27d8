// The printer that listings go to, standing in for the PC's parallel port.
//
// HORALIS_PRINTER names the destination: a path (a printer device such as
// /dev/usb/lp0, or a file, appended to with no byte translated) or
// "|command" (the bytes go to the command's standard input). Unset, it is
// "|lp" when lp is on the PATH. printer_ready tests the destination once,
// before a listing, and opens it; every write is handed on at once. Tests
// install a FakePrinter, or point HORALIS_PRINTER at a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class PrinterStatus {
  ready,
  timed_out,     // destination missing or not answering
  out_of_paper,  // no room, or the printer reports paper out
  io_error,      // any other error
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Tests the destination and, when it is ready, opens it for a listing.
  virtual PrinterStatus open() = 0;
  // Sends bytes unchanged; the outcome is not looked at.
  virtual void write(const char* bytes, std::size_t count) = 0;
  // Ends the listing: the destination is closed (a command is waited for).
  virtual void close() = 0;
};

// The printer in use: the system one unless a test installed another.
Printer& printer();
// Installs a printer (tests); nullptr restores the system one. Gives back
// the replacement in use before.
Printer* printer_use(Printer* replacement);

// The user's words for a status ("Printer Timed Out." ...); "" when ready.
const char* printer_status_text(PrinterStatus status);

// Opens the printer for a listing: 1 when ready; otherwise 0 with the
// status text copied into text (at least 32 bytes), which is untouched
// when the printer is ready.
int printer_ready(char* text);

// The destination text of the system printer: HORALIS_PRINTER, or "|lp"
// when it is unset and lp is on the PATH, or "" when there is none.
std::string printer_destination();

// The status that an errno met on the destination stands for.
PrinterStatus printer_status_of_error(int error_number);

// A printer for in-process tests: a fixed status and the bytes received.
// on_write runs after every write (a test may queue a key there).
class FakePrinter : public Printer {
 public:
  PrinterStatus open() override {
    ++opens;
    is_open = status == PrinterStatus::ready;
    return status;
  }
  void write(const char* bytes, std::size_t count) override {
    received.append(bytes, count);
    ++writes;
    if (on_write) on_write();
  }
  void close() override { is_open = false; ++closes; }

  PrinterStatus status = PrinterStatus::ready;
  std::string received;
  int opens = 0, writes = 0, closes = 0;
  bool is_open = false;
  std::function<void()> on_write;
};

}  // namespace platform
