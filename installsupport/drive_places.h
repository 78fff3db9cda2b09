// Inside the library: the current drive and directory, and each drive's own directory, as the
// locator moves and puts them back. Windows keeps each drive's directory in the "=X:"
// environment variables, which only the Microsoft runtime's _chdir updates: every change here
// does so too.
#ifndef DRIVE_PLACES_H
#define DRIVE_PLACES_H

#include <windows.h>

// Records the current directory as its drive's own, as the Microsoft runtime does.
void RememberDriveDirectory();

// _chdir that keeps the drive's remembered directory up to date. 1 on success.
int ChangeDirectory(const char *path);

// A current drive and its directory, noted so that a search can put them back.
struct SavedPlace {
    int drive; // 1 = A:, or 0 when the directory is on no drive letter
    char directory[MAX_PATH];
};

// Notes the current drive and directory. 0 when the directory cannot be read.
int SavePlace(SavedPlace *place);

// Makes the noted drive current again, then the very directory: a directory on no drive
// letter has no "=X:" to follow.
void RestorePlace(const SavedPlace *place);

// The own directory of a drive that a search visits without making it current, noted so that
// the visit leaves no trace there.
struct SavedDriveDirectory {
    int noted;                // 0: nothing to put back
    char name[4];             // its "=X:"
    int had;                  // whether that was set (and fit)
    char directory[MAX_PATH]; // what it held
};

// Notes the own directory of the drive that `path` names, when that is another drive than
// the one `current` (a full path) lies on: going to `path` moves that drive's directory too.
void SaveOtherDriveDirectory(const char *path, const char *current, SavedDriveDirectory *saved);

// Puts back what SaveOtherDriveDirectory noted, unset again where it was unset.
void RestoreDriveDirectory(const SavedDriveDirectory *saved);

#endif
