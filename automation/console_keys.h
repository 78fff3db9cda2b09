// The stand-in user's keyboard: key presses written into a console's input, as a keyboard
// would make them, for the tests that type into a program's console and for the demo.
#ifndef STANDIN_CONSOLE_KEYS_H
#define STANDIN_CONSOLE_KEYS_H

#include <windows.h>

namespace standin
{

// The key that types the character `c` on the keyboard of this process, as Windows maps it; 0
// when no key types it.
WORD VirtualKeyOf(char c);

// One key event: the press (`down`) or the release of `virtualKey` with character `ch`.
INPUT_RECORD KeyEvent(WORD virtualKey, unsigned char ch, DWORD controlKeyState, bool down);

// Writes one key press and its release into a console's input at once.
bool WriteKeyPress(HANDLE conin, WORD virtualKey, unsigned char ch, DWORD controlKeyState = 0);

// Writes one character given by an input method, as a press and a release that carry it in
// UTF-16 and name no key (virtual key 0), into a console's input at once.
bool WriteCharacterPress(HANDLE conin, wchar_t ch);

} // namespace standin

#endif
