// Where a program of the kit lets the system look for libraries that are loaded by name.
#ifndef LIBRARYSEARCH_H
#define LIBRARYSEARCH_H

#include <windows.h>

// The setup programs run from the distribution folder, often a download folder. The system's
// own code loads further libraries by name once the program runs (the window code its theme
// library, for one), and those are looked for in the program's folder first: a library of
// that name lying beside the program would run inside setup. Called first thing in a
// program, this keeps such loads to the system directory where the system can (Windows 8,
// and Vista and 7 with their update), else takes the current directory out of the search
// (XP SP1 on); on a system with neither the search stays as it was.
void KeepLibrarySearchInSystem(void);

// Where KeepLibrarySearchInSystem had to take the current directory out with a DLL directory,
// a child process inherits that directory and would not search as Windows normally does.
// Called just before a child is started, this puts the system's default back; call
// KeepLibrarySearchInSystem again once the start has returned.
void LetChildSearchAsUsual(void);

// A library of the system directory, loaded by its full path, never from wherever the search
// would find a library of that name first. The libraries it needs in turn are looked for in
// the system directory too (LOAD_WITH_ALTERED_SEARCH_PATH; not the newer flag that names only
// the system directory, which XP and Vista and 7 without their update refuse). NULL when it
// cannot be loaded.
HMODULE LoadSystemLibrary(const char *name);

// A function of a loaded library, looked up by name at run time because an older Windows may
// lack it, as the function pointer type `Function`; NULL when `module` is NULL or has no such
// function. GetProcAddress gives a generic pointer: the cast to the real type is made here only.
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
