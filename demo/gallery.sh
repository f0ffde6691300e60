# The demo's gallery (./dev demo --gallery): the dialog, the confirmation, the product-running box, the
# files-in-use box and the restart message (shown by the demo's tool) in each of the nine complete
# languages, each under its own user language, and the English dialogs at
# larger display scales, into out/demo/gallery/index.html. Sourced by demo/demo.sh, whose steps it uses.
set -euo pipefail

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    printf 'demo/gallery.sh is sourced by ./dev: run ./dev demo --gallery\n' >&2
    exit 2
fi

# The nine complete languages for the gallery: language number, name, and the Unix locale under which
# Wine gives the uninstaller that Windows user language, so that the system's own parts (the message
# boxes' buttons) speak it too, as a user of that language sees them.
gallery_languages=(0:French:fr_FR 1:English:en_US 2:German:de_DE 3:Spanish:es_ES 4:Portuguese:pt_PT
    7:Turkish:tr_TR 9:Romanian:ro_RO 11:Italian:it_IT 19:Hungarian:hu_HU)

# The display scales the gallery shows the English dialogs at besides 100 %: percent and DPI.
gallery_scales=(150:144 200:192)

# The user's display scale in the demo prefix. Wine reads it when a process starts, so it holds for the
# programs started while it is set; without a DPI the setting is removed again (100 %).
demo_set_dpi() {
    if [ -n "${1:-}" ]; then
        wine_quiet reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
            || die "demo: setting the display scale"
    else
        wine_quiet reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f || true
    fi
}

# One language's dialog and confirmation; pictures NAME-dialog and NAME-confirmation. MODE "about" adds
# NAME-about; then the confirmation is answered No and the dialog cancelled. MODE "in-use" holds a listed
# file open first and answers Yes: the files-in-use box and the restart message are photographed as
# NAME-files-in-use and NAME-at-restart, the holder lets go and Retry ends the uninstall (see
# demo_held_file_retry), and the run is expected to end with 0 and the installation removed.
demo_gallery_dialogs() {
    local number=$1 name=$2 mode=${3:-} dialog
    demo_install "$number"
    [ "$mode" != in-use ] || demo_hold_start
    demo_first_window "$name-dialog" "no dialog ($name)"
    dialog=$win_handle
    if [ "$mode" = about ]; then
        demo_about "$dialog" "$name-about" " ($name)"
    fi
    dt press "$dialog" 1 >/dev/null
    demo_window "no confirmation ($name)" "$dialog"
    demo_picture "$name-confirmation"
    if [ "$mode" = in-use ]; then
        dt press "$win_handle" 6 >/dev/null
        demo_held_file_retry "$name-" "$dialog" "$win_handle"
        demo_expect '[ "$run_exit" = 0 ]' "the uninstaller's exit code 0 after Retry ($name)"
        demo_expect 'dt account after >/dev/null' "the installation removed after Retry ($name)"
        demo_expect 'grep -qx "language=$number" <<<"$restart_read"' "the restart message in the dialog's language ($name)"
        return 0
    fi
    dt press "$win_handle" 7 >/dev/null
    dt gone "$win_handle" >/dev/null || true
    dt press "$dialog" 2 >/dev/null
    demo_wait_uninstaller
}

# Every language, then every scale, photographed into the gallery folder, and the page that shows them.
demo_gallery() {
    local entry number name locale scale percent dpi scale_rc rows="" scale_rows=""
    local keep_dir=$demo_dir
    mkdir -p "$demo_dir/gallery"
    # A run that was killed while it showed a larger scale may have left its setting behind.
    demo_set_dpi
    for entry in "${gallery_languages[@]}"; do
        IFS=: read -r number name locale <<<"$entry"
        say "demo: gallery: $name (user language $locale)"
        wine_locale="$locale.UTF-8" demo_dir="$keep_dir/gallery" demo_gallery_dialogs "$number" "$name" in-use
        wine_locale="$locale.UTF-8" demo_dir="$keep_dir/gallery" demo_product_running "$name-product-running" "$number"
        rows+="<tr><th>$name</th><td><img src=\"$name-dialog.png\"></td><td><img src=\"$name-confirmation.png\"></td><td><img src=\"$name-product-running.png\"></td><td><img src=\"$name-files-in-use.png\"></td><td><img src=\"$name-at-restart.png\"></td></tr>"
    done
    for scale in "${gallery_scales[@]}"; do
        percent=${scale%%:*}
        dpi=${scale#*:}
        say "demo: gallery: English at $percent % ($dpi DPI)"
        demo_set_dpi "$dpi"
        # In a subshell, so that the scale is put back whatever becomes of the run.
        (wine_locale=en_US.UTF-8 demo_dir="$keep_dir/gallery" demo_gallery_dialogs 1 "English-$percent" about) \
            && scale_rc=0 || scale_rc=$?
        demo_set_dpi
        [ "$scale_rc" = 0 ] || die "demo: gallery: English at $percent %"
        pictures+=("$keep_dir/gallery/English-$percent-"{dialog,about,confirmation}.png)
        scale_rows+="<tr><th>$percent %</th><td><img src=\"English-$percent-dialog.png\"></td><td><img src=\"English-$percent-confirmation.png\"></td><td><img src=\"English-$percent-about.png\"></td></tr>"
    done
    cat >"$keep_dir/gallery/index.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Uninstaller: the nine complete languages</title>
<style>body{font-family:sans-serif} td,th{padding:6px;vertical-align:top;text-align:left} img{border:1px solid #ccc}</style>
</head><body><h1>Uninstaller: the nine complete languages</h1>
<p>Each language as a user whose Windows speaks it sees it.</p>
<p>Files in use: the box the uninstaller shows when another program holds a listed file (under Wine the
system names no holder, so the box names none). At restart: the uninstaller's message that the files left
will be removed when Windows restarts, <strong>shown by the demo's tool, not by the uninstaller</strong>,
with the uninstaller's own text and its dialog's title: under Wine the uninstaller never marks a file for
deletion at restart (every folder shows as the user's to change), so it never shows this message here.</p>
<table><tr><th>Language</th><th>Uninstall dialog</th><th>Confirmation</th><th>Product running</th><th>Files in use</th><th>At restart (demo's tool)</th></tr>
$rows
</table>
<h2>English at larger display scales</h2>
<table><tr><th>Scale</th><th>Uninstall dialog</th><th>Confirmation</th><th>About</th></tr>
$scale_rows
</table></body></html>
HTML
    pictures+=("$keep_dir/gallery/index.html")
}
