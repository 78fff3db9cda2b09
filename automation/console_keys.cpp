// Typing into another program's console: key events written into its input; see console_keys.h.
#include "console_keys.h"

namespace standin
{

WORD VirtualKeyOf(char c)
{
    SHORT scan = VkKeyScanA(c);
    return (WORD)(scan == -1 ? 0 : (scan & 0xff));
}

INPUT_RECORD KeyEvent(WORD virtualKey, unsigned char ch, DWORD controlKeyState, bool down)
{
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD &key = record.Event.KeyEvent;
    key.bKeyDown = down;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtualKey;
    key.wVirtualScanCode = (WORD)MapVirtualKeyA(virtualKey, 0);
    key.uChar.AsciiChar = (CHAR)ch;
    key.dwControlKeyState = controlKeyState;
    return record;
}

bool WriteKeyPress(HANDLE conin, WORD virtualKey, unsigned char ch, DWORD controlKeyState)
{
    INPUT_RECORD records[2] = {KeyEvent(virtualKey, ch, controlKeyState, true),
                               KeyEvent(virtualKey, ch, controlKeyState, false)};
    DWORD written = 0;
    return WriteConsoleInputA(conin, records, 2, &written) && written == 2;
}

bool WriteCharacterPress(HANDLE conin, wchar_t ch)
{
    INPUT_RECORD records[2] = {KeyEvent(0, 0, 0, true), KeyEvent(0, 0, 0, false)};
    records[0].Event.KeyEvent.uChar.UnicodeChar = ch;
    records[1].Event.KeyEvent.uChar.UnicodeChar = ch;
    DWORD written = 0;
    return WriteConsoleInputW(conin, records, 2, &written) && written == 2;
}

} // namespace standin
