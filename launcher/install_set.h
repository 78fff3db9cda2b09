// The install set, each member once: the files that staging moves into the staging directory,
// in copy order. The launcher's staging and the tests include it; the build reads its rows
// for the sample distribution (sample/assemble.cmake), so keep one row a line as written.
#ifndef FERROGATE_INSTALL_SET_H
#define FERROGATE_INSTALL_SET_H

#include <stddef.h>

// Each group has its own rule for a failed copy.
enum MemberGroup {
    kEngineFile,     // must be copied
    kFurtherCabinet, // may be missing from the source directory
    kScript,         // must be copied, and is copied last
};

struct SetMember {
    const char *name;
    MemberGroup group;
};

// Copied and deleted in this order; names are used exactly as spelled here.
// clang-format off
const SetMember kInstallSet[] = {
    {"_INST32I.EX_", kEngineFile},
    {"_ISDEL.EXE", kEngineFile},
    {"_SETUP.DLL", kEngineFile},
    {"_sys1.cab", kEngineFile},
    {"_user1.cab", kEngineFile},
    {"DATA.TAG", kEngineFile},
    {"data1.cab", kEngineFile},
    {"lang.dat", kEngineFile},
    {"layout.bin", kEngineFile},
    {"DiskSet.bat", kEngineFile},
    {"os.dat", kEngineFile},
    {"Ferropick.exe", kEngineFile},
    {"setup.bmp", kEngineFile},
    {"SETUP.EXE", kEngineFile},
    {"SETUP.INI", kEngineFile},
    {"setup.lid", kEngineFile},
    {"data2.cab", kFurtherCabinet},
    {"data3.cab", kFurtherCabinet},
    {"data4.cab", kFurtherCabinet},
    {"data5.cab", kFurtherCabinet},
    {"data6.cab", kFurtherCabinet},
    {"data7.cab", kFurtherCabinet},
    {"data8.cab", kFurtherCabinet},
    {"data9.cab", kFurtherCabinet},
    {"SETUP.INS", kScript},
};
// clang-format on

const size_t kInstallSetSize = sizeof kInstallSet / sizeof kInstallSet[0];

#endif
