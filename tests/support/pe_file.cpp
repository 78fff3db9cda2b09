// Reading PE32 and PE32+ images as data; see pe_file.h.
#include "pe_file.h"
#include "ferrotest.h"

#include <algorithm>

namespace ferrotest
{

// Reads a whole PE file into one buffer and answers questions by pointing into it, so nothing is
// mapped or run. Load must succeed first, because the other methods dereference the header pointer
// it sets. The import list chains the rest: the data directory gives an RVA, the section table
// turns it into a file offset, and each DLL name's RVA takes the same route. Pointers into the
// buffer do not outlive the next Load.
bool PeFile::Load(const std::string &path)
{
    nt32_ = nullptr;
    nt64_ = nullptr;
    if (!ReadBytes(path, &bytes_) || bytes_.size() < sizeof(IMAGE_DOS_HEADER))
        return false;
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(bytes_.data());
    // A negative e_lfanew must be refused before the cast, which would turn it into a huge size_t.
    // The larger 64-bit header size is required for both widths, as the width is not yet known.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        bytes_.size() < (size_t)dos->e_lfanew + sizeof(IMAGE_NT_HEADERS64))
        return false;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(bytes_.data() + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return false;
    if (nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        nt64_ = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(nt);
    else if (nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return false;
    nt32_ = nt;
    return true;
}

WORD PeFile::Subsystem() const
{
    return nt64_ ? nt64_->OptionalHeader.Subsystem : nt32_->OptionalHeader.Subsystem;
}

IMAGE_DATA_DIRECTORY PeFile::Directory(int index) const
{
    IMAGE_DATA_DIRECTORY none = {0, 0};
    DWORD count = nt64_ ? nt64_->OptionalHeader.NumberOfRvaAndSizes
                        : nt32_->OptionalHeader.NumberOfRvaAndSizes;
    if (index < 0 || (DWORD)index >= count)
        return none;
    return nt64_ ? nt64_->OptionalHeader.DataDirectory[index]
                 : nt32_->OptionalHeader.DataDirectory[index];
}

const char *PeFile::At(DWORD rva) const
{
    // IMAGE_FIRST_SECTION works from SizeOfOptionalHeader, so it suits both widths.
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt32_);
    for (int i = 0; i < nt32_->FileHeader.NumberOfSections; ++i, ++section) {
        DWORD size = std::max(section->Misc.VirtualSize, section->SizeOfRawData);
        if (rva >= section->VirtualAddress && rva < section->VirtualAddress + size) {
            // With VirtualAddress 0x1000 and PointerToRawData 0x400, RVA 0x1234 becomes file
            // offset 0x634.
            DWORD offset = rva - section->VirtualAddress + section->PointerToRawData;
            return offset < bytes_.size() ? bytes_.data() + offset : nullptr;
        }
    }
    return nullptr;
}

std::vector<std::string> PeFile::Imports() const
{
    std::vector<std::string> names;
    IMAGE_DATA_DIRECTORY dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(At(dir.VirtualAddress));
    // A descriptor with a zero Name ends the table; a table address outside every section gives an
    // empty list.
    for (; entry != nullptr && entry->Name != 0; ++entry) {
        const char *name = At(entry->Name);
        std::string upper = name ? name : "<bad name>";
        // Upper-cases in place, so the placeholder is returned as "<BAD NAME>".
        CharUpperBuffA(&upper[0], (DWORD)upper.size());
        names.push_back(upper);
    }
    return names;
}

} // namespace ferrotest
