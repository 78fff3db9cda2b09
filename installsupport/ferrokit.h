// Ferrokit: the exports that the installation engine's script calls by name.
// Each takes one pointer and is __stdcall (on i686 the callee pops its argument; x86_64 has one
// calling convention).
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
