// Ferropick: the disk batch's prompt. "Ferropick" chooses from "YN", "Ferropick /C[:]set" from
// the set (1 to 254 characters); it reads one key from the console itself, echoes it, and exits
// with the key's 1-based position, or with 0 at once for anything else.

// stdio.h first: in a 64-bit build windows.h brings in C++ library headers that switch printf
// back to MinGW's own formatter, which the build turns off (choice/CMakeLists.txt).
#include <stdio.h>

#include "librarysearch.h"

#include <windows.h>
#include <string.h>

namespace
{

const int kSetBufferSize = 256;
const int kMaxSetLength = 254;
// No key could be read at all: there is no usable console.
const int kExitNoConsole = 255;
// After the console has been read once, this many failed reads in a row mean it has gone.
const int kMaxFailedReadsInARow = 8;
const char kDoubleByteRefused[] =
    "Ferropick: the choice set holds a double-byte character; choices must be single-byte "
    "characters.\n";

// Two-code PC keyboard sequences for keys that carry no character. Each row gives
// the second code for the plain key and with Shift, Ctrl and Alt held (0: no code).
enum KeyGroup {
    kFunctionKey, // F1 to F12: first code 0
    kCursorBlock, // the separate cursor and editing block (ENHANCED_KEY): 224, or 0 with Alt
    kKeypad,      // numeric keypad with Num Lock off, and its operators: first code 0
};

struct ExtendedKey {
    WORD virtualKey;
    KeyGroup group;
    unsigned char plain, shift, ctrl, alt;
};

const ExtendedKey kExtendedKeys[] = {
    {VK_F1, kFunctionKey, 59, 84, 94, 104},
    {VK_F2, kFunctionKey, 60, 85, 95, 105},
    {VK_F3, kFunctionKey, 61, 86, 96, 106},
    {VK_F4, kFunctionKey, 62, 87, 97, 107},
    {VK_F5, kFunctionKey, 63, 88, 98, 108},
    {VK_F6, kFunctionKey, 64, 89, 99, 109},
    {VK_F7, kFunctionKey, 65, 90, 100, 110},
    {VK_F8, kFunctionKey, 66, 91, 101, 111},
    {VK_F9, kFunctionKey, 67, 92, 102, 112},
    {VK_F10, kFunctionKey, 68, 93, 103, 113},
    {VK_F11, kFunctionKey, 133, 135, 137, 139},
    {VK_F12, kFunctionKey, 134, 136, 138, 140},
    {VK_HOME, kCursorBlock, 71, 71, 119, 151},
    {VK_UP, kCursorBlock, 72, 72, 141, 152},
    {VK_PRIOR, kCursorBlock, 73, 73, 132, 153},
    {VK_LEFT, kCursorBlock, 75, 75, 115, 155},
    {VK_RIGHT, kCursorBlock, 77, 77, 116, 157},
    {VK_END, kCursorBlock, 79, 79, 117, 159},
    {VK_DOWN, kCursorBlock, 80, 80, 145, 160},
    {VK_NEXT, kCursorBlock, 81, 81, 118, 161},
    {VK_INSERT, kCursorBlock, 82, 82, 146, 162},
    {VK_DELETE, kCursorBlock, 83, 83, 147, 163},
    // Alt on the keypad digits types character codes, so they have no Alt code.
    {VK_HOME, kKeypad, 71, 71, 119, 0},
    {VK_UP, kKeypad, 72, 72, 141, 0},
    {VK_PRIOR, kKeypad, 73, 73, 132, 0},
    {VK_LEFT, kKeypad, 75, 75, 115, 0},
    {VK_CLEAR, kKeypad, 76, 76, 143, 0},
    {VK_RIGHT, kKeypad, 77, 77, 116, 0},
    {VK_END, kKeypad, 79, 79, 117, 0},
    {VK_DOWN, kKeypad, 80, 80, 145, 0},
    {VK_NEXT, kKeypad, 81, 81, 118, 0},
    {VK_INSERT, kKeypad, 82, 82, 146, 0},
    {VK_DELETE, kKeypad, 83, 83, 147, 0},
    // The operators and Enter carry characters unless Ctrl or Alt is held.
    {VK_DIVIDE, kKeypad, 0, 0, 149, 164},
    {VK_MULTIPLY, kKeypad, 0, 0, 150, 55},
    {VK_SUBTRACT, kKeypad, 0, 0, 142, 74},
    {VK_ADD, kKeypad, 0, 0, 144, 78},
    {VK_RETURN, kKeypad, 0, 0, 0, 166},
};

// The navigation keys exist twice; ENHANCED_KEY tells the cursor block from the keypad.
bool IsNavigationKey(WORD vk)
{
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
}

// Console devices, opened on first use and kept until the process ends.
HANDLE g_conin = INVALID_HANDLE_VALUE;
HANDLE g_conout = INVALID_HANDLE_VALUE;
// Second code of an extended key whose first code was already returned; -1 if none.
int g_pendingCode = -1;
// Set once the lead byte of a double-byte character has been read, until its trail byte has.
bool g_trailByteDue = false;

// What a code of the console key read is.
enum KeyKind {
    kExtendedCode,        // one of the two codes of a key without a character
    kTypedCharacter,      // a character of one byte
    kDoubleByteCharacter, // the lead byte of a character of two bytes, which no set holds
};

unsigned char UpperAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Fills `first` and `second` for a key press without a character; false if the key has no code.
bool LookUpExtendedKey(const KEY_EVENT_RECORD &key, int *first, int *second)
{
    const DWORD state = key.dwControlKeyState;
    const bool enhanced = (state & ENHANCED_KEY) != 0;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    const bool shift = (state & SHIFT_PRESSED) != 0;
    for (size_t i = 0; i < sizeof kExtendedKeys / sizeof kExtendedKeys[0]; ++i) {
        const ExtendedKey &row = kExtendedKeys[i];
        if (row.virtualKey != key.wVirtualKeyCode)
            continue;
        if (IsNavigationKey(row.virtualKey) && (row.group == kCursorBlock) != enhanced)
            continue;
        const int code = alt ? row.alt : ctrl ? row.ctrl : shift ? row.shift : row.plain;
        if (code == 0)
            return false;
        *first = (row.group == kCursorBlock && !alt) ? 224 : 0;
        *second = code;
        return true;
    }
    return false;
}

// Whether `byte` begins a character of two bytes in the console's input code page, which is
// the code page of ReadConsoleInputA's characters (the ANSI code page may differ).
bool IsConsoleLeadByte(unsigned char byte)
{
    const UINT codePage = GetConsoleCP();
    return codePage != 0 && IsDBCSLeadByteEx(codePage, byte);
}

// Reads one key press from the console with the input mode set to 0. Returns the code (0 to
// 255), or -1 on failure, and its kind; for a double-byte character the code is its lead byte
// and `trailByte` its trail byte. The saved mode is restored on every path.
int ReadConsoleKey(KeyKind *kind, char *trailByte)
{
    DWORD savedMode = 0;
    if (!GetConsoleMode(g_conin, &savedMode))
        return -1;
    if (!SetConsoleMode(g_conin, 0))
        return -1;
    int code = -1;
    int leadByte = -1;
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(g_conin, &record, 1, &count) || count == 0)
            break;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
            continue;
        const unsigned char ch = static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
        if (ch != 0) {
            // The console hands a double-byte character over as two key presses of one byte
            // each, the trail byte in a read of its own: it is taken with its lead byte, never
            // as a key. A trail byte whose lead byte came with a failed read is dropped.
            if (g_trailByteDue) {
                g_trailByteDue = false;
                if (leadByte < 0)
                    continue;
                code = leadByte;
                *trailByte = static_cast<char>(ch);
                *kind = kDoubleByteCharacter;
                break;
            }
            if (IsConsoleLeadByte(ch)) {
                leadByte = ch;
                g_trailByteDue = true;
                continue;
            }
            code = ch;
            *kind = kTypedCharacter;
            break;
        }
        int first = 0;
        int second = 0;
        if (LookUpExtendedKey(record.Event.KeyEvent, &first, &second)) {
            // A key without a character ends a lead byte that came alone: the next character
            // typed is a key of its own, not that lead byte's trail.
            g_trailByteDue = false;
            code = first;
            g_pendingCode = second;
            break;
        }
        // Shift, Ctrl or Alt alone: nothing to return, keep reading.
    }
    SetConsoleMode(g_conin, savedMode);
    return code;
}

// The console key read: a pending second code first, else a key from the console, echoed to
// the console output as typed (one byte, or both bytes of a double-byte character).
int ReadKeyWithEcho(KeyKind *kind)
{
    *kind = kExtendedCode;
    if (g_pendingCode >= 0) {
        const int code = g_pendingCode;
        g_pendingCode = -1;
        return code;
    }
    if (g_conin == INVALID_HANDLE_VALUE)
        g_conin = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (g_conin == INVALID_HANDLE_VALUE)
        return -1;
    char echo[2] = {0, 0};
    const int code = ReadConsoleKey(kind, &echo[1]);
    if (code < 0)
        return -1;
    if (g_conout == INVALID_HANDLE_VALUE)
        g_conout = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    echo[0] = static_cast<char>(code);
    const DWORD length = *kind == kDoubleByteCharacter ? 2 : 1;
    DWORD written = 0;
    if (g_conout == INVALID_HANDLE_VALUE ||
        !WriteConsoleA(g_conout, echo, length, &written, NULL) || written == 0)
        return -1;
    return code;
}

// The set comes from the command line in the ANSI code page, typed characters arrive in the
// console's input code page: a character above 127 is carried over into the ANSI code page.
// Returns -1 for a character with no exact counterpart there: no look-alike is taken.
int KeyInAnsiCodePage(unsigned char key)
{
    const UINT consoleCodePage = GetConsoleCP();
    if (key < 128 || consoleCodePage == 0 || consoleCodePage == GetACP())
        return key;
    char in = static_cast<char>(key);
    wchar_t wide = 0;
    if (MultiByteToWideChar(consoleCodePage, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1)
        return -1;
    char out = 0;
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, &out, 1, NULL, &lossy) != 1 ||
        lossy)
        return -1;
    return static_cast<unsigned char>(out);
}

// Parses the command line into `set`; false when it is refused.
bool ParseChoiceSet(int argc, char **argv, char set[kSetBufferSize])
{
    if (argc <= 1) {
        strcpy(set, "YN");
        return true;
    }
    if (argc > 2)
        return false;
    const char *arg = argv[1];
    if (arg[0] != '/' || UpperAsciiLetter(static_cast<unsigned char>(arg[1])) != 'C')
        return false;
    const char *rest = arg + 2;
    if (*rest == ':')
        ++rest;
    const size_t length = strlen(rest);
    if (length < 1 || length > static_cast<size_t>(kMaxSetLength))
        return false;
    memcpy(set, rest, length + 1);
    return true;
}

// Whether the set holds a double-byte character of the ANSI code page (the command line's). Such
// a set is refused with a line on standard error: one key gives one byte, so the character
// could never be chosen, and its second byte could pass for a character of its own and shift
// the positions of the keys after it.
bool HoldsDoubleByteCharacter(const char *set)
{
    for (const char *p = set; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)))
            return true;
    }
    return false;
}

bool StdoutIsConsole()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

} // namespace

int main(int argc, char **argv)
{
    KeepLibrarySearchInSystem();
    char set[kSetBufferSize];
    if (!ParseChoiceSet(argc, argv, set))
        return 0;
    if (HoldsDoubleByteCharacter(set)) {
        fputs(kDoubleByteRefused, stderr);
        return 0;
    }
    for (char *p = set; *p; ++p)
        *p = static_cast<char>(UpperAsciiLetter(static_cast<unsigned char>(*p)));

    const bool flush = StdoutIsConsole();
    bool anyKeyRead = false;
    int failedInARow = 0;
    for (;;) {
        printf("[%s]? ", set);
        if (flush)
            fflush(stdout);
        KeyKind kind = kExtendedCode;
        const int code = ReadKeyWithEcho(&kind);
        if (code >= 0) {
            anyKeyRead = true;
            failedInARow = 0;
            // Extended keys' codes are compared as they are; only typed characters are
            // converted. A double-byte character is no choice: a set holds single bytes.
            int key = UpperAsciiLetter(static_cast<unsigned char>(code));
            if (kind == kTypedCharacter)
                key = KeyInAnsiCodePage(static_cast<unsigned char>(key));
            else if (kind == kDoubleByteCharacter)
                key = -1;
            for (int i = 0; key >= 0 && set[i]; ++i) {
                if (static_cast<unsigned char>(set[i]) == key)
                    return i + 1;
            }
        } else if (!anyKeyRead || ++failedInARow >= kMaxFailedReadsInARow) {
            // No console to read from: prompting again would never end.
            fflush(stdout);
            return kExitNoConsole;
        }
        printf("\a\n");
        if (flush)
            fflush(stdout);
    }
}
