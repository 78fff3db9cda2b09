// Ferrogate: the program and command line of the child it starts (child_command.h).
#include "child_command.h"

#include "kitpaths.h"
#include "librarysearch.h"

namespace
{

// Names the program to start by full path, so that only the staged engine runs and
// never a SETUP.EXE found in the launcher's folder, a system folder or the search
// path. A batch file needs the command interpreter; it is taken from the system
// directory, and with the staging directory current it finds the staged batch.
int ChildProgram(bool makeDisks, const char *stagingDir, char *program, size_t size)
{
    if (!makeDisks)
        return JoinPath(program, size, stagingDir, SETUP_PROGRAM);
    return SystemFilePath(program, size, "cmd.exe");
}

// The command interpreter refuses a network folder (\\server\share\...) as its current
// directory and falls back to the Windows directory, where the staged batch is not. Its
// pushd maps the folder to a free drive letter and makes that current; popd frees the
// letter once the batch has ended. The batch keeps its name and arguments exactly (no
// blank before the &). The interpreter expands %name% anywhere on its command line, so
// a folder holding a % cannot be named there: 0, as for a line that does not fit.
int ChildCommandLine(bool makeDisks, const char *stagingDir, char *line, size_t size)
{
    line[0] = '\0';
    if (!makeDisks)
        return AppendText(line, size, kSetupCommand);
    if (!IsNetworkPath(stagingDir))
        return AppendText(line, size, kInterpreter) && AppendText(line, size, kDiskSetCommand);
    if (FindCharacter(stagingDir, '%') != NULL)
        return 0;
    return AppendText(line, size, kInterpreter) && AppendText(line, size, kPushdOpen) &&
           AppendText(line, size, stagingDir) && AppendText(line, size, kPushdClose) &&
           AppendText(line, size, kDiskSetCommand) && AppendText(line, size, kPopd);
}

} // namespace

int FormChildCommand(bool makeDisks, const char *stagingDir, ChildCommand *child)
{
    child->shownName = makeDisks ? kDiskSetCommand : kSetupCommand;
    child->isEngine = !makeDisks;
    return ChildProgram(makeDisks, stagingDir, child->program, sizeof child->program) &&
           ChildCommandLine(makeDisks, stagingDir, child->line, sizeof child->line);
}
