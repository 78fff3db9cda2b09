// The three binaries of the kit, read from their files as data: built for the machine under
// test, of the right kind, importing only the system libraries allowed to each, and carrying
// their version information.
#include "ferrotest.h"
#include "pe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string.h>
#include <vector>

namespace
{

struct VersionString {
    const char *key;
    const char *text;
};

struct KitBinary {
    const char *file;
    bool dll;
    WORD subsystem; // of a program; a library runs in its caller's, and is not looked at
    std::vector<std::string> imports; // the DLLs it may import, upper case
    DWORD versionMS, versionLS;       // file and product version alike
    DWORD fileType;
    std::vector<VersionString> strings; // of the U.S. English block; other keys are absent
    bool asInvoker;                     // carries a manifest that declares the caller's rights
    bool dpiAware; // and that it draws itself at the screen's DPI; nothing else
};

void PrintTo(const KitBinary &binary, std::ostream *os)
{
    *os << binary.file;
}

// Every key that one of the binaries carries; each binary has only those listed for it.
const char *const kVersionKeys[] = {"CompanyName",  "FileDescription", "FileVersion",
                                    "InternalName", "LegalTrademarks", "OriginalFilename",
                                    "ProductName",  "ProductVersion"};

const KitBinary kBinaries[] = {
    // GDI32, a known DLL, scales the dialog's pictures.
    {"Ferrogate.exe",
     false,
     IMAGE_SUBSYSTEM_WINDOWS_GUI,
     {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "MSVCRT.DLL"},
     0x00030000,
     0x00000001,
     VFT_APP,
     {{"FileDescription", "Ferrogate Application"},
      {"FileVersion", "3, 0, 0, 1"},
      {"InternalName", "Ferrogate"},
      {"OriginalFilename", "Ferrogate.EXE"},
      {"ProductName", "Ferrogate Application"},
      {"ProductVersion", "3, 0, 0, 1"}},
     true,
     true},
    // Known DLLs of the system only: they always come from the system directory. VERSION.DLL
    // is not one, and an import of it would load a copy planted beside the engine.
    {"Ferrokit.dll",
     true,
     0,
     {"KERNEL32.DLL", "USER32.DLL", "MSVCRT.DLL"},
     0x00010000,
     0x00000001,
     VFT_DLL,
     {{"CompanyName", ""},
      {"FileDescription", "Ferrokit DLL"},
      {"FileVersion", "1, 0, 0, 1"},
      {"InternalName", "Ferrokit"},
      {"LegalTrademarks", ""},
      {"OriginalFilename", "Ferrokit.DLL"},
      {"ProductName", "Ferrokit Dynamic Link Library"},
      {"ProductVersion", "1, 0, 0, 1"}},
     false,
     false},
    // A console program linked statically with the C runtime.
    {"Ferropick.exe",
     false,
     IMAGE_SUBSYSTEM_WINDOWS_CUI,
     {"KERNEL32.DLL", "MSVCRT.DLL"},
     0x00010000,
     0x00000001,
     VFT_APP,
     {{"FileDescription", "Ferropick choice prompt"},
      {"FileVersion", "1, 0, 0, 1"},
      {"InternalName", "Ferropick"},
      {"OriginalFilename", "Ferropick.exe"},
      {"ProductName", "Tarnwell32 - Data Server setup kit"},
      {"ProductVersion", "1, 0, 0, 1"}},
     true,
     false},
};

const char kMissing[] = "<missing>";

// The file's version information, as the version functions hand it over; empty for none.
std::vector<char> VersionInfo(const std::string &path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), handle, size, info.data()))
        info.clear();
    return info;
}

// A string of the U.S. English block; kMissing where the key is not there at all, so that a
// present but empty string reads "".
std::string VersionText(const std::vector<char> &info, const char *key)
{
    char *text = nullptr;
    UINT length = 0;
    std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), (void **)&text, &length))
        return kMissing;
    return text ? std::string(text, strnlen(text, length)) : std::string();
}

class KitBinaries : public ::testing::TestWithParam<KitBinary>
{
};

TEST_P(KitBinaries, ProgramFile)
{
    const KitBinary &binary = GetParam();
    ferrotest::PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile(binary.file)));
    EXPECT_EQ(pe.FileHeader().Machine, ferrotest::kBuildMachine);
    EXPECT_EQ(pe.OptionalMagic(), ferrotest::kBuildOptionalMagic);
    EXPECT_EQ((pe.FileHeader().Characteristics & IMAGE_FILE_DLL) != 0, binary.dll);
    if (!binary.dll) {
        EXPECT_EQ(pe.Subsystem(), binary.subsystem);
    }
    std::vector<std::string> imports = pe.Imports();
    for (const std::string &name : imports) {
        EXPECT_TRUE(std::find(binary.imports.begin(), binary.imports.end(), name) !=
                    binary.imports.end())
            << "imports " << name;
    }
    EXPECT_FALSE(imports.empty());
}

TEST_P(KitBinaries, VersionInformation)
{
    const KitBinary &binary = GetParam();
    std::vector<char> info = VersionInfo(ferrotest::KitFile(binary.file));
    ASSERT_FALSE(info.empty());

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void **)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, binary.versionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, binary.versionLS);
    EXPECT_EQ(fixed->dwProductVersionMS, binary.versionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, binary.versionLS);
    EXPECT_EQ(fixed->dwFileType, binary.fileType);
    EXPECT_EQ(fixed->dwFileOS, (DWORD)VOS__WINDOWS32);

    WORD *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04b0);

    for (const VersionString &row : binary.strings)
        EXPECT_EQ(VersionText(info, row.key), row.text) << row.key;
    for (const char *key : kVersionKeys) {
        bool listed = false;
        for (const VersionString &row : binary.strings)
            listed = listed || strcmp(row.key, key) == 0;
        if (!listed) {
            EXPECT_EQ(VersionText(info, key), kMissing) << key;
        }
    }
}

// The text of the manifest resource `id` (type 24), or "" where there is none.
std::string Manifest(const std::string &path, WORD id)
{
    HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (module == NULL)
        return "";
    std::string text;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(24));
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    if (loaded)
        text.assign(static_cast<const char *>(LockResource(loaded)), SizeofResource(module, found));
    FreeLibrary(module);
    return text;
}

// The element names of an XML text, in order.
std::vector<std::string> Elements(const std::string &xml)
{
    std::vector<std::string> names;
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        if (at + 1 < xml.size() && strchr("?/!", xml[at + 1]) == nullptr)
            names.push_back(xml.substr(at + 1, xml.find_first_of(" />", at + 1) - at - 1));
    }
    return names;
}

TEST_P(KitBinaries, Manifest)
{
    const KitBinary &binary = GetParam();
    std::string path = ferrotest::KitFile(binary.file);
    if (!binary.asInvoker) {
        EXPECT_EQ(Manifest(path, 1), "");
        EXPECT_EQ(Manifest(path, 2), "");
        return;
    }
    // The program runs with its caller's rights, so Windows neither takes it for an installer
    // nor redirects its writes. The launcher is aware of the system's DPI (not per monitor), so
    // that Windows does not stretch its dialog. Nothing else: no newer common controls (the
    // dialog keeps the classic look), no compatibility or code page settings.
    std::string manifest = Manifest(path, 1);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos)
        << manifest;
    std::vector<std::string> elements = {"assembly", "trustInfo", "security", "requestedPrivileges",
                                         "requestedExecutionLevel"};
    if (binary.dpiAware) {
        elements.insert(elements.end(), {"application", "windowsSettings", "dpiAware"});
        EXPECT_NE(manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"),
                  std::string::npos)
            << manifest;
        EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                                "WindowsSettings\">true</dpiAware>"),
                  std::string::npos)
            << manifest;
    }
    EXPECT_EQ(Elements(manifest), elements) << manifest;
}

INSTANTIATE_TEST_SUITE_P(Kit, KitBinaries, ::testing::ValuesIn(kBinaries),
                         [](const ::testing::TestParamInfo<KitBinary> &info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
