// Inside the library: a heap buffer that grows until a profile function's answer fits, so that
// nothing read is cut. It lives for one call and is freed before the call returns.
#ifndef SCRATCH_BUFFER_H
#define SCRATCH_BUFFER_H

#include <windows.h>

// text is NULL until the first use.
struct ScratchBuffer {
    char *text;
    DWORD size;
};

// Takes `startSize` bytes at first, then twice the size each time. False when that would pass
// the limit (an answer that still does not fit is given up rather than cut) or memory runs out;
// the buffer then stays as it was.
bool GrowScratch(ScratchBuffer *buffer, DWORD startSize);

void FreeScratch(ScratchBuffer *buffer);

#endif
