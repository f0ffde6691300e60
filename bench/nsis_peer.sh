#!/usr/bin/env bash
# Builds the NSIS peer's uninstallers of silent_uninstall_bench into the folder given (./dev bench calls
# it), each only when its script changed: bench/nsis_peer.sh OUT_DIR
set -euo pipefail

# The peer's uninstallers of the benchmark's tree (bench/bench_support.cpp's tree_entries: Folder0..99,
# each with File0.dat..File99.dat), one Delete per file and one RMDir per folder as an installer script
# lists what it installed, then the product's Uninstall key, its own file and the installation folder.
# makensis hands the uninstaller it builds to !uninstfinalize, which keeps a copy: nothing is run. The
# 64-bit one is timed against our 64-bit build (the 32-bit ones would run only emulated here); the
# 32-bit one is measured against the shipped Uninstall.exe.
nsis_peer_script() {
    local target=$1 uninstaller=$2 f i
    printf 'Target %s-unicode\nSetCompressor /SOLID lzma\nName "Brenlo 6"\nOutFile "%s"\n' \
        "$target" "${uninstaller%.exe}_installer.exe"
    printf 'RequestExecutionLevel admin\nInstallDir "$PROGRAMFILES\\Kestrin\\Brenlo 6"\n'
    printf "!uninstfinalize 'cp \"%%1\" \"%s\"'\n" "$uninstaller"
    printf 'Section\n  WriteUninstaller "$INSTDIR\\uninst.exe"\nSectionEnd\n'
    printf 'Section "Uninstall"\n'
    for ((f = 0; f < 100; f++)); do
        for ((i = 0; i < 100; i++)); do
            printf '  Delete "$INSTDIR\\Folder%d\\File%d.dat"\n' $f $i
        done
        printf '  RMDir "$INSTDIR\\Folder%d"\n' $f
    done
    printf '  DeleteRegKey HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrel 6"\n'
    printf '  Delete "$INSTDIR\\uninst.exe"\n  RMDir "$INSTDIR"\nSectionEnd\n'
}

bench_nsis_peer() {
    local dir=$1 target
    mkdir -p "$dir"
    for target in amd64 x86; do
        nsis_peer_script "$target" "$dir/peer_uninstall_$target.exe" >"$dir/peer_$target.nsi.new"
        if [ -f "$dir/peer_uninstall_$target.exe" ] && cmp -s "$dir/peer_$target.nsi.new" "$dir/peer_$target.nsi"; then
            rm -f "$dir/peer_$target.nsi.new"
            continue
        fi
        mv "$dir/peer_$target.nsi.new" "$dir/peer_$target.nsi"
        rm -f "$dir/peer_uninstall_$target.exe"
        makensis -V2 "$dir/peer_$target.nsi"
        [ -f "$dir/peer_uninstall_$target.exe" ]
    done
}


[ $# = 1 ] || { echo "usage: bench/nsis_peer.sh OUT_DIR" >&2; exit 2; }
bench_nsis_peer "$1"
