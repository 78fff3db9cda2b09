// The switches of the seam library (launch_seam.cpp): variables of the launcher's environment,
// inherited from the test, each making the launcher's calls answer as Windows does where Wine
// does not. Both the seam and the tests that set a switch take its name from here.
#ifndef SEAM_SWITCHES_H
#define SEAM_SWITCHES_H

// File that each recorded call is appended to, one line each.
const char kSeamLog[] = "FERRO_SEAM_LOG";

// When set, starting a program named ...\SETUP.EXE with CreateProcessA fails with
// ERROR_ELEVATION_REQUIRED (740), as Windows answers a caller that is not elevated for a program
// it takes for an installer; Wine starts such programs as any other.
const char kSeamElevationRequired[] = "FERRO_SEAM_ELEVATION";

// kConsentRefused: the shell's start fails with ERROR_CANCELLED, as when the user refuses the
// consent prompt; otherwise the real shell starts it.
const char kSeamConsent[] = "FERRO_SEAM_CONSENT";
const char kConsentRefused[] = "refused";

// Pairs "<from>><to>", each followed by |: right after the "consent", before the shell starts
// anything, each <from> is copied over <to> (with no <from>, <to> is deleted), as the user at
// the desktop may change the medium then.
const char kSeamSwapAtConsent[] = "FERRO_SEAM_SWAP";

// At the launcher's own elevated start, the seam answers GetFileSecurityA for a folder the
// launcher made with a security descriptor with that descriptor, as Windows would (Wine applies
// none); kWineRoomSecurity lets Wine's own answer through.
const char kSeamRoomSecurity[] = "FERRO_SEAM_ROOM_SECURITY";
const char kWineRoomSecurity[] = "wine";

// At the launcher's own elevated start, GetTokenInformation answers TokenElevation 0, as Windows
// does for a limited token; Wine's token says elevated.
const char kSeamNotElevated[] = "FERRO_SEAM_NOT_ELEVATED";

// 16 hex digits: at the launcher's own elevated start, the first CryptGenRandom of 8 bytes
// answers them, as a random draw may fall on a name that exists; Wine's draws cannot be steered.
const char kSeamFirstRandom[] = "FERRO_SEAM_FIRST_RANDOM";

// The network provider's WNetGetUniversalNameA answers "<value>\rest" for "X:\rest";
// kSeamFails: it fails with ERROR_NOT_CONNECTED. Wine's own provider knows no connection behind
// the test prefix's network drive.
const char kSeamUniversalName[] = "FERRO_SEAM_UNIVERSAL";

// "X:<answer>": QueryDosDeviceA of "X:" answers <answer>, as Windows does for a drive made with
// subst ("\??\C:\KITS"); Wine's drives are no subst, and its own subst drives cannot be used for
// files.
const char kSeamSubstDrive[] = "FERRO_SEAM_SUBST";

// A Windows without SetDefaultDllDirectories, where the launcher falls back to a DLL directory:
// the seam sets this one on load (one that can be seen, unlike the launcher's ""),
// GetProcAddress finds no SetDefaultDllDirectories, the launcher's SetDllDirectoryA calls are
// recorded, and so is the DLL directory at each start of a child.
const char kSeamDllDirectory[] = "FERRO_SEAM_DLL_DIRECTORY";

// GetShortPathNameW answers as on a volume whose short names are turned off: with the long name
// unchanged, or with kSeamFails not at all. Wine makes a short name for every name.
const char kSeamNoShortNames[] = "FERRO_SEAM_NO_SHORT_NAMES";

// "copy:<error>:<tries>" or "start:<error>:<tries>": the first <tries> copies of SETUP.EXE into
// DDEFULL (CopyFileA; the clean room's DDEFULL too, counted on their own), or starts of a child
// (CreateProcessA), fail with <error>, as while a virus scanner holds the file just copied;
// "always" for <tries> fails every one. Each refused try is recorded with the milliseconds since
// the first. Wine has no scanner that holds files.
const char kSeamHeld[] = "FERRO_SEAM_HELD";

// The value of a switch that makes the stand-in call fail outright.
const char kSeamFails[] = "fail";

#endif
