// Ferrogate: what it starts in the staging directory, and with which command line: the
// installation engine, or the disk batch through the command interpreter.
#ifndef FERROGATE_CHILD_COMMAND_H
#define FERROGATE_CHILD_COMMAND_H

#include <windows.h>
#include <stddef.h>

// The engine's name and the switch it is started with, each written only here.
#define SETUP_PROGRAM "SETUP.EXE"
#define SETUP_PARAMETERS "/SMS"

const char kSetupCommand[] = SETUP_PROGRAM " " SETUP_PARAMETERS;
const char kSetupParameters[] = SETUP_PARAMETERS;
const char kDiskSetCommand[] = "DISKSET.BAT Drive? Tarnwell32-DataServer";

// /d: no AutoRun command from the registry (one that changes directory would lose the staged
// batch); /v:off and /e:on whatever the registry says, so that a folder's ! and ^ reach pushd as
// they are and pushd can lend a network folder a drive letter.
const char kInterpreter[] = "cmd.exe /d /v:off /e:on /c ";
const char kPushdOpen[] = "pushd \"";
const char kPushdClose[] = "\" && ";
const char kPopd[] = "& popd";
// The longest command line: the network form around the longest staging directory.
const size_t kCommandLineSize = sizeof kInterpreter + sizeof kPushdOpen + MAX_PATH +
                                sizeof kPushdClose + sizeof kDiskSetCommand + sizeof kPopd;

struct ChildCommand {
    // The command as the failure box names it; set whatever else fails.
    const char *shownName;
    // Whether it is the engine, which Windows may start only elevated, through the shell.
    bool isEngine;
    char program[MAX_PATH];
    // Writable, as CreateProcessA wants it.
    char line[kCommandLineSize];
};

// Forms the engine's command, or with `makeDisks` the disk batch's, for `stagingDir`. 0 when
// the program's path or the command line cannot be formed.
int FormChildCommand(bool makeDisks, const char *stagingDir, ChildCommand *child);

#endif
