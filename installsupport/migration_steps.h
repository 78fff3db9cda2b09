// What DoUpdate carries over: the earlier settings files it reads and, in order, the sections it
// copies from them. One more section carried over is one more row here; the benchmark takes
// the same table.
#ifndef MIGRATION_STEPS_H
#define MIGRATION_STEPS_H

#include "settings_file.h"

// Source list, addressed by index and tried from a higher index down to a lower one. Bare
// names mean the Windows directory (each is read from the user's VirtualStore copy where there
// is one): kTw300 is the earlier copy of the settings file, not the target under the
// installation root.
enum SourceIndex { kTarnwl = 0, kTw200 = 1, kTw300 = 2 };
const char *const kSources[] = {"TARNWL.INI", "TW200.INI", kSettingsFileName};

// Stands for the starting index in the step table (kTw300 or kTw200, chosen once per call).
const int kStart = -1;

// A step reads the sources from `newest` down to `oldest`, and takes the section from the first
// that has it.
struct MigrationStep {
    const char *sectionRead;
    int newest;                 // kStart or a SourceIndex
    int oldest;                 // a SourceIndex
    const char *sectionWritten; // NULL: the section read
    bool onlyWithoutTwData;     // run only when the Windows-directory TW300.INI has no TWData key
};

// The migration steps, run in this order.
// clang-format off
const MigrationStep kSteps[] = {
    {kPathsSection,      kStart,  kTw300,  NULL,     false},
    {"Recent File List", kStart,  kTw300,  NULL,     false},
    {"PROJECTS",         kStart,  kTw300,  NULL,     false},
    {"MODULES",          kStart,  kTw300,  NULL,     false},
    {kAppletsSection,    kStart,  kTw300,  NULL,     false},
    {"UTILITIES",        kStart,  kTw300,  NULL,     false},
    {"ENGLISH",          kStart,  kTw300,  NULL,     false},
    {"Comm Server",      kTw300,  kTw300,  NULL,     false},
    {"portserl.dll",     kTw300,  kTarnwl, NULL,     false},
    {"portnet.dll",      kTw300,  kTarnwl, NULL,     false},
    {"Fonts",            kStart,  kTarnwl, NULL,     false},
    {"PROGRAM COLORS",   kStart,  kTarnwl, NULL,     false},
    {"SETUP",            kStart,  kTarnwl, NULL,     false},
    {"Program Print",    kStart,  kTarnwl, NULL,     false},
    {"Data Sets",        kStart,  kTarnwl, NULL,     false},
    {"ProjectInfoUser",  kStart,  kTarnwl, NULL,     false},
    {"TWP Setup",        kStart,  kTarnwl, NULL,     false},
    {"COMMON",           kStart,  kTw300,  NULL,     false},
    {"TWData",           kStart,  kTw300,  NULL,     false},
    {"TWDDE",            kStart,  kTarnwl, "TWData", true},
};
// clang-format on

#endif
