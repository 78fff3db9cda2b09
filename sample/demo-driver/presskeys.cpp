// presskeys: answers the console prompts of a running program as a person at its keyboard would,
// for the demo and the disk batch's end-to-end tests, where the batch's choice prompt runs in a
// console that the launcher never shows to us.
#include "console_keys.h"

#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <string.h>
#include <string>

namespace
{

const DWORD kKeyTimeoutMs = 30000;

struct KeySpec {
    WORD vk;
    char ch;
    DWORD state;
};

bool ParseKey(const char *text, KeySpec *key)
{
    key->state = 0;
    key->ch = 0;
    if (strlen(text) == 1) {
        key->vk = standin::VirtualKeyOf(text[0]);
        key->ch = text[0];
        return true;
    }
    if ((text[0] == 'F' || text[0] == 'f') && atoi(text + 1) >= 1 && atoi(text + 1) <= 12) {
        key->vk = (WORD)(VK_F1 + atoi(text + 1) - 1);
        return true;
    }
    static const struct {
        const char *name;
        WORD vk;
    } arrows[] = {{"UP", VK_UP}, {"DOWN", VK_DOWN}, {"LEFT", VK_LEFT}, {"RIGHT", VK_RIGHT}};
    for (size_t i = 0; i < sizeof arrows / sizeof arrows[0]; ++i) {
        if (_stricmp(text, arrows[i].name) == 0) {
            key->vk = arrows[i].vk;
            key->state = ENHANCED_KEY;
            return true;
        }
    }
    if (_stricmp(text, "CTRL+C") == 0) {
        key->vk = 'C';
        key->ch = 3;
        key->state = LEFT_CTRL_PRESSED;
        return true;
    }
    return false;
}

DWORD FindProcess(const char *image)
{
    DWORD pid = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry)) {
        if (_stricmp(entry.szExeFile, image) == 0) {
            pid = entry.th32ProcessID;
            break;
        }
    }
    CloseHandle(snap);
    return pid;
}

void PrintScreen(HANDLE conout)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(conout, &info))
        return;
    printf("    +----------------------------------------------------------------\n");
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        char cells[512];
        DWORD got = 0;
        COORD at = {0, row};
        DWORD width = info.dwSize.X < (SHORT)sizeof cells ? info.dwSize.X : sizeof cells;
        ReadConsoleOutputCharacterA(conout, cells, width, at, &got);
        while (got > 0 && (cells[got - 1] == ' ' || cells[got - 1] == '\0'))
            --got;
        for (DWORD i = 0; i < got; ++i)
            if ((unsigned char)cells[i] < 32)
                cells[i] = '.';
        printf("    | %.*s\n", (int)got, cells);
    }
    printf("    +----------------------------------------------------------------\n");
    fflush(stdout);
}

// Attaches to the console of `image` once it waits for a key, then presses `key`.
bool PressKey(const char *image, const KeySpec &key, const char *label)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (GetTickCount() - start > kKeyTimeoutMs) {
            fprintf(stderr, "presskeys: %s did not wait for a key in time\n", image);
            return false;
        }
        DWORD pid = FindProcess(image);
        if (pid == 0 || !AttachConsole(pid)) {
            Sleep(50);
            continue;
        }
        HANDLE conin =
            CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        NULL, OPEN_EXISTING, 0, NULL);
        HANDLE conout =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        NULL, OPEN_EXISTING, 0, NULL);
        DWORD mode = 1;
        bool waiting = conin != INVALID_HANDLE_VALUE && GetConsoleMode(conin, &mode) && mode == 0;
        bool pressed = false;
        if (waiting) {
            INPUT_RECORD records[2] = {
                standin::KeyEvent(key.vk, (unsigned char)key.ch, key.state, true),
                standin::KeyEvent(key.vk, (unsigned char)key.ch, key.state, false)};
            // The press first, and the release only once the press is taken: a program
            // that ends on the press leaves the release unread, and nobody waits for it.
            DWORD written = 0;
            pressed = WriteConsoleInputA(conin, records, 1, &written) && written == 1;
            if (pressed) {
                DWORD pending = 1;
                while (GetNumberOfConsoleInputEvents(conin, &pending) && pending > 0 &&
                       GetTickCount() - start < kKeyTimeoutMs)
                    Sleep(20);
                WriteConsoleInputA(conin, records + 1, 1, &written);
                Sleep(300); // let the batch react before the screen is read
                printf("  pressed %s:\n", label);
                PrintScreen(conout);
            }
        }
        if (conin != INVALID_HANDLE_VALUE)
            CloseHandle(conin);
        if (conout != INVALID_HANDLE_VALUE)
            CloseHandle(conout);
        FreeConsole();
        if (pressed)
            return true;
        Sleep(50);
    }
}

} // namespace

//   presskeys <image-name> <key> [<key>...]
// For each key it waits until a process with that image name runs and sits in a key read (its
// console input mode is 0), then writes the key press into that console's input and prints the
// console screen. Keys: one character ("y", "3"), or F1..F12, UP, DOWN, LEFT, RIGHT, CTRL+C.
int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: presskeys <image-name> <key> [<key>...]\n");
        return 2;
    }
    SetConsoleCtrlHandler(NULL, TRUE);
    FreeConsole();
    for (int i = 2; i < argc; ++i) {
        KeySpec key;
        if (!ParseKey(argv[i], &key)) {
            fprintf(stderr, "presskeys: unknown key %s\n", argv[i]);
            return 2;
        }
        if (!PressKey(argv[1], key, argv[i]))
            return 1;
    }
    return 0;
}
