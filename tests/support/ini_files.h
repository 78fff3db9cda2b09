// Test support: INI files put in place for the profile functions.
#ifndef FERROTEST_INI_FILES_H
#define FERROTEST_INI_FILES_H

#include <string>

namespace ferrotest
{

// INI files written whole or removed, the profile cache flushed before and after so that
// the next profile call reads the file as it is now.
void PutIni(const std::string &path, const std::string &text);
void RemoveIni(const std::string &path);
// The same for INI files in the Windows directory, by name.
void PutWindowsIni(const std::string &name, const std::string &text);
void RemoveWindowsIni(const std::string &name);
// The same for the user's VirtualStore copies of them (its folders made as needed). Every test
// that puts one removes it again: the library reads such a copy before the Windows directory's.
void PutVirtualStoreIni(const std::string &name, const std::string &text);
void RemoveVirtualStoreIni(const std::string &name);

} // namespace ferrotest

#endif
