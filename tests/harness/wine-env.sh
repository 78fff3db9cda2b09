# Sourced by the harness scripts: the private Wine prefix of one build folder.
# Usage: . wine-env.sh <build-dir>
# Nothing here may fall back to ~/.wine: every variable is set from the build folder.
FERRO_BUILD=$(cd "$1" && pwd)
export FERRO_BUILD
# The build's architecture, written by CMake when it configures the build folder (the demo
# copies it into its own folder): i686 runs under 32-bit Wine, x86_64 under 64-bit Wine.
if [ ! -f "$FERRO_BUILD/ferro-arch" ]; then
    echo "wine-env: $FERRO_BUILD/ferro-arch is missing (not a configured build folder)" >&2
    exit 2
fi
read -r FERRO_ARCH <"$FERRO_BUILD/ferro-arch"
# Each CTest worker has a prefix of its own, with its own server, drives and Windows
# directory, so that tests running side by side never see each other's fixtures. CTest hands
# every test one "prefix" resource (tests/run-tests writes the resource spec) and says which
# in CTEST_RESOURCE_GROUP_0_PREFIX ("id:1,slots:1"); elsewhere FERRO_WORKER, or worker 0.
FERRO_WORKER=${FERRO_WORKER:-0}
if [[ ${CTEST_RESOURCE_GROUP_0_PREFIX:-} =~ ^id:([0-9]+), ]]; then
    FERRO_WORKER=${BASH_REMATCH[1]}
fi
export FERRO_WORKER
# A worker's Wine runs on one CPU of those this shell may use (worker N on the Nth, round the
# list): every Wine program talks to its server in round trips, and a round trip that wakes the
# other side on another CPU costs far more than one on the same CPU, most of all in a virtual
# machine (docs/testing.md has the figures). Everything this shell starts inherits the CPU: the
# server, the session's services, each test and whatever the test starts.
ferro_pin_worker() {
    local field list range cpu cpus=()
    while IFS=$'\t' read -r field list; do
        [ "$field" = Cpus_allowed_list: ] && break
    done </proc/$$/status
    IFS=, read -ra list <<<"${list:-}"
    for range in "${list[@]}"; do
        [[ $range =~ ^([0-9]+)(-([0-9]+))?$ ]] || return 0
        for ((cpu = BASH_REMATCH[1]; cpu <= ${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}; cpu++)); do
            cpus+=("$cpu")
        done
    done
    [ ${#cpus[@]} -gt 0 ] || return 0
    taskset -pc "${cpus[FERRO_WORKER % ${#cpus[@]}]}" $$ >/dev/null 2>&1 || true
}
ferro_pin_worker
# A prefix keeps the code page it was made with: one under another locale lies apart.
FERRO_WINE_DIR="$FERRO_BUILD/wine/${FERRO_LOCALE:+$FERRO_LOCALE/}w$FERRO_WORKER"
export WINEPREFIX="$FERRO_WINE_DIR/prefix"
# FERRO_WINEDEBUG sets Wine's traces for a look at a failing start; none by default.
export WINEDEBUG=${FERRO_WINEDEBUG:--all}
# Glibc loads the unwinder (libgcc_s) the first time a thread ends through pthread_exit, and
# Wine 8 can end the last thread of a process that is terminated from outside that way, from a
# signal handler (where its count of the process's threads is too high): that load can then
# block for good on the allocator's lock (seen, with "malloc assertion failure in sysmalloc"
# once). Loaded from the start, it needs no load at the end. $LIB names the folder of the
# loader's own architecture, so one setting serves 32-bit and 64-bit Wine.
export LD_PRELOAD='/$LIB/libgcc_s.so.1'

# Wine maps non-ASCII file names between Windows and Unix only under a UTF-8 locale (C.UTF-8
# is always there on Debian; others may be missing); its ANSI code page is then 1252. LC_ALL
# and LC_CTYPE would override LANG.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE
# FERRO_LOCALE=ja_JP.UTF-8 runs Wine with the ANSI code page 932, with the locale that
# tests/harness/make-locale made in the build folder, in prefixes of their own. Only Wine is
# given it (wine, wineserver below): this shell's own C library does not know that locale.
FERRO_WINE_LOCALE=()
if [ -n "${FERRO_LOCALE:-}" ]; then
    FERRO_WINE_LOCALE=(LOCPATH="$FERRO_BUILD/wine/locale" LANG="$FERRO_LOCALE" LC_ALL="$FERRO_LOCALE")
fi
# What every Wine program and server is started through: that locale, and no address
# randomization. Debian's Wine 8 has no preloader to reserve Wine's fixed areas before the
# program runs, and the kernel starts the loader's heap (brk) at a random place: now and then
# a new process's heap has grown over the page where Wine maps its shared user data
# (0x7ffe0000), that mapping fails and the process ends at once without a word, a program or
# a console that never starts (seen with the kernel's syscall events: mmap of 0x7ffe0000,
# EEXIST, then exit 1). Without randomization the heap starts right after the loader, far
# below. Every process Wine starts inherits the setting.
FERRO_WINE_START=(setarch -R env "${FERRO_WINE_LOCALE[@]}")
export WINEDLLOVERRIDES="mscoree,mshtml="
# Every Wine process looks for the Windows time zone of its Unix one by walking the registry's
# zones in order until one matches: a third of the server calls of a small program, under UTC.
# The first zone there, Afghanistan's (UTC+4:30, no summer time), is found at once. Nothing of
# the kit or its tests reads the local time.
export TZ='<+0430>-4:30'
case "$FERRO_ARCH" in
i686)
    export WINEARCH=win32
    FERRO_WINE=wine
    FERRO_WINESERVER=wineserver
    ;;
x86_64)
    # The `wine` wrapper would pick the 32-bit loader wherever that is installed, and
    # on a machine that runs no 32-bit programs it cannot start: call the 64-bit loader.
    export WINEARCH=win64
    FERRO_WINE=/usr/lib/wine/wine64
    FERRO_WINESERVER=/usr/lib/wine/wineserver64
    export WINELOADER=$FERRO_WINE
    export WINESERVER=$FERRO_WINESERVER
    ;;
*)
    echo "wine-env: unknown architecture '$FERRO_ARCH' in $FERRO_BUILD/ferro-arch" >&2
    exit 2
    ;;
esac
# For i686 these run the commands of the same names (env never calls a shell function).
wine() { "${FERRO_WINE_START[@]}" "$FERRO_WINE" "$@"; }
wineserver() { "${FERRO_WINE_START[@]}" "$FERRO_WINESERVER" "$@"; }
# Profile folders of a new prefix link into $HOME; an empty home keeps whole-drive walks inside the prefix.
export HOME="$FERRO_WINE_DIR/home"
FERRO_DRIVES="$FERRO_WINE_DIR/drives"
# Drives of the test prefix: K: is the build's bin folder (CD-ROM, so never walked as a fixed drive),
# D: E: F: are empty fixed test drives, G: a CD-ROM and H: a network drive for drive-type tests.
FERRO_FIXED_DRIVES="d e f"
FERRO_OTHER_DRIVES="g:cdrom h:network k:cdrom"
# The stamp of a finished prefix (wine-prefix); its number changes with the prefix's recipe.
FERRO_PREFIX_STAMP="$WINEPREFIX/.ferro-prefix-7"
