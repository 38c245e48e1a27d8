// The removable-medium check made before a data directory on removable
// media is used: is the medium there and readable and, in mode 1, also
// writable. It never prints or ends the program; it answers 1 or 0 and
// leaves a plain message for the message box. The medium is asked through
// platform::media(), so tests can feign each case.
#pragma once

// Room the message needs: the longest text and its terminator.
constexpr int kDriveMessageSize = 31;

// Checks the medium that holds directory. Mode 0: present and readable;
// mode 1: writable too. Result 1 passed, 0 not; message (kDriveMessageSize
// bytes at least) always receives the text of the last stage made, "No
// error." when it passed.
int check_drive(const char* directory, int mode, char* message);
