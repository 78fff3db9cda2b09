// The fixture of the migration tests (migrate_*_test.cpp), which call DoUpdate of the real
// Ferrokit.dll: earlier INI files in the Windows directory and in the user's VirtualStore (made by
// hand: Wine redirects nothing there), the new TW300.INI under a scratch root, and the new file's
// text compared byte for byte. The earlier files and the VirtualStore copies are removed around
// every test.
#ifndef MIGRATE_FIXTURE_H
#define MIGRATE_FIXTURE_H

#include "kit_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using ferrotest::TempDir;
using kit::DoUpdate;

const char *const kEarlierFiles[] = {"TW300.INI", "TW200.INI", "TARNWL.INI"};

// Test texts are written with "\n"; INI files on disk use CRLF.
std::string Crlf(const std::string &text);

// Writes or removes a file behind the profile functions' back, dropping their cache.
void PutFile(const std::string &path, const std::optional<std::string> &text);

// The file's text with CRLF turned back into "\n", or nullopt when it does not exist.
std::optional<std::string> FileText(const std::string &path);

// A section of `count` keys with names of about `width` characters.
std::string ManyKeys(const char *section, int count, size_t width);

const std::optional<std::string> kNone;

// [Install] lines that give starting index 2 and 1.
const std::string kStartTwo = "[Install]\nInstalledBy=Setup 5.1\n";
const std::string kStartOne = "[Install]\nInstalledBy=Diruvov\n";

class MigrationTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit::Export("DoUpdate") != NULL) << "DoUpdate not exported by Ferrokit.dll";
        RemoveEarlierFiles();
    }
    void TearDown() override { RemoveEarlierFiles(); }

    // The VirtualStore copies too: any left behind would be read by later tests.
    static void RemoveEarlierFiles()
    {
        for (const char *name : kEarlierFiles) {
            ferrotest::RemoveWindowsIni(name);
            ferrotest::RemoveVirtualStoreIni(name);
        }
    }

    static void PutEarlier(const char *name, const std::optional<std::string> &text)
    {
        PutFile(ferrotest::WindowsFile(name), text);
    }
    static void PutInVirtualStore(const char *name, const std::optional<std::string> &text)
    {
        if (text)
            ferrotest::PutVirtualStoreIni(name, Crlf(*text));
        else
            ferrotest::RemoveVirtualStoreIni(name);
    }
    // The three earlier files in the Windows directory and the target before the call.
    static void PutFiles(const std::optional<std::string> &tw300,
                         const std::optional<std::string> &tw200,
                         const std::optional<std::string> &tarnwl, const std::string &target,
                         const std::optional<std::string> &targetBefore)
    {
        PutEarlier("TW300.INI", tw300);
        PutEarlier("TW200.INI", tw200);
        PutEarlier("TARNWL.INI", tarnwl);
        PutFile(target, targetBefore);
    }
};

#endif
