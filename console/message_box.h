// One-line messages over a screen: the text at a place and colour, with a
// beep (flag 1) and/or the "Press Any Key" prompt, a wait for one key and
// the erasing of the line (flag 2). Column 99 centres.
#pragma once

constexpr int kMessageBeep = 1;
constexpr int kMessageWait = 2;

// With flag 2 a text longer than 62 characters is cut to 61 in place.
int message_box(int page, int foreground, int background, int row, int column, char* text,
                int erase_background, int flags);
