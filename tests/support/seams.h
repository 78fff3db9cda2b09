// Test support: seams into a loaded module's imports, and the process's error mode.
#ifndef FERROTEST_SEAMS_H
#define FERROTEST_SEAMS_H

#include <windows.h>

namespace ferrotest
{

// Points the import slot `dll`!`function` of a module loaded in this process at
// `replacement`; answers the slot's old target, or nullptr when the module has no such import.
void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement);

// The calling process's error mode (SetErrorMode answers it; it is put straight back).
UINT CurrentErrorMode();

} // namespace ferrotest

#endif
