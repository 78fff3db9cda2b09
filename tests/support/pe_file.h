// A PE image read from its file as data, PE32 (i686) or PE32+ (x86_64) alike: the headers
// the kit's checks look at, RVAs mapped through the section table, and the import list.
#ifndef PE_FILE_H
#define PE_FILE_H

#include <windows.h>
#include <string>
#include <vector>

namespace ferrotest
{

// The machine type of the build under test: the test programs are built with the kit.
#if defined(_WIN64)
const WORD kBuildMachine = IMAGE_FILE_MACHINE_AMD64;
const WORD kBuildOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
const WORD kBuildMachine = IMAGE_FILE_MACHINE_I386;
const WORD kBuildOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

class PeFile
{
  public:
    // False when the file cannot be read or is not a PE image.
    bool Load(const std::string &path);

    const IMAGE_FILE_HEADER &FileHeader() const { return nt32_->FileHeader; }
    WORD OptionalMagic() const { return nt32_->OptionalHeader.Magic; }
    WORD Subsystem() const;
    // An empty directory (zero address and size) when the image has fewer entries.
    IMAGE_DATA_DIRECTORY Directory(int index) const;
    // The bytes at an RVA, or nullptr when no section holds it.
    const char *At(DWORD rva) const;
    // The names of the imported DLLs, upper case, in table order.
    std::vector<std::string> Imports() const;

  private:
    std::string bytes_;
    const IMAGE_NT_HEADERS32 *nt32_ = nullptr; // the fields before the optional header agree
    const IMAGE_NT_HEADERS64 *nt64_ = nullptr; // set only for PE32+
};

} // namespace ferrotest

#endif
