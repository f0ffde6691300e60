# The demo: the shipped 32-bit uninstaller and its helper, with the sample product built for i686,
# run under Xvfb with Wine's X11 graphics driver inside a virtual desktop, in a prefix of its own (booted
# once, the product reset at every run), driven the way a user drives it. The demo's tool, which plays
# the installer and the user's hands, and the maker's log tool come from the 64-bit build. Pictures go
# to out/demo/.
#
# Sourced by ./dev, whose variables (root, out, wine64_bin) and functions (say, die, wine_start,
# wine_stop, wine_run, wine_quiet) it uses: `./dev demo` reads the options with demo_options, sets up
# and builds both architectures, then calls demo_run; `./dev test` ends with demo_scenarios.
set -euo pipefail

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    printf 'demo/demo.sh is sourced by ./dev: run ./dev demo\n' >&2
    exit 2
fi

# shellcheck source=demo/gallery.sh
. "$(dirname "${BASH_SOURCE[0]}")/gallery.sh"

demo_prefix="$out/demoprefix"
# The X display of the demo's Xvfb; KS_DEMO_DISPLAY gives another, so that two checkouts can run their
# demos side by side (a server already on the display would be reused, other windows and all).
demo_display=${KS_DEMO_DISPLAY:-:77}
demo_dir="$out/demo"
demo_desktop=800x600
install_folder='C:\Program Files\Kestrin\Brenlo 6'
# The listed file another program holds open in the files-in-use runs (a plug-in library, the way a
# program that loaded it holds it), and the event that lets that holder go.
held_file="$install_folder\\Plugins\\export.dll"
hold_event=BrenloDemoLetGo
# Where the sample product writes the command line of its unregistration, for the account to read.
demo_unregistration_record='C:\ProgramData\Kestrin\unregistration.txt'
# The 32-bit build whose Uninstall.exe and sample product the demo installs: out/win32, or the signed
# build (./dev demo), whose signatures the demo then shows first.
demo_win32="$out/win32"
demo_signed=0

# A control or resource id of the uninstaller, as its resource-id header defines it.
resource_id() {
    awk -v name="$1" '$1 == "#define" && $2 == name { print $3; found = 1 } END { exit !found }' \
        "$root/src/product/resource_ids.h" || die "demo: no $1 in src/product/resource_ids.h"
}
status_line=$(resource_id KS_STATUS_LINE)
keep_private_check=$(resource_id KS_KEEP_PRIVATE_PARAMETERS_CHECK)

# The options of ./dev demo, read before the set-up so that a wrong one costs no build.
demo_keep_private=0
demo_with_gallery=0
demo_update_doc=0

# Reads ./dev demo's options; ends the script naming an unknown one.
demo_options() {
    local arg
    for arg in "$@"; do
        case $arg in
            --keep-private) demo_keep_private=1 ;;
            --gallery) demo_with_gallery=1 ;;
            --update-doc) demo_update_doc=1 ;;
            *) die "demo: unknown option $arg (--keep-private, --gallery, --update-doc)" ;;
        esac
    done
}

# The run the options asked for: the demo's scenarios or the gallery, then the README's pictures.
demo_run() {
    [ $demo_signed = 0 ] || demo_signatures
    if [ $demo_with_gallery = 1 ]; then
        demo_scenarios "$demo_keep_private" gallery
    else
        demo_scenarios "$demo_keep_private"
    fi
    if [ $demo_update_doc = 1 ]; then
        mkdir -p "$root/doc"
        cp "$demo_dir/uninstall-dialog.png" "$root/doc/uninstall-dialog.png"
        cp "$demo_dir/confirmation.png" "$root/doc/confirmation.png"
        say "demo: doc/uninstall-dialog.png and doc/confirmation.png updated"
    fi
}

# The demo's runs: the main uninstall, the product-running box and two other languages (or the gallery).
# Ends the script with a failure naming the first expectation that did not hold.
demo_scenarios() {
    local keep_private=$1 what=${2:-main}
    mkdir -p "$demo_dir"
    rm -f "$demo_dir"/*.png
    trap 'demo_stop; wine_stop' EXIT
    demo_start_display
    wine_start "$demo_prefix" "$demo_desktop"
    pictures=()
    if [ "$what" = gallery ]; then
        demo_gallery
    else
        demo_main "$keep_private"
        demo_silent
        demo_file_in_use
        demo_close_product_first
        demo_languages
    fi
    dt reset >/dev/null || true
    say "demo: pictures:"
    printf '  %s\n' "${pictures[@]}"
    if [ -n "$demo_failed" ]; then
        die "demo: $demo_failed"
    fi
    say "demo: every expectation held"
}

# Starts the demo's X server unless one runs on its display; exports DISPLAY.
demo_start_display() {
    local number=${demo_display#:} waited=0
    # A server that was killed leaves its socket and lock behind; a new one could not start over them.
    if [ -e "/tmp/.X11-unix/X$number" ] && ! pgrep -f "Xvfb $demo_display " >/dev/null; then
        rm -f "/tmp/.X11-unix/X$number" "/tmp/.X$number-lock"
    fi
    if [ ! -S "/tmp/.X11-unix/X$number" ]; then
        Xvfb "$demo_display" -screen 0 "${demo_desktop}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
        demo_xvfb_pid=$!
        while [ ! -S "/tmp/.X11-unix/X$number" ]; do
            sleep 0.2
            waited=$((waited + 1))
            [ $waited -lt 100 ] || die "Xvfb did not start on $demo_display"
        done
    fi
    export DISPLAY=$demo_display
}

# Stops the demo prefix's wine server and the X server this run started.
demo_stop() {
    wine_stop "$demo_prefix"
    [ -z "${demo_xvfb_pid:-}" ] || kill "$demo_xvfb_pid" 2>/dev/null || true
}

# The Windows path of a Unix path (Wine's drive Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Runs the demo's tool and prints its output (through a file: a pipe could be held open by Wine's
# services).
dt() {
    local result="$demo_dir/.dt.out" rc=0
    wine_run "$result" "$out/win64/demo/demo_tool.exe" "$@" || rc=$?
    tr -d '\r' <"$result"
    return $rc
}

# Waits for the uninstaller's top window (above the window given, if any) and reads its description,
# whose window line is "window HANDLE X Y W H TITLE": sets win_description, win_handle and
# win_geometry; ends the script with "demo: MISSING" when none comes.
demo_window() {
    local missing=$1 line
    shift
    win_description=$(dt top "$run_pid" "$@") || die "demo: $missing"
    line=$(grep -m1 '^window ' <<<"$win_description") || die "demo: $missing (no window line)"
    read -r _ win_handle win_x win_y win_w win_h _ <<<"$line"
    win_geometry="${win_w}x${win_h}+${win_x}+${win_y}"
}

# Photographs the screen and crops it to the window last read.
demo_picture() {
    local name=$1 shot="$demo_dir/.screen.png"
    sleep 0.5
    import -display "$demo_display" -window root "$shot" 2>/dev/null || die "demo: screenshot"
    convert "$shot" -crop "$win_geometry" +repage "$demo_dir/$name.png" || die "demo: cropping $name"
    rm -f "$shot"
    pictures+=("$demo_dir/$name.png")
}

demo_failed=""
# Evaluates a condition; when it fails, says so and keeps the first such message for the demo's end.
demo_expect() {
    if ! eval "$1"; then
        say "demo: expectation not met: $2"
        [ -n "$demo_failed" ] || demo_failed=$2
    fi
}

# Prints the account of every installed entry after an uninstall ("keep-private" as second argument
# when private files were to stay) and expects each to have ended as it should, MESSAGE saying so.
demo_expect_account() {
    local message=$1 account rc=0
    shift
    account=$(dt account after "$@") || rc=$?
    [ -z "$account" ] || sed 's/^/  /' <<<"$account"
    demo_expect '[ "$rc" = 0 ]' "$message"
}

# A program's file format as the linker names it: pei-i386 for the shipped 32-bit build.
demo_pe_format() {
    i686-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'
}

# The signatures of the signed build (a throwaway certificate of ./dev's): Uninstall.exe, the helper
# it carries, unpacked as the uninstaller unpacks it, and ulog.exe, each verified by osslsigncode.
demo_signatures() {
    local rc=0
    mkdir -p "$demo_dir"
    say "demo: the signatures of the signed build (${demo_win32#"$root"/}, a throwaway certificate)"
    local cert="$signing_dir/cert.pem"
    "$signed_build" verify "$cert" "$demo_win32/Uninstall.exe" Uninstall.exe || rc=1
    "$signed_build" unpack-helper "$demo_win32/Uninstall.exe" "$demo_dir/.removal_helper.exe" || rc=1
    "$signed_build" verify "$cert" "$demo_dir/.removal_helper.exe" "the removal helper inside it" || rc=1
    "$signed_build" verify "$cert" "$demo_win32/ulog.exe" ulog.exe || rc=1
    rm -f "$demo_dir/.removal_helper.exe"
    demo_expect '[ "$rc" = 0 ]' "the signed programs verify"
}

# Installs the sample product (language number optional) and writes its log with ulog.
demo_install() {
    local list="$out/demo/.entries.txt" language=("$@")
    dt install "$(windows_path "$demo_win32/Uninstall.exe")" "$(windows_path "$demo_win32/demo/sample_product.exe")" \
        "$(windows_path "$list")" "${language[@]}" >/dev/null || die "demo: installing the sample product"
    wine_run "$demo_dir/.ulog.out" "$out/win64/ulog.exe" write "$(windows_path "$list")" "$install_folder\\Uninstall.ulog" \
        || { cat "$demo_dir/.ulog.out"; die "demo: ulog write"; }
}

# Starts the uninstaller as the list of installed programs does, from the stored UninstallString (its
# path unquoted, spaces and all); sets run_pid. The exit code lands in $demo_dir/.run.out.
demo_start_uninstaller() {
    local waited=0
    # Emptied, not removed: the poll below may come before the job has opened it, and a read of a
    # missing file would fail the pipeline (pipefail) and so end the script.
    : >"$demo_dir/.run.out"
    KS_DEMO_RECORD=$demo_unregistration_record \
        wine_run "$demo_dir/.run.out" "$out/win64/demo/demo_tool.exe" run "$install_folder\\Uninstall.exe" &
    run_job=$!
    run_pid=""
    while [ -z "$run_pid" ]; do
        run_pid=$(tr -d '\r' <"$demo_dir/.run.out" 2>/dev/null | sed -n 's/^pid=//p')
        [ -n "$run_pid" ] && break
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 300 ] || die "demo: the uninstaller did not start"
    done
}

# Waits for the uninstaller started last to end; sets run_exit to its exit code.
demo_wait_uninstaller() {
    wait "$run_job" || true
    run_exit=$(tr -d '\r' <"$demo_dir/.run.out" | sed -n 's/^exit=//p')
}

# Starts the uninstaller and photographs its first window as NAME; ends the script with
# "demo: MISSING" when none comes.
demo_first_window() {
    local name=$1 missing=$2
    demo_start_uninstaller
    demo_window "$missing"
    demo_picture "$name"
}

# Opens the About dialog from DIALOG's system menu, photographs it as NAME and closes it with OK; the
# description read stays in win_description. SUFFIX ends the failure messages.
demo_about() {
    local dialog=$1 name=$2 suffix=${3:-}
    dt syscommand "$dialog" 16 >/dev/null
    demo_window "the About dialog did not appear$suffix" "$dialog"
    demo_picture "$name"
    dt press "$win_handle" 1 >/dev/null
    dt gone "$win_handle" >/dev/null || die "demo: the About dialog did not close$suffix"
}

# The product runs while the uninstaller starts (in the language numbered second, if given): its box
# is photographed as NAME and answered Cancel, then the product is asked to quit. The box's
# description stays in win_description.
demo_product_running() {
    local name=$1 product_job
    shift
    demo_install "$@"
    wine_quiet "$install_folder\\Brenlo.exe" &
    product_job=$!
    sleep 1
    demo_first_window "$name" "no product-running box"
    dt press "$win_handle" 2 >/dev/null
    demo_wait_uninstaller
    dt set-event BrenloDemoQuit >/dev/null || true
    wait "$product_job" || true
}

# The main uninstall: the log checked, the dialog read, About opened, Uninstall pressed and Yes
# answered (with the check box ticked when the first argument is 1), then the account and the time.
demo_main() {
    local keep_private=$1 dialog box started finished check_rc account=()
    say "demo: installing the sample product and writing its log with ulog"
    demo_install
    say "demo: the programs installed: ${demo_win32#"$root"/}/Uninstall.exe ($(demo_pe_format "$demo_win32/Uninstall.exe")) and" \
        "${demo_win32#"$root"/}/demo/sample_product.exe ($(demo_pe_format "$demo_win32/demo/sample_product.exe"))"
    wine_run "$demo_dir/.check.out" "$out/win64/ulog.exe" check "$install_folder\\Uninstall.ulog" \
        && check_rc=0 || check_rc=$?
    tr -d '\r' <"$demo_dir/.check.out" | sed 's/^/  /'
    demo_expect '[ "$check_rc" = 0 ]' "ulog check reports the sample product's log clean"
    dt account before | sed 's/^/  /'

    say "demo: starting the uninstaller"
    demo_first_window uninstall-dialog "the uninstall dialog did not appear"
    dialog=$win_handle
    sed 's/^/  /' <<<"$win_description"
    demo_expect 'grep -q "^window .* Uninstaller – Brenlo 6.04f$" <<<"$win_description"' "the dialog's title"
    demo_expect 'grep -q "^control $status_line visible enabled '"'"'Brenlo 6.04f'"'"' Uninstallation.$" <<<"$win_description"' \
        "the status line"

    say "demo: the About dialog, from the system menu"
    demo_about "$dialog" about-dialog
    demo_expect 'grep -q "^window .* About '"'"'Uninstaller'"'"'$" <<<"$win_description"' "the About dialog's title"

    if [ "$keep_private" = 1 ]; then
        say "demo: ticking \"Keep private Parameters.\""
        dt click "$dialog" "$keep_private_check" >/dev/null
        account=(keep-private)
    fi
    say "demo: pressing Uninstall"
    dt press "$dialog" 1 >/dev/null
    demo_window "the confirmation did not appear" "$dialog"
    box=$win_handle
    sed 's/^/  /' <<<"$win_description"
    demo_expect 'grep -q "Do you confirm Brenlo Uninstallation?" <<<"$win_description"' "the confirmation's text"
    demo_picture confirmation
    say "demo: answering Yes"
    started=$(date +%s.%N)
    dt press "$box" 6 >/dev/null
    demo_wait_uninstaller
    dt helper-gone 20000 >/dev/null || true
    finished=$(date +%s.%N)
    demo_expect_account "every file, folder and registry entry ended as expected (see above)" "${account[@]}"
    say "demo: the uninstaller's exit code: ${run_exit:-none}"
    demo_expect '[ "$run_exit" = 0 ]' "the uninstaller's exit code 0"
    say "demo: from Yes to the uninstaller and its helper gone: $(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.2f s", b - a }')"
}

# A second installation removed as a package manager removes it: the command line read back from the
# product's QuietUninstallString, with a record asked for; no window at all. Prints the exit code and
# the record.
demo_silent() {
    local record="$demo_dir/silent-uninstall.jsonl" result exit_code
    say "demo: a second installation, uninstalled silently as a package manager does it"
    demo_install
    rm -f "$record"
    result=$(KS_DEMO_RECORD=$demo_unregistration_record dt quiet-uninstall "$(windows_path "$record")") \
        || die "demo: the silent uninstall did not run ($result)"
    sed -n 's/^command=/  started: /p' <<<"$result"
    exit_code=$(sed -n 's/^exit=//p' <<<"$result")
    dt helper-gone 20000 >/dev/null || true
    say "demo: the silent uninstall's exit code: ${exit_code:-none}"
    demo_expect '[ "$exit_code" = 0 ]' "the silent uninstall's exit code 0"
    say "demo: its record (${record#"$root"/}):"
    if [ -f "$record" ]; then sed 's/^/  /' "$record"; else say "demo: no record written"; fi
    demo_expect '[ -f "$record" ] && tail -n 1 "$record" | grep -q "\"exit_code\":0}$"' "the record's last line: exit code 0"
    demo_expect_account "the silent uninstall removed and kept what the dialog does (see above)"
}

# Starts the demo's tool in the background with its output in FILE and waits (30 s at most) until a line
# of that output matches PATTERN; sets tool_job. WHAT names the wait in a failure.
demo_tool_until() {
    local file=$1 pattern=$2 what=$3 waited=0
    shift 3
    : >"$file"
    wine_run "$file" "$out/win64/demo/demo_tool.exe" "$@" &
    tool_job=$!
    until tr -d '\r' <"$file" | grep -q "$pattern"; do
        if ! kill -0 "$tool_job" 2>/dev/null; then
            tr -d '\r' <"$file"
            die "demo: $what: the demo's tool ended first"
        fi
        sleep 0.1
        waited=$((waited + 1))
        [ $waited -lt 300 ] || die "demo: $what: not done in time"
    done
}

# Starts the demo's tool holding the held file open as another program would, in the background; sets
# hold_job once the file is held.
demo_hold_start() {
    demo_tool_until "$demo_dir/.hold.out" '^held$' "holding the file" hold "$held_file" "$hold_event" 60000
    hold_job=$tool_job
}

# Lets the holder go and waits for it to end.
demo_hold_release() {
    dt set-event "$hold_event" >/dev/null || die "demo: the holder's event could not be set"
    wait "$hold_job" || die "demo: the holder ended badly: $(tr -d '\r' <"$demo_dir/.hold.out")"
}

# Starts the demo's tool showing the uninstaller's restart message in the language of the files-in-use
# box given and with its dialog's title, once that dialog has gone (see restart-message in
# demo/demo_tool.cpp); sets restart_job and restart_pid. The uninstaller cannot show it under Wine: it
# marks nothing for the restart there, since every folder shows as the user's to change.
demo_restart_message_start() {
    local box=$1
    # The tool has read the box and its dialog once it prints the text.
    demo_tool_until "$demo_dir/.restart.out" '^text=' "reading the files-in-use box" restart-message \
        "$(windows_path "$demo_win32/Uninstall.exe")" "$box"
    restart_job=$tool_job
    restart_pid=$(tr -d '\r' <"$demo_dir/.restart.out" | sed -n 's/^pid=//p')
}

# Photographs the restart message the tool started last shows as NAME and answers OK.
demo_restart_message_picture() {
    local name=$1
    win_description=$(dt top "$restart_pid") || die "demo: the demo's tool showed no restart message"
    read -r _ win_handle win_x win_y win_w win_h _ <<<"$(grep -m1 '^window ' <<<"$win_description")"
    win_geometry="${win_w}x${win_h}+${win_x}+${win_y}"
    demo_picture "$name"
    dt press "$win_handle" 1 >/dev/null
    wait "$restart_job" || die "demo: the demo's tool ended badly: $(tr -d '\r' <"$demo_dir/.restart.out")"
}

# The uninstall of the dialog given, once Uninstall is pressed and Yes answered, with the held file held:
# the files-in-use box is photographed as PREFIXfiles-in-use; the demo's tool reads it to show the
# restart message, photographed as PREFIXat-restart once the uninstaller has ended; the holder lets go
# and Retry is pressed. The box's description stays in win_description, the restart message's lines
# (as the tool printed them) in restart_read; run_exit is the uninstaller's exit code.
demo_held_file_retry() {
    local prefix=$1 dialog=$2 confirmation=$3 held_box box_description
    local where=" (${prefix:-main run})"
    dt gone "$confirmation" >/dev/null || die "demo: the confirmation did not close$where"
    demo_window "the files-in-use box did not appear$where" "$dialog"
    held_box=$win_handle
    box_description=$win_description
    demo_picture "${prefix}files-in-use"
    demo_restart_message_start "$held_box"
    demo_hold_release
    dt press "$held_box" 4 >/dev/null
    demo_wait_uninstaller
    dt helper-gone 20000 >/dev/null || true
    demo_restart_message_picture "${prefix}at-restart"
    restart_read=$(tr -d '\r' <"$demo_dir/.restart.out")
    win_description=$box_description
}

# Another program holds a listed file open while the uninstaller runs: the box that names nobody (the
# Restart Manager names no holder under Wine) is photographed, the holder lets go, Retry removes the
# file, and the uninstall ends as any other. Then the restart message, which only the demo's tool can
# show here.
demo_file_in_use() {
    local dialog started finished
    say "demo: a file in use: another program holds $held_file open (demo_tool hold)"
    started=$(date +%s.%N)
    demo_install
    demo_hold_start
    demo_start_uninstaller
    demo_window "the uninstall dialog did not appear (a file in use)"
    dialog=$win_handle
    dt press "$dialog" 1 >/dev/null
    demo_window "the confirmation did not appear (a file in use)" "$dialog"
    say "demo: pressing Uninstall and answering Yes while the file is held"
    dt press "$win_handle" 6 >/dev/null
    demo_held_file_retry "" "$dialog" "$win_handle"
    finished=$(date +%s.%N)
    say "demo: the files-in-use box (the holder then let go, and Retry pressed):"
    sed 's/^/  /' <<<"$win_description"
    demo_expect 'grep -q "^window .* Uninstaller – Brenlo 6.04f$" <<<"$win_description"' \
        "the files-in-use box carries the dialog's title"
    demo_expect 'grep -q "^control 65535 visible enabled Some files cannot be removed because other programs are using them\." <<<"$win_description"' \
        "the files-in-use box's text (no holder named under Wine)"
    demo_expect 'grep -q "^control 4 visible enabled " <<<"$win_description" && grep -q "^control 2 visible enabled " <<<"$win_description"' \
        "the files-in-use box's Retry and Cancel"
    demo_expect_account "after Retry the held file and everything else ended as expected (see above)"
    say "demo: the uninstaller's exit code: ${run_exit:-none}"
    demo_expect '[ "$run_exit" = 0 ]' "the uninstaller's exit code 0 after Retry"
    say "demo: the uninstaller's restart message, shown by the DEMO'S TOOL (not by the uninstaller): under Wine" \
        "the uninstaller never marks a file for deletion at restart (every folder shows as the user's to change)," \
        "so it never shows this box; the tool shows it as the uninstaller would, with the text from the shipped" \
        "Uninstall.exe's string table and the caption of the uninstaller's dialog:"
    sed -n 's/^\(language\|text id\|caption\|text\)=/  \1: /p' <<<"$restart_read"
    demo_expect 'grep -qx "caption=Uninstaller – Brenlo 6.04f" <<<"$restart_read" && grep -qx "text id=2113" <<<"$restart_read"' \
        "the restart message: English text 2113 with the dialog's title"
    say "demo: the file-in-use run, from the installation to the restart message answered:" \
        "$(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.2f s", b - a }')"
}

# The product running: the uninstaller asks to close it.
demo_close_product_first() {
    say "demo: the product running: the uninstaller asks to close it"
    demo_product_running product-running
    sed 's/^/  /' <<<"$win_description"
    demo_expect 'grep -q "You should close '"'"'Brenlo'"'"' before continuing Uninstallation." <<<"$win_description"' \
        "the product-running box's text"
}

# The uninstall dialog for French and Turkish users: opened, photographed, closed with Cancel.
demo_languages() {
    local locale name
    for name in fr_FR:french tr_TR:turkish; do
        locale=${name%%:*}
        say "demo: the uninstall dialog for a user whose Windows speaks ${name#*:}"
        demo_install
        wine_locale="$locale.UTF-8" demo_first_window "uninstall-dialog-${name#*:}" "no dialog (uninstall-dialog-${name#*:})"
        dt press "$win_handle" 2 >/dev/null
        demo_wait_uninstaller
    done
}
