# Sourced by the harness scripts: the private Wine prefix of one build folder.
# Usage: . wine-env.sh <build-dir>
# Nothing here may fall back to ~/.wine: every variable is set from the build folder.
FERRO_BUILD=$(cd "$1" && pwd)
export FERRO_BUILD
export WINEPREFIX="$FERRO_BUILD/wine/prefix"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Profile folders of a new prefix link into $HOME; an empty home keeps whole-drive walks inside the prefix.
export HOME="$FERRO_BUILD/wine/home"
FERRO_DRIVES="$FERRO_BUILD/wine/drives"
# Drives of the test prefix: K: is the build's bin folder (CD-ROM, so never walked as a fixed drive),
# D: E: F: are empty fixed test drives, G: a CD-ROM and H: a network drive for drive-type tests.
FERRO_FIXED_DRIVES="d e f"
FERRO_OTHER_DRIVES="g:cdrom h:network k:cdrom"
