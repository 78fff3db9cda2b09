// The path rules that the programs of the kit share: ANSI paths in fixed buffers, a backslash
// added only where the last character (never a double-byte character's second byte) is not one,
// and nothing written where the result would not fit, since a shortened path could name another
// file.
#ifndef KITPATHS_H
#define KITPATHS_H

#include <windows.h>
#include <stddef.h>

// The size in bytes of the character that begins at `text`: 2 for a double-byte character of
// `codePage`, else 1 (0 at the terminator). Every scan of an ANSI path or text steps by it, so
// that the second byte of a character (which can be the byte of \\, B or any letter) is never
// taken for a character of its own.
size_t CharacterSize(const char *text, UINT codePage = CP_ACP);
// The first character `c` (a single-byte character) of `text`, or NULL when there is none.
const char *FindCharacter(const char *text, char c, UINT codePage = CP_ACP);

// Index of the last backslash of `path`, stepping over double-byte characters whose second
// byte could look like one; -1 when there is none. `codePage` is CP_ACP unless a caller
// must read a path as some other code page would.
int LastBackslash(const char *path, UINT codePage = CP_ACP);
// Whether the last character of `path` is a backslash; an empty path has no last character.
bool EndsInBackslash(const char *path, UINT codePage = CP_ACP);

// Whether a path of `length` characters fits a buffer of `size` bytes with its terminator.
inline bool PathFits(size_t length, size_t size = MAX_PATH)
{
    return length < size;
}
// The length of `directory` once it ends in a backslash, as JoinPath forms it.
size_t DirectoryLength(const char *directory);

// Bounded building in buffers of `size` bytes (terminator included). Each returns 1, or 0
// and leaves the buffer unchanged when the result would not fit.
//
// AppendText: `text` after what the buffer holds.
// AppendBackslash: a backslash unless the buffer ends in one or is empty (an empty path
//   stays relative: "" and "BIN" give "BIN").
// JoinPath: `directory`, a backslash unless it ends in one (an empty directory gets one, so
//   "" and "BIN" give "\BIN", from the drive's root), then `name`.
// JoinRelative: the same, but an empty directory stays relative: "" and "BIN" give "BIN".
int AppendText(char *buffer, size_t size, const char *text);
int AppendBackslash(char *buffer, size_t size);
int JoinPath(char *buffer, size_t size, const char *directory, const char *name);
int JoinRelative(char *buffer, size_t size, const char *directory, const char *name);
// SystemFilePath: the full path of `name` in the system directory, for a system program or
//   library that must never be found by the search order instead; 0 also when the system
//   directory cannot be read.
int SystemFilePath(char *buffer, size_t size, const char *name);
// WindowsFilePath: the same in the Windows directory, where the profile functions look for a
//   file given by its bare name.
int WindowsFilePath(char *buffer, size_t size, const char *name);

// Whether `path` is a full path on a drive letter ("X:\...") or on a network share ("\\...").
bool IsDrivePath(const char *path);
bool IsNetworkPath(const char *path);

// Whether `name` converts to the ANSI code page and back unchanged. A best-fit look-alike
// counts as a change: it may name some other file (Lodz for a folder with Polish letters).
bool ConvertsExactly(const wchar_t *name);
// The ANSI form of the existing `path` into `buffer` (`size` bytes): the path itself where it
// converts exactly, else its short name where that does. 0 where neither does (short names
// can be turned off for a volume) or the result does not fit.
int ExactAnsiPath(const wchar_t *path, char *buffer, size_t size);

#endif
