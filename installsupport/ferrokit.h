// Ferrokit: the exports that the installation engine's script calls by name.
// Each takes one 32-bit pointer and is __stdcall, so the callee pops its argument.
#ifndef FERROKIT_H
#define FERROKIT_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

int WINAPI FindTarnwell(char *rootOut);
int WINAPI IsTarnwellInDirectory(const char *directory);
int WINAPI CanInstallToDirectory(const char *directory);
int WINAPI DoUpdate(const char *installRoot);

// Inside the library only: every export runs between these two. An empty floppy, CD or card
// drive would otherwise raise the system's critical-error box, which holds the engine until
// somebody answers; the caller's own error mode comes back unchanged.
UINT QuietErrorsBegin(void);
void QuietErrorsEnd(UINT callersMode);

#ifdef __cplusplus
}

// An export's whole body: its work run between the two, and the work's answer.
template <typename Argument> int RunQuietly(int (*work)(Argument), Argument argument)
{
    UINT callersMode = QuietErrorsBegin();
    int answer = work(argument);
    QuietErrorsEnd(callersMode);
    return answer;
}
#endif

#endif
