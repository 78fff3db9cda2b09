// Inside the library: the error mode that every export runs in. An empty floppy, CD or card
// drive would otherwise raise the system's critical-error box, which holds the engine until
// somebody answers; the caller's own error mode comes back unchanged.
#ifndef QUIET_ERRORS_H
#define QUIET_ERRORS_H

#include <windows.h>

UINT QuietErrorsBegin(void);
void QuietErrorsEnd(UINT callersMode);

// An export's whole body: its work run between the two, and the work's answer.
template <typename Argument> int RunQuietly(int (*work)(Argument), Argument argument)
{
    UINT callersMode = QuietErrorsBegin();
    int answer = work(argument);
    QuietErrorsEnd(callersMode);
    return answer;
}

#endif
