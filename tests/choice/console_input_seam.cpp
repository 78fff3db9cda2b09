// Loaded into Ferropick.exe by the choice tests before its first instruction runs (an APC
// queued on its main thread while it is still suspended): it points the prompt's import of
// ReadConsoleInputA at a stand-in that hands out key records as the Windows console does.
//
// The Windows console keeps its input as UTF-16 and converts each key record for
// ReadConsoleInputA into the console's input code page. A character of two bytes there (a
// double-byte character typed through an input method under code page 932, 936, 949 or 950)
// becomes two copies of the record, the first carrying the lead byte and the second the trail
// byte; what does not fit the caller's buffer is kept for the next read on that handle. The
// prompt reads one record at a time, so the lead byte ends one read and the trail byte comes
// in the next. Wine converts each record to one byte of its own and never splits it.
//
// The stand-in reads the console's real records with ReadConsoleInputW and converts them in
// that way; everything else the prompt does goes to the real console. It signals the event
// "Local\FerroChoiceSeam-<process id>" once it is in place.
#include "seams.h"

#include <windows.h>
#include <stdio.h>

namespace
{

typedef BOOL(WINAPI *ReadConsoleInputFn)(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);

ReadConsoleInputFn g_readConsoleInputA;

// The records converted but not yet handed out: at most the trail byte's copy.
INPUT_RECORD g_kept[2];
DWORD g_keptCount = 0;

// Converts one record read with ReadConsoleInputW into `out` (one or two records).
DWORD SplitToConsoleCodePage(const INPUT_RECORD &wide, INPUT_RECORD out[2])
{
    out[0] = wide;
    if (wide.EventType != KEY_EVENT)
        return 1;
    const WCHAR ch = wide.Event.KeyEvent.uChar.UnicodeChar;
    char bytes[2] = {0, 0};
    int length = WideCharToMultiByte(GetConsoleCP(), 0, &ch, 1, bytes, sizeof bytes, NULL, NULL);
    if (length < 1)
        length = 1; // no character: the byte is 0
    for (int i = 0; i < length; ++i) {
        out[i] = wide;
        out[i].Event.KeyEvent.uChar.UnicodeChar = 0;
        out[i].Event.KeyEvent.uChar.AsciiChar = bytes[i];
    }
    return static_cast<DWORD>(length);
}

BOOL WINAPI SplittingReadConsoleInputA(HANDLE input, PINPUT_RECORD records, DWORD length,
                                       LPDWORD read)
{
    if (length == 0 || records == NULL || read == NULL)
        return g_readConsoleInputA(input, records, length, read);
    if (g_keptCount == 0) {
        INPUT_RECORD wide;
        DWORD count = 0;
        if (!ReadConsoleInputW(input, &wide, 1, &count))
            return FALSE;
        if (count == 0) {
            *read = 0;
            return TRUE;
        }
        g_keptCount = SplitToConsoleCodePage(wide, g_kept);
    }
    DWORD given = 0;
    while (given < length && given < g_keptCount) {
        records[given] = g_kept[given];
        ++given;
    }
    for (DWORD i = given; i < g_keptCount; ++i)
        g_kept[i - given] = g_kept[i];
    g_keptCount -= given;
    *read = given;
    return TRUE;
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    g_readConsoleInputA = reinterpret_cast<ReadConsoleInputFn>(
        ferrotest::PatchImport(GetModuleHandleA(NULL), "KERNEL32.dll", "ReadConsoleInputA",
                               reinterpret_cast<void *>(&SplittingReadConsoleInputA)));
    if (g_readConsoleInputA == NULL)
        return FALSE;
    char name[64];
    snprintf(name, sizeof name, "Local\\FerroChoiceSeam-%lu",
             static_cast<unsigned long>(GetCurrentProcessId()));
    HANDLE placed = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (placed != NULL) {
        SetEvent(placed);
        CloseHandle(placed);
    }
    return TRUE;
}
