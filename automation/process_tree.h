// Ending a started process with every process below it, for the automation and the tests: what
// they started must not outlive them, whatever happened.
#ifndef PROCESS_TREE_H
#define PROCESS_TREE_H

#include <windows.h>

namespace standin
{

// Ends `processId` and every process below it; the number ended. Children are found before
// their parent is ended, so that none is left without one and missed.
int EndProcessTree(DWORD processId);
// Ends a started process with every process below it, where it is still running, and lets go
// of its handles (`process` is cleared); the number ended.
int EndProcess(PROCESS_INFORMATION &process);

} // namespace standin

#endif
