// The user at the session's desktop, where setup runs as someone else (an administrator whose
// name and password a standard user gave at the consent prompt): the current settings are that
// user's, in that user's own profile folder, not the administrator's.
#ifndef DESKTOP_USER_H
#define DESKTOP_USER_H

#include <windows.h>

// Whose settings one export call reads, worked out once at the call's start.
struct DesktopUser {
    // Another user than the caller owns the session's shell.
    bool another;
    // That user's profile folder in the ANSI code page, where it may be followed: listed in
    // the system's profile list, on a local fixed drive, and no link itself. Empty otherwise.
    char profile[MAX_PATH];
};

// Fills `user`. `another` is false wherever the user cannot be told for sure: no shell (setup
// run as a service), no process list of the session (Remote Desktop Services not running) or
// none that names the shell's user, any other call failing, or the caller at the desktop. The
// caller is the thread's user while it impersonates, else the process's.
void FindDesktopUser(DesktopUser *user);

// Whether the directory listing shows `path` as a folder (`folder`) or a file, and as no link:
// its entry in its parent's listing, never the place a link would lead to. What that user
// owns is checked so before anything below it is opened.
bool IsListedWithoutLink(const char *path, bool folder);

#endif
