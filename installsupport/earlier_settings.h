// Where an earlier product's settings file is read: the earlier products write to the Windows
// directory without a manifest, so under user account control their writes, and the user's
// current settings, go to the user's VirtualStore; the elevated engine is never redirected, so the
// copy there is looked for by full path.
#ifndef EARLIER_SETTINGS_H
#define EARLIER_SETTINGS_H

#include "desktop_user.h"

#include <windows.h>

// Puts into `path` (MAX_PATH bytes) where the earlier settings file `name` (a bare name such
// as TW300.INI) is read: the full path of a VirtualStore copy of the Windows directory's file
// when one exists, else `name` itself, which the profile functions look for in the Windows
// directory. Where another user is at the desktop (`desktop`, found once for the call), that
// user's copy is the only one looked for, and only where no part of its path below that
// user's profile folder is a link; the caller's own copy, not that user's settings, is never
// read then. Otherwise it is the calling user's copy. Without a VirtualStore (Windows XP, no
// local application data folder) or where its path does not fit, it is always the bare name.
void LocateEarlierSettings(const DesktopUser &desktop, char *path, const char *name);

#endif
