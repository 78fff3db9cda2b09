// Where a program of the kit lets the system look for libraries loaded by name: setup runs from a
// download folder, where a library named like one of the system's must never be loaded.
#ifndef LIBRARYSEARCH_H
#define LIBRARYSEARCH_H

#include <windows.h>

// Called first thing in a program: later loads by name, the system's own among them (the window
// code's theme library), look only in the system directory where the system can (Windows 8, and
// Vista and 7 with their update), else no longer in the current directory (XP SP1 on); with
// neither, as it was.
void KeepLibrarySearchInSystem(void);

// Called just before a child is started: a child would inherit the DLL directory with which
// KeepLibrarySearchInSystem may have taken the current directory out, so the system's default
// goes back; call KeepLibrarySearchInSystem again once the start has returned.
void LetChildSearchAsUsual(void);

// A library of the system directory, loaded by its full path; the libraries it needs are looked
// for there too (LOAD_WITH_ALTERED_SEARCH_PATH: XP, and Vista and 7 without their update, refuse
// the newer flag). NULL when it cannot be loaded.
HMODULE LoadSystemLibrary(const char *name);

// A function that an older Windows may lack, looked up at run time as the pointer type
// `Function`; NULL when `module` is NULL or lacks it. The cast is made here only.
template <typename Function> Function LibraryFunction(HMODULE module, const char *name)
{
    if (module == NULL)
        return NULL;
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The same for a function of kernel32.dll, which every process has loaded.
template <typename Function> Function KernelFunction(const char *name)
{
    return LibraryFunction<Function>(GetModuleHandleA("kernel32.dll"), name);
}

#endif
