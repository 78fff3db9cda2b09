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

#ifdef __cplusplus
}
#endif

#endif
