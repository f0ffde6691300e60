#pragma once

#include "platform/hand_off_block.h"
#include "platform/path_identity.h"
#include "platform/unique_handle.h"
#include "product/resource_ids.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ks {

// What a hand-off may be told besides its data; the defaults are the shipped program's.
struct hand_off_settings {
    // How long the helper may take to confirm once started. A helper that has not confirmed by then is
    // ended and the hand-off has failed: a silent run must never wait on a process that cannot go on
    // (held by a scanner, or stopped at a box nobody can see).
    DWORD confirmation_timeout_ms = 60 * 1000;
    // Whether this process counts as elevated, which decides where the helper is written; empty: its
    // token tells (process_is_elevated). Under Wine every process is elevated, so tests pass false to
    // see the unelevated launcher.
    std::optional<bool> elevated;
    // The path handed to the helper as the uninstaller's; empty: this program's own. (The final path of an
    // installation reached through an administrator's links; tests give paths longer than any program
    // can be started from.)
    std::wstring uninstaller_path;
    // Run with the path just before the helper's own folder is created, just before the helper's file is
    // created, and just before the helper is started: tests do there what another program could do at
    // that moment.
    std::function<void(const std::wstring& folder)> before_folder_create;
    std::function<void(const std::wstring& helper_path)> before_create;
    std::function<void(const std::wstring& helper_path)> before_start;
};

// The last act of a successful uninstall: unpacks the embedded removal helper (unpack_removal_helper),
// hands it this program's process, path and own_folder_count and whether the run is silent, starts it and
// waits for its confirmation. True once the helper has confirmed; false on any failure, without a
// message. A path of this program longer than the block holds (259 units) is refused before anything is
// unpacked: a cut path could name another file, which the helper would then delete with administrator
// rights. started_helper, when given, receives the path of the helper's file once the helper is about to
// be started (it stays empty when the hand-off failed before that). program, when given, is the path
// handed to the helper as this program's: the final path of an installation reached through an
// administrator's links, which the helper then deletes, with its folders, where it lies.
bool launch_self_removal(int own_folder_count, bool silent, std::wstring* started_helper = nullptr,
                         const std::wstring& program = {});

// The same from given bzip2 data in place of the embedded resource.
bool launch_self_removal(const char* packed_helper, std::size_t size, int own_folder_count, bool silent,
                         const hand_off_settings& settings = {});

// Whether this process's token is elevated. When that cannot be told the answer is yes: the helper
// then goes where only administrators may write, or nowhere.
bool process_is_elevated() noexcept;

// Where the helper is written, without a trailing separator. Elevated: the Temp folder of the Windows
// folder (GetSystemWindowsDirectoryW, the one folder shared by all sessions), in a new folder of the
// helper's own (unpack_removal_helper). Otherwise the user's temporary folder (GetTempPathW), as the
// helper then runs with the user's own rights. Empty when the system names no such folder.
std::wstring helper_folder(bool elevated);

// Administrators and SYSTEM have all access to the helper's folder and file written by an elevated
// launcher, nobody else any, and nothing is inherited from the folder above.
constexpr wchar_t elevated_helper_security[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";

// elevated_helper_security as the descriptor the folder and file are created with; empty when it cannot
// be built.
unique_hlocal elevated_helper_descriptor() noexcept;

// The removal helper's file, written and still held open so that nobody else can write, replace or
// delete it before it is started; identity is that of the file this launcher created, folder the folder
// created for the helper alone (empty when the helper lies in the user's temporary folder).
struct unpacked_helper {
    std::wstring path;
    unique_file guard;
    file_identity identity{};
    std::wstring folder;
};

// Unpacks the bzip2 data into a new file "ks-%%%%%.tmp", created exclusively. Elevated, the file goes
// into a new folder "ks-%%%%%" of the Windows folder's Temp, created with elevated_helper_security only
// where no folder of that name was (a name that appears in between is drawn again) and only where its
// final path is the path asked for; the file gets the same access list. Otherwise it goes straight into
// the user's temporary folder. Raises std::logic_error("logic error") for empty data and the unpacker's
// or the file system's errors; an empty path means no free name could be had, or the file could not be
// written or read back as written, in which case what it created is deleted again.
unpacked_helper unpack_removal_helper(const char* packed_helper, std::size_t size,
                                      const hand_off_settings& settings = {});

// Deletes a helper that was written and then not handed off: only the file with the helper's identity
// (the one this launcher created), through a handle on the place the path names, then the helper's own
// folder when it is empty; whatever another program may have put at that name since stays.
void discard_removal_helper(const unpacked_helper& helper) noexcept;

// Whether a path of the uninstaller fits the hand-off block whole (at most 259 units, not empty).
bool fits_hand_off_block(const std::wstring& uninstaller_path) noexcept;

// The block for a process handle, a path (cut to 259 units, zero-filled after it), a level count, the
// confirmation event and the flags. Callers hand off only paths that fit (fits_hand_off_block).
hand_off_block make_hand_off_block(HANDLE uninstaller_process, const std::wstring& uninstaller_path, int folder_levels,
                                   HANDLE confirmation_event = nullptr, std::uint32_t flags = 0);

// Hands off to a helper file already written: the block for this process in a new mapping, a new event,
// both unnamed, and the helper started in the system folder with the mapping's handle value as its
// command line, inheriting this process's handle, the mapping and the event and nothing else. Then the
// wait for its confirmation, which also ends, with false, when the helper ends without confirming, and
// when settings.confirmation_timeout_ms pass, in which case the helper is ended. helper.guard is closed
// once the helper has been started. False at once when this program's path does not fit the block.
bool start_removal_helper(unpacked_helper& helper, int own_folder_count, bool silent,
                          const hand_off_settings& settings = {});

} // namespace ks
