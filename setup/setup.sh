# shellcheck shell=bash
# The set-up of a fresh Debian 12 machine: Debian packages, deb-src and backports entries derived from
# the machine's own, locales, libbz2 and the Boost bzip2 filter built for both architectures into the
# dependency cache, and qemu 10 registered for 32-bit programs.
#
# Sourced by ./dev, whose variables (root, cache, archs) and functions (say, die) it uses; cmd_setup is
# what ./dev setup runs, and every other command runs it first.
set -euo pipefail

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    printf 'setup/setup.sh is sourced by ./dev: run ./dev setup\n' >&2
    exit 2
fi

# Runs one named setup step; a failure names the step and shows the end of its log.
# The step runs in a subshell outside any condition: bash ignores set -e throughout a function called
# as a condition, so a step whose compile failed but whose last command succeeded would pass. For the
# same reason no caller may run a step (or a function that runs one) as a condition, as in `f || x`.
step() {
    local name=$1; shift
    local log="$cache/logs/${name// /_}.log" rc errexit=$-
    mkdir -p "$cache/logs"
    say "setup: $name"
    set +e
    (set -e; "$@") >"$log" 2>&1
    rc=$?
    # Back to the caller's setting, which may be off (see phase in ./dev).
    if [[ $errexit == *e* ]]; then set -e; fi
    if [ $rc != 0 ]; then
        tail -n 30 "$log" >&2 || true
        die "setup step '$name' (status $rc, log: $log)"
    fi
}

apt_packages=(
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
    wine wine64 libboost-dev googletest cmake ninja-build bzip2 xz-utils
    locales xvfb imagemagick dpkg-dev clang-format fonts-wine
    osslsigncode openssl python3
)
# What only the checks use (the format check): the demo's set-up leaves it out. GoogleTest stays: the
# build configures the tests' folder, which the demo's tool shares.
test_only_packages=(clang-format)
locales_needed=(fr_FR de_DE es_ES pt_PT it_IT da_DK nl_NL tr_TR ro_RO hu_HU zh_CN zh_TW he_IL en_US)
# The user languages the demo's main run shows (the gallery needs them all).
demo_locales=(fr_FR tr_TR)
# What the set-up generates: every locale the tests need, unless a command needs fewer.
setup_locales=("${locales_needed[@]}")

package_installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# The packages named that are not installed, one a line.
missing_packages() {
    local p
    for p in "$@"; do
        package_installed "$p" || echo "$p"
    done
}

# Installs the packages named; no questions asked (CI has no terminal to answer them).
apt_install() {
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

install_packages() {
    local missing
    missing=$(missing_packages "${apt_packages[@]}")
    [ -z "$missing" ] && return 0
    # shellcheck disable=SC2086
    apt_install $missing
}

# Source entries derived from the machine's own binary entries; no address is written here.
add_source_entries() {
    local src=/etc/apt/sources.list.d/debian.sources dst=/etc/apt/sources.list.d/dev-deb-src.sources
    if [ -f "$src" ]; then
        sed 's/^Types: deb$/Types: deb-src/' "$src" >"$dst.new"
    elif [ -f /etc/apt/sources.list ]; then
        dst=/etc/apt/sources.list.d/dev-deb-src.list
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$dst.new"
    else
        echo "no apt source entries to derive deb-src entries from" >&2
        return 1
    fi
    if ! cmp -s "$dst.new" "$dst" 2>/dev/null; then
        mv "$dst.new" "$dst"
        apt-get update
    else
        rm -f "$dst.new"
    fi
}

fetch_sources() {
    mkdir -p "$cache/src"
    cd "$cache/src"
    apt-get source --download-only bzip2 boost1.74
}

generate_locales() {
    local l
    for l in "${setup_locales[@]}"; do
        locale -a 2>/dev/null | grep -qi "^${l}\.utf-\?8$" || localedef -i "$l" -f UTF-8 "$l.UTF-8"
    done
}

build_bzip2() {
    local arch=$1
    local dest="$cache/$arch" work
    work=$(mktemp -d)
    tar -xzf "$(ls "$cache"/src/bzip2_*.orig.tar.gz | head -n 1)" -C "$work"
    local dir
    dir=$(ls -d "$work"/bzip2-*/ | head -n 1)
    mkdir -p "$dest/lib" "$dest/include"
    local f objs=()
    for f in blocksort huffman crctable randtable compress decompress bzlib; do
        "$arch-w64-mingw32-gcc-posix" -O2 -D_FILE_OFFSET_BITS=64 -c "$dir/$f.c" -o "$work/$f.o"
        objs+=("$work/$f.o")
    done
    "$arch-w64-mingw32-ar" rcs "$dest/lib/libbz2.a" "${objs[@]}"
    cp "$dir/bzlib.h" "$dest/include/"
    rm -rf "$work"
}

build_boost_bzip2() {
    local arch=$1
    local dest="$cache/$arch" work
    work=$(mktemp -d)
    tar -xJf "$(ls "$cache"/src/boost1.74_*.orig.tar.xz | head -n 1)" -C "$work" --wildcards '*/libs/iostreams/src/bzip2.cpp'
    mkdir -p "$cache/boost-include"
    ln -sfn /usr/include/boost "$cache/boost-include/boost"
    "$arch-w64-mingw32-g++-posix" -O2 -std=c++17 -I"$cache/boost-include" -I"$dest/include" \
        -DBOOST_IOSTREAMS_NO_LIB -c "$(find "$work" -name bzip2.cpp | head -n 1)" -o "$work/bzip2.o"
    "$arch-w64-mingw32-ar" rcs "$dest/lib/libboost_iostreams_bzip2.a" "$work/bzip2.o"
    rm -rf "$work"
}

cmd_setup() {
    if [ "$(id -u)" != 0 ]; then die "setup must run as root (it installs Debian packages)"; fi
    # Commands sharing the dependency cache take turns at the set-up, which writes it and installs.
    local lock
    mkdir -p "$cache"
    exec {lock}>"$cache/.setup.lock"
    flock "$lock"
    if [ -n "$(missing_packages "${apt_packages[@]}")" ]; then step "install Debian packages" install_packages; else say "setup: Debian packages present"; fi
    step "derive deb-src entries" add_source_entries
    if ! ls "$cache"/src/bzip2_*.orig.tar.gz >/dev/null 2>&1 || ! ls "$cache"/src/boost1.74_*.orig.tar.xz >/dev/null 2>&1; then
        step "fetch bzip2 and boost1.74 source packages" fetch_sources
    else
        say "setup: source packages present"
    fi
    step "generate locales" generate_locales
    local arch
    for arch in "${archs[@]}"; do
        if [ -f "$cache/$arch/lib/libbz2.a" ] && [ -f "$cache/$arch/include/bzlib.h" ]; then
            say "setup: libbz2 ($arch) present"
        else
            step "build libbz2 ($arch)" build_bzip2 "$arch"
        fi
        if [ -f "$cache/$arch/lib/libboost_iostreams_bzip2.a" ]; then
            say "setup: Boost.Iostreams bzip2 filter ($arch) present"
        else
            step "build Boost.Iostreams bzip2 filter ($arch)" build_boost_bzip2 "$arch"
        fi
    done
    setup_emulation
    if [ ! -e "$cache/boost-include/boost" ]; then
        mkdir -p "$cache/boost-include"
        ln -sfn /usr/include/boost "$cache/boost-include/boost"
    fi
    exec {lock}>&-
}

# The shipped 32-bit build runs here only under Wine's 32-bit loader emulated by qemu. Debian 12's own
# qemu (7.2) cannot run it: when the wine server interrupts a thread of a 32-bit process that has a second
# thread, Wine's signal handler finds no thread block, or another thread's, and the process dies or waits
# for ever. qemu 10 from the backports suite runs every 32-bit test program whole, and each process starts
# in a second or two. Only that one package comes from backports; nothing falls back to the old emulator.
emulation_min_major=10
emulation_binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
emulation_interpreter=/usr/bin/qemu-i386

# The release's codename (bookworm), from the machine's own release file.
release_codename() {
    # shellcheck disable=SC1091
    (. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
}

# A source entry for the backports suite, derived from the machine's own entry for the release's main
# archive (the security archive has no backports suite); no address is written here.
add_backports_entry() {
    local codename src=/etc/apt/sources.list.d/debian.sources dst
    codename=$(release_codename)
    [ -n "$codename" ] || { echo "no release codename in /etc/os-release" >&2; return 1; }
    if [ -f "$src" ]; then
        dst=/etc/apt/sources.list.d/dev-backports.sources
        awk -v codename="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
            {
                n = split($0, lines, "\n"); keep = 0
                for (i = 1; i <= n; i++)
                    if (lines[i] ~ /^Suites:/) {
                        k = split(lines[i], words, /[ \t]+/)
                        for (j = 2; j <= k; j++) if (words[j] == codename) keep = 1
                    }
                if (!keep) next
                out = ""
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^Suites:/) line = "Suites: " codename "-backports"
                    if (line ~ /^#/) continue
                    out = out line "\n"
                }
                printf "%s\n", out
                exit
            }' "$src" >"$dst.new"
    elif [ -f /etc/apt/sources.list ]; then
        dst=/etc/apt/sources.list.d/dev-backports.list
        awk -v codename="$codename" '$1 == "deb" && $3 == codename { $3 = codename "-backports"; print; exit }' \
            /etc/apt/sources.list >"$dst.new"
    else
        echo "no apt source entries to derive a backports entry from" >&2
        return 1
    fi
    if [ ! -s "$dst.new" ]; then
        rm -f "$dst.new"
        echo "no source entry for the $codename archive to derive a backports entry from" >&2
        return 1
    fi
    if ! cmp -s "$dst.new" "$dst" 2>/dev/null; then
        mv "$dst.new" "$dst"
        apt-get update
    else
        rm -f "$dst.new"
    fi
}

# The installed qemu-user's version, or nothing.
qemu_package_version() {
    { dpkg-query -W -f='${Status} ${Version}\n' qemu-user 2>/dev/null || true; } | sed -n 's/^install ok installed //p'
}

# The major version of the emulator file named, or 0.
qemu_major() {
    local v
    v=$({ "$1" --version 2>/dev/null || true; } | sed -n '1s/^qemu-[a-z0-9_]* version \([0-9]*\)\..*/\1/p')
    echo "${v:-0}"
}

# The major version of the emulator the kernel actually runs for 32-bit programs, or 0. The handler's
# F flag keeps the file it opened when it was registered, whatever path it names now, so the answer comes
# from that emulator itself: every qemu-user reads QEMU_VERSION and then prints its version and stops.
emulation_running_major() {
    local v
    [ -e "$emulation_binfmt" ] || { echo 0; return 0; }
    v=$({ QEMU_VERSION=1 /usr/lib/wine/wine 2>/dev/null </dev/null || true; } | sed -n '1s/^qemu-[a-z0-9_]* version \([0-9]*\)\..*/\1/p')
    echo "${v:-0}"
}

install_wine32() {
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    apt_install wine32:i386
}

install_qemu10() {
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -t "$(release_codename)-backports" qemu-user
    local major
    major=$(qemu_major "$emulation_interpreter")
    if [ "$major" -lt "$emulation_min_major" ]; then
        echo "$emulation_interpreter is version $major after the install; the 32-bit lane needs qemu $emulation_min_major or later" >&2
        return 1
    fi
}

# Registers the i386 ELF handler for the emulator, replacing a handler that names another file or that
# was registered before the emulator's last install or upgrade (it would go on running the old one).
register_emulation() {
    [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    if [ -e "$emulation_binfmt" ]; then
        echo -1 >"$emulation_binfmt"
    fi
    printf '%s' ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$emulation_interpreter:F" \
        >/proc/sys/fs/binfmt_misc/register
    local major
    major=$(emulation_running_major)
    if [ "$major" -lt "$emulation_min_major" ]; then
        echo "the registered emulator answers version $major; the 32-bit lane needs qemu $emulation_min_major or later" >&2
        return 1
    fi
}

setup_emulation() {
    local before after
    if [ -n "$(missing_packages wine32:i386)" ]; then step "install 32-bit Wine" install_wine32; else say "setup: 32-bit Wine present"; fi
    before=$(qemu_package_version)
    if [ "$(qemu_major "$emulation_interpreter")" -lt "$emulation_min_major" ]; then
        step "derive a backports entry" add_backports_entry
        step "install qemu $emulation_min_major from backports" install_qemu10
    else
        say "setup: qemu $(qemu_package_version) present"
    fi
    after=$(qemu_package_version)
    if [ "$before" != "$after" ] || ! grep -qx "interpreter $emulation_interpreter" "$emulation_binfmt" 2>/dev/null ||
        [ "$(emulation_running_major)" -lt "$emulation_min_major" ]; then
        step "register the i386 emulation (qemu $after)" register_emulation
    else
        say "setup: the i386 emulation runs qemu $after"
    fi
}

