// Inside the library: the profile functions, tried again while another program holds the file
// (an applet saving, a backup or sync tool), within one short allowance for a whole export's
// call; a file still busy is reported as such, never read as the profile function's default.
#ifndef BUSY_FILES_H
#define BUSY_FILES_H

#include "scratch_buffer.h"

#include <windows.h>

// Waiting for busy files, in all, for one call: a file that stays busy must not hold setup for
// minutes, one busy for a moment is waited for. Between tries of a busy file, the pause.
const DWORD kBusyAllowanceMs = 2000;
const DWORD kBusyPauseMs = 50;

// The waiting for busy files done so far in one call; starts at {0}.
struct BusyWait {
    DWORD waitedMs;
};

// Results of a whole read besides a length.
const long kTooBig = -1;
const long kStillBusy = -2;

// GetPrivateProfileStringA with an empty default, tried again while the file is busy. False
// when it stayed busy: the default it gave then says nothing about the file.
bool ReadProfileString(const char *file, const char *section, const char *key, char *buffer,
                       DWORD size, DWORD *length, BusyWait *wait);

// WritePrivateProfileStringA, tried again while the file is busy. Any other failure is left as
// it is: the write's result was never used.
void WriteProfileValue(const char *file, const char *section, const char *key, const char *value,
                       BusyWait *wait);

// Reads a value whole, or with no key the section's key names (each ended by a zero byte), into
// `buffer`, grown as needed. Returns the number of characters read (0: missing, or empty),
// kTooBig when it cannot be held, or kStillBusy when the file stayed busy.
long ReadProfileWhole(const char *file, const char *section, const char *key, ScratchBuffer *buffer,
                      BusyWait *wait);

#endif
