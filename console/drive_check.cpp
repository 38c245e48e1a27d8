#include "console/drive_check.h"

#include <cerrno>
#include <cstdio>

#include "platform/media.h"

namespace {

// A medium that does not answer at once is asked again, as a drive is reset
// and retried: one attempt and up to three more.
constexpr int kAttempts = 4;

template <typename Probe>
int attempt(Probe probe) {
  int error = 0;
  for (int i = 0; i < kAttempts; ++i) {
    error = probe();
    if (error == 0) break;
  }
  return error;
}

// The status byte printed in "Other error" texts: the errno value's low byte.
unsigned status_byte(int error) { return static_cast<unsigned>(error) & 0xFFu; }

void readiness_message(int error, char* message) {
  switch (error) {
    case 0: std::snprintf(message, kDriveMessageSize, "No error."); break;
    case EMEDIUMTYPE: std::snprintf(message, kDriveMessageSize, "Unformatted diskette in drive."); break;
    case ENOMEDIUM: std::snprintf(message, kDriveMessageSize, "No diskette in drive."); break;
    case ENXIO:
    case ENODEV:
    case EBUSY:
    case ETIMEDOUT: std::snprintf(message, kDriveMessageSize, "Drive not ready."); break;
    default:
      std::snprintf(message, kDriveMessageSize, "Other error (1: 0x%02x).", status_byte(error));
  }
}

void write_message(int error, char* message) {
  switch (error) {
    case 0: std::snprintf(message, kDriveMessageSize, "No error."); break;
    case EROFS: std::snprintf(message, kDriveMessageSize, "Diskette is write protected."); break;
    default:
      std::snprintf(message, kDriveMessageSize, "Other error (2: 0x%02x).", status_byte(error));
  }
}

}  // namespace

int check_drive(const char* directory, int mode, char* message) {
  platform::MediaProbe& probe = platform::media();
  const int read_error = attempt([&] { return probe.read_status(directory); });
  readiness_message(read_error, message);
  if (mode == 0 || read_error != 0) return read_error == 0 ? 1 : 0;
  const int write_error = attempt([&] { return probe.write_status(directory); });
  write_message(write_error, message);
  return write_error == 0 ? 1 : 0;
}
