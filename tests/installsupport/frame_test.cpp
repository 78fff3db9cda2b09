// The library's outer frame as the installation engine meets it: the export table read from
// the file, binding by plain name, the calling convention, the version resource, and a load
// that does nothing of its own.
#include "kit_library.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// A PE image read from disk, with RVAs mapped through the section table.
struct PeFile {
    std::string bytes;
    const IMAGE_NT_HEADERS32 *nt = nullptr;

    bool Load(const std::string &path)
    {
        if (!ferrotest::ReadBytes(path, &bytes) || bytes.size() < sizeof(IMAGE_DOS_HEADER))
            return false;
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes.data());
        if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
            bytes.size() < dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32))
            return false;
        nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(bytes.data() + dos->e_lfanew);
        return nt->Signature == IMAGE_NT_SIGNATURE &&
               nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    }

    const char *At(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
                DWORD offset = rva - section->VirtualAddress + section->PointerToRawData;
                return offset < bytes.size() ? bytes.data() + offset : nullptr;
            }
        }
        return nullptr;
    }

    const IMAGE_DATA_DIRECTORY &Directory(int index) const
    {
        return nt->OptionalHeader.DataDirectory[index];
    }
};

std::string Lower(std::string text)
{
    CharLowerBuffA(&text[0], (DWORD)text.size());
    return text;
}

const char *const kExports[] = {"CanInstallToDirectory", "DoUpdate", "FindTarnwell",
                                "IsTarnwellInDirectory"};

TEST(Frame, ExportTableHoldsExactlyTheFourPlainNames)
{
    PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile("Ferrokit.dll")));
    EXPECT_EQ(pe.nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_TRUE(pe.nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    const IMAGE_DATA_DIRECTORY &dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pe.At(dir.VirtualAddress));
    ASSERT_NE(exports, nullptr);
    EXPECT_STREQ(pe.At(exports->Name), "Ferrokit.dll");
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);
    auto names = reinterpret_cast<const DWORD *>(pe.At(exports->AddressOfNames));
    ASSERT_NE(names, nullptr);
    std::vector<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.push_back(pe.At(names[i]));
    EXPECT_EQ(found, std::vector<std::string>(std::begin(kExports), std::end(kExports)));
}

TEST(Frame, ImportsOnlySystemLibraries)
{
    PeFile pe;
    ASSERT_TRUE(pe.Load(ferrotest::KitFile("Ferrokit.dll")));
    const IMAGE_DATA_DIRECTORY &dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    auto import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(pe.At(dir.VirtualAddress));
    ASSERT_NE(import, nullptr);
    const std::vector<std::string> system = {"kernel32.dll", "user32.dll",  "gdi32.dll",
                                             "advapi32.dll", "version.dll", "msvcrt.dll"};
    int count = 0;
    for (; import->Name != 0; ++import, ++count) {
        std::string name = Lower(pe.At(import->Name));
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end())
            << "imports " << name;
    }
    EXPECT_GT(count, 0);
}

TEST(Frame, ExportsBindByPlainNameOnly)
{
    ASSERT_NE(kit::Library(), nullptr);
    for (const char *name : kExports) {
        EXPECT_NE(kit::Export(name), nullptr) << name;
        EXPECT_EQ(kit::Export((std::string(name) + "@4").c_str()), nullptr) << name;
        EXPECT_EQ(kit::Export(("_" + std::string(name) + "@4").c_str()), nullptr) << name;
    }
}

TEST(Frame, EveryExportPopsItsArgument)
{
    // The check itself: a caller-cleans function leaves the pushed argument behind.
    int delta = 1;
    FARPROC cdeclControl =
        reinterpret_cast<FARPROC>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strlen"));
    ASSERT_NE(cdeclControl, nullptr);
    EXPECT_EQ(kit::CallWithStackDelta(cdeclControl, "abc", &delta), 3);
    EXPECT_EQ(delta, -4);

    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::TempDir root("frame");
    char buffer[MAX_PATH] = "";
    for (const char *name : kExports) {
        const void *arg = buffer;
        if (std::string(name) != "FindTarnwell")
            arg = root.path().c_str();
        FARPROC fn = kit::Export(name);
        ASSERT_NE(fn, nullptr) << name;
        delta = 1;
        kit::CallWithStackDelta(fn, arg, &delta);
        EXPECT_EQ(delta, 0) << name;
    }
    SetCurrentDirectoryA("C:\\");
}

std::string VersionString(const std::vector<char> &info, const char *key)
{
    char *text = nullptr;
    UINT length = 0;
    std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (!VerQueryValueA(info.data(), query.c_str(), (void **)&text, &length) || text == nullptr)
        return "<missing>";
    return std::string(text);
}

TEST(Frame, VersionResource)
{
    std::string path = ferrotest::KitFile("Ferrokit.dll");
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), handle, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", (void **)&fixed, &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);

    WORD *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", (void **)&translation, &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04b0);

    const struct {
        const char *key;
        const char *value;
    } strings[] = {
        {"CompanyName", ""},
        {"FileDescription", "Ferrokit DLL"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Ferrokit"},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Ferrokit.DLL"},
        {"ProductName", "Ferrokit Dynamic Link Library"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    for (const auto &row : strings)
        EXPECT_EQ(VersionString(info, row.key), row.value) << row.key;
}

TEST(Frame, LoadAndUnloadDoNothingOfTheirOwn)
{
    ferrotest::RemoveWindowsIni("TW300.INI");
    ferrotest::TempDir here("frameload");
    ASSERT_TRUE(SetCurrentDirectoryA(here.path().c_str()));
    SetEnvironmentVariableA("=D:", "D:\\");
    HMODULE module = LoadLibraryA(ferrotest::KitFile("Ferrokit.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));

    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    EXPECT_EQ(std::string(cwd), here.path());
    char drive[MAX_PATH];
    EXPECT_EQ(GetEnvironmentVariableA("=D:", drive, MAX_PATH), 3u);
    EXPECT_FALSE(ferrotest::FileExists(ferrotest::WindowsFile("TW300.INI")));
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((here.path() + "\\*").c_str(), &entry);
    int entries = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do
            ++entries;
        while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    EXPECT_EQ(entries, 2) << "only . and ..";
    SetEnvironmentVariableA("=D:", NULL);
    SetCurrentDirectoryA("C:\\");
}

} // namespace
