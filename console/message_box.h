// Messages over a screen: the text at a place and colour, with a beep
// (flag 1) and/or the "Press Any Key" prompt, a wait for one key and the
// erasing of the message (flag 2). Column 99 centres each line. A message
// stays inside the standard frame's inner columns (3 to 78): one wider
// wraps at spaces onto the rows above its row, as many as it is given, and
// what still does not fit is shortened with "..." (the prompt stays whole).
// The rows above it are given back as they were after the key; its own row
// is erased in colour 0 on the erase background.
#pragma once

constexpr int kMessageBeep = 1;
constexpr int kMessageWait = 2;

// The first and last column inside the frame of draw_title.
constexpr int kFrameInnerFirst = 3;
constexpr int kFrameInnerLast = 78;

// rows: how many rows, ending at row, the
// message may take.
int message_box(int page, int foreground, int background, int row, int column, const char* text,
                int erase_background, int flags, int rows = 1);
