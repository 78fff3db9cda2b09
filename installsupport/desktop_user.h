// The user at the session's desktop, when the library runs as someone else.
//
// A standard user's consent prompt can ask for an administrator's name and password; setup,
// and this library inside it, then run as that administrator, whose local application data
// folder holds none of the desktop user's settings. That user is the owner of the shell.
#ifndef DESKTOP_USER_H
#define DESKTOP_USER_H

// Puts into `folder` (MAX_PATH bytes) the local application data folder of the user who owns
// the session's shell, when that user is not the caller (the thread's user when it
// impersonates, else the process's). False, with `folder` unspecified, where there is no shell
// (setup run as a service), its process or token cannot be read, the caller is that user, or
// the folder is unknown.
bool ReadDesktopUserLocalAppData(char *folder);

#endif
