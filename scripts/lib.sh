# Shared by scripts/run, scripts/test, scripts/screenshots and .ci/run: installs what is missing and
# builds. Sourced, not run.

CUEMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building the program needs. Debian's Qt Gui finds OpenGL at configure time without depending
# on its development package, so that is named here too. libmodbus speaks to the Modbus relay boards of
# the lights; libcups's headers are for the receipts sent to a CUPS queue.
CUEMORA_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libmodbus-dev
                        libcups2-dev)
# What a real window needs at run time: the platform plugins, Qt's Chinese texts for the buttons of
# message boxes, a font with Chinese glyphs (its monospaced face prints the receipts), and the
# print support (with its CUPS plugin), the SQLite driver of Qt SQL that holds the room's database,
# its PostgreSQL driver that a counter of a room server and the chain's tools connect through, and
# Qt Network, whose password hashing keeps the operators' passwords and whose local socket lets a
# second start bring the running program forward.
CUEMORA_RUN_PACKAGES=(qt6-translations-l10n qt6-qpa-plugins fonts-wqy-microhei libqt6printsupport6 libqt6sql6-sqlite
                      libqt6sql6-psql libqt6network6)
# What the tests need beyond those: the checkers of the AppStream file and the menu entry,
# `file`, which cpack's dependency search of the .deb calls (its dpkg-shlibdeps and the test's
# readelf come with build-essential), pdftotext, which reads back the printed receipts, and the
# PostgreSQL server, on which the tests of the room's database run as well (its driver is a run
# package), clang-format, whose test holds every source to the format of .clang-format, and CUPS,
# whose scheduler a test of the receipt printers starts as its own (it is not left running).
CUEMORA_TEST_PACKAGES=(appstream desktop-file-utils file poppler-utils postgresql-15 clang-format cups)
# Only scripts/windows: the MinGW-w64 cross compiler (posix threads), apt-get source's unpacker and
# the Tcl that makes SQLite's one-file source, Wine to run the tests and the programs, NSIS and zip
# for the packages, Qt's Chinese texts to ship, a virtual X screen for a look at a real window.
CUEMORA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix dpkg-dev tcl wine wine64 nsis zip qt6-translations-l10n
                          xvfb xauth)
# Only the fuzzing of .ci/run: clang and its sanitizer and libFuzzer runtime (about 256 MiB).
CUEMORA_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# Only scripts/check_tidy, which .ci/run runs: Debian's clang-tidy (14).
CUEMORA_TIDY_PACKAGES=(clang-tidy)
# Only the instruction counts of bench/callgrind_counts.sh.
CUEMORA_BENCH_PACKAGES=(valgrind)

cuemora_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "need root to run: $*" >&2
        return 1
    fi
}

# cuemora_install_missing PACKAGE...: installs those of the packages that are not installed yet,
# and does nothing (not even apt-get update) when all are.
cuemora_install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    cuemora_as_root apt-get update -qq
    # Another build on the same machine may be installing at the same moment: wait for its lock.
    cuemora_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
}

# cuemora_configure DIR [cmake options...]: configures DIR the first time; later, configures it
# again with the options, so that tools installed since (the checkers of scripts/test) are found.
cuemora_configure() {
    local dir=$1
    shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$CUEMORA_ROOT" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    else
        cmake "$dir" "$@" >/dev/null
    fi
}

# cuemora_build DIR [cmake options...]: configures DIR, then builds all of it.
cuemora_build() {
    cuemora_configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}
