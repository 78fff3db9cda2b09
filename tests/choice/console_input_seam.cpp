// Loaded into Ferropick.exe by the choice tests before its own code runs: its ReadConsoleInputA
// gets a double-byte character as two key records, as from the Windows console, where Wine's
// gives one.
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

// Converts one record read with ReadConsoleInputW into `out` as the Windows console does for
// ReadConsoleInputA: into the console's input code page, a character of two bytes there (typed
// through an input method under code page 932, 936, 949 or 950) as two copies of the record,
// the first with the lead byte and the second with the trail byte. Wine converts each record to
// one byte and never splits it.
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

// The console's real records, converted; what does not fit the caller's buffer is kept for the
// next read, as Windows keeps it, so a prompt that reads one record at a time gets the lead byte
// in one read and the trail byte in the next.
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

// Points the prompt's import at the stand-in (everything else goes to the real console), then
// signals "Local\FerroChoiceSeam-<process id>" for the test that waits for it.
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
