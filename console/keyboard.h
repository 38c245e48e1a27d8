// Keyboard input as the PC delivers it: key_read() gives a code, and for an
// extended key first 0 and then, on the next read, its scan code. Every
// wait first brings the terminal up to date with the shown page, and none
// busy-loops. While the break guard is on, Ctrl-C (3) and the NUL of Ctrl-2
// never arrive.
#pragma once

// 1 when a key can be read without waiting.
int key_waiting();
// Waits up to timeout_ms (negative: no limit) for a key; 1 when one waits.
int key_wait(int timeout_ms);
// Reads one code, waiting as long as needed.
int key_read();
// Reads a whole key: the code, or for an extended key 0 and the scan code
// in *scan. Returns the first code.
int key_read_whole(int* scan = nullptr);
// Throws away every key waiting.
void key_flush();
// Sounds the bell.
void key_beep();
