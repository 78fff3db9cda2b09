// The shipped library as the installation engine uses it: loaded from the kit folder, each
// export bound by its plain name and called with one pointer on the stack.
#ifndef KIT_LIBRARY_H
#define KIT_LIBRARY_H

#include "ferrotest.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace kit
{

// The library stays loaded for the rest of the test program once bound.
inline HMODULE Library()
{
    static HMODULE module = LoadLibraryA(ferrotest::KitFile("Ferrokit.dll").c_str());
    return module;
}

inline FARPROC Export(const char *name)
{
    return Library() ? GetProcAddress(Library(), name) : NULL;
}

#if defined(__i386__)
// Only 32-bit x86 has a choice of calling conventions: the engine calls each export as
// __stdcall, so the callee must pop its argument. (x86_64 Windows has one convention, and the
// caller always owns the stack, so there is nothing to check there.)
const bool kStackBalanceChecked = true;

// Calls `fn` with `arg` pushed as its only argument and reports how far ESP moved across the
// call: 0 when the callee popped its argument (__stdcall), -4 when it left it to the caller.
inline int CallWithStackDelta(FARPROC fn, const void *arg, int *stackDelta)
{
    int result;
    int delta;
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "pushl %%ebx\n\t"
                     "call *%%edi\n\t"
                     "movl %%esp, %%ecx\n\t"
                     "subl %%esi, %%ecx\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=a"(result), "=c"(delta)
                     : "b"(arg), "D"(fn)
                     : "edx", "esi", "memory", "cc");
    *stackDelta = delta;
    return result;
}
#else
const bool kStackBalanceChecked = false;

inline int CallWithStackDelta(FARPROC fn, const void *arg, int *stackDelta)
{
    *stackDelta = 0;
    return reinterpret_cast<int(WINAPI *)(const void *)>(reinterpret_cast<void *>(fn))(arg);
}
#endif

// Calls an export by name as the engine does; on i686 every call also checks that the stack
// came back balanced.
inline int Call(const char *name, const void *arg)
{
    FARPROC fn = Export(name);
    if (fn == NULL) {
        ADD_FAILURE() << "export " << name << " not bound";
        return -1;
    }
    int delta = 0;
    int result = CallWithStackDelta(fn, arg, &delta);
    EXPECT_EQ(delta, 0) << name << " left the stack unbalanced";
    return result;
}

inline int FindTarnwell(char *buffer)
{
    return Call("FindTarnwell", buffer);
}
inline int IsTarnwellInDirectory(const char *dir)
{
    return Call("IsTarnwellInDirectory", dir);
}
inline int CanInstallToDirectory(const char *dir)
{
    return Call("CanInstallToDirectory", dir);
}
inline int DoUpdate(const char *root)
{
    return Call("DoUpdate", root);
}

// Routes the library's import `dll`!`function` to `replacement`, so that a test sees the
// library's own calls; `*real` gets the import's target, and keeps its value when the
// library has no such import.
template <typename T> void Seam(const char *dll, const char *function, T replacement, T *real)
{
    void *original =
        ferrotest::PatchImport(Library(), dll, function, reinterpret_cast<void *>(replacement));
    if (original != nullptr)
        *real = reinterpret_cast<T>(original);
}

} // namespace kit

#endif
