// The shared path rules, called in-process: where a backslash counts as the last character,
// and that every builder either fits its result or leaves the buffer as it was.
#include "kitpaths.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

const UINT kShiftJis = 932;
const UINT kWestern = 1252;

// 0x95 0x5C is one Shift-JIS character whose second byte is the backslash's code.
TEST(KitPaths, LastBackslashStepsOverDoubleByteCharacters)
{
    ASSERT_TRUE(IsDBCSLeadByteEx(kShiftJis, 0x95)) << "no Shift-JIS table on this system";
    const struct {
        const char *path;
        int inShiftJis;
        int inWestern;
    } rows[] = {
        {"", -1, -1},
        {"KIT", -1, -1},
        {"C:\\", 2, 2},
        {"C:\\KIT\\SUB", 6, 6},
        {"\x95\x5C", -1, 1},
        {"C:\\\x95\x5C", 2, 4},
        {"C:\\\x95\x5C\\", 5, 5},
        {"\x81\x5C\x5C", 2, 2}, // a character, then a real backslash
        {"C:\\\x95", 2, 2},     // a lead byte at the very end stands alone
    };
    for (const auto &row : rows) {
        EXPECT_EQ(LastBackslash(row.path, kShiftJis), row.inShiftJis) << "932: " << row.path;
        EXPECT_EQ(LastBackslash(row.path, kWestern), row.inWestern) << "1252: " << row.path;
        size_t length = strlen(row.path);
        EXPECT_EQ(EndsInBackslash(row.path, kShiftJis),
                  length > 0 && row.inShiftJis == (int)length - 1)
            << "932: " << row.path;
        EXPECT_EQ(EndsInBackslash(row.path, kWestern),
                  length > 0 && row.inWestern == (int)length - 1)
            << "1252: " << row.path;
    }
}

enum Builder { kAppendText, kAppendBackslash, kJoinPath, kJoinRelative };

// Each builder on a buffer of `size` bytes that starts out holding `before`; the bytes behind
// the buffer must never be touched, nor the buffer itself when the result does not fit.
TEST(KitPaths, BuildersFitTheirResultOrChangeNothing)
{
    const struct {
        Builder builder;
        const char *before; // the buffer, or the directory for JoinPath and JoinRelative
        const char *text;   // the text or name appended
        size_t size;
        int result;
        const char *after;
    } rows[] = {
        {kAppendText, "C:\\KIT\\", "DDEFULL", 260, 1, "C:\\KIT\\DDEFULL"},
        {kAppendText, "abc", "de", 6, 1, "abcde"}, // exact fit
        {kAppendText, "abc", "de", 5, 0, "abc"},   // one byte short
        {kAppendText, "", "", 1, 1, ""},
        {kAppendBackslash, "C:\\KIT", "", 8, 1, "C:\\KIT\\"},
        {kAppendBackslash, "C:\\KIT", "", 7, 0, "C:\\KIT"},
        {kAppendBackslash, "C:\\", "", 4, 1, "C:\\"}, // a root ends in one already
        {kAppendBackslash, "", "", 4, 1, ""},         // an empty path stays relative
        {kJoinPath, "C:\\KIT", "SETUP.EXE", 17, 1, "C:\\KIT\\SETUP.EXE"},
        {kJoinPath, "C:\\KIT", "SETUP.EXE", 16, 0, nullptr},
        {kJoinPath, "C:\\", "BIN", 260, 1, "C:\\BIN"},
        {kJoinPath, "", "BIN", 260, 1, "\\BIN"}, // from the drive's root
        {kJoinPath, "", "", 2, 1, "\\"},
        {kJoinRelative, "C:\\KIT", "DDEFULL", 15, 1, "C:\\KIT\\DDEFULL"},
        {kJoinRelative, "C:\\KIT\\", "DDEFULL", 14, 0, nullptr},
        {kJoinRelative, "", "BIN", 4, 1, "BIN"}, // an empty directory stays relative
        {kJoinRelative, "", "BIN", 3, 0, nullptr},
    };
    const char kFill = '#';
    for (const auto &row : rows) {
        std::string what = std::to_string(row.builder) + " '" + row.before + "' '" + row.text +
                           "' size " + std::to_string(row.size);
        std::string memory(row.size + 8, kFill);
        char *buffer = &memory[0];
        int result = 0;
        switch (row.builder) {
        case kAppendText:
            strcpy(buffer, row.before);
            result = AppendText(buffer, row.size, row.text);
            break;
        case kAppendBackslash:
            strcpy(buffer, row.before);
            result = AppendBackslash(buffer, row.size);
            break;
        case kJoinPath:
            result = JoinPath(buffer, row.size, row.before, row.text);
            break;
        case kJoinRelative:
            result = JoinRelative(buffer, row.size, row.before, row.text);
            break;
        }
        EXPECT_EQ(result, row.result) << what;
        if (row.after != nullptr)
            EXPECT_STREQ(buffer, row.after) << what;
        else
            EXPECT_EQ(memory.substr(0, row.size), std::string(row.size, kFill)) << what;
        EXPECT_EQ(memory.substr(row.size), std::string(8, kFill)) << what << ": overrun";
    }
}

// `build` gives the full path of `name` in the directory `directory` reads, and refuses a buffer
// one byte short, leaving it untouched.
void ExpectFileInDirectory(int (*build)(char *, size_t, const char *),
                           UINT(WINAPI *directory)(LPSTR, UINT), const char *name)
{
    char dir[MAX_PATH];
    UINT length = directory(dir, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string expected = std::string(dir, length) + "\\" + name;
    char path[MAX_PATH];
    ASSERT_EQ(build(path, MAX_PATH, name), 1);
    EXPECT_EQ(path, expected);
    std::string memory(expected.size(), '#');
    EXPECT_EQ(build(&memory[0], expected.size(), name), 0);
    EXPECT_EQ(memory, std::string(expected.size(), '#'));
}

TEST(KitPaths, SystemFilePathNamesTheSystemDirectorysFile)
{
    ExpectFileInDirectory(SystemFilePath, GetSystemDirectoryA, "cmd.exe");
}

TEST(KitPaths, WindowsFilePathNamesTheWindowsDirectorysFile)
{
    ExpectFileInDirectory(WindowsFilePath, GetWindowsDirectoryA, "TW300.INI");
}

// A full path on a drive letter has the letter, a colon and a backslash; one on a share starts
// with two backslashes. Relative and drive-relative paths are neither.
TEST(KitPaths, DriveAndNetworkPaths)
{
    const struct {
        const char *path;
        bool drive;
        bool network;
    } rows[] = {
        {"C:\\KIT", true, false},
        {"z:\\", true, false},
        {"C:", false, false},
        {"C:KIT", false, false},   // relative to the drive's current directory
        {"1:\\KIT", false, false}, // not a letter
        {"@:\\", false, false},    // the characters just before A and after z
        {"{:\\", false, false},
        {"\\\\server\\share", false, true},
        {"\\KIT", false, false}, // from the current drive's root
        {"KIT", false, false},
        {"", false, false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(IsDrivePath(row.path), row.drive) << row.path;
        EXPECT_EQ(IsNetworkPath(row.path), row.network) << row.path;
    }
}

TEST(KitPaths, FitCheckAndDirectoryLength)
{
    EXPECT_TRUE(PathFits(MAX_PATH - 1));
    EXPECT_FALSE(PathFits(MAX_PATH));
    EXPECT_TRUE(PathFits(149, 150));
    EXPECT_FALSE(PathFits(150, 150));
    EXPECT_EQ(DirectoryLength("C:\\KIT"), 7u);
    EXPECT_EQ(DirectoryLength("C:\\"), 3u);
    EXPECT_EQ(DirectoryLength(""), 1u);
}

} // namespace
