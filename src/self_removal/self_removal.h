#pragma once

#include "platform/hand_off_block.h"
#include "platform/unique_handle.h"

#include <cstddef>
#include <functional>
#include <string>

namespace ks {

// The embedded removal helper: resource type 260, id 131.
constexpr WORD removal_helper_resource_type = 260;
constexpr WORD removal_helper_resource_id = 131;

// What a hand-off may be told besides its data; the defaults are the shipped program's.
struct hand_off_settings {
    // How long the event name may stay held by another uninstaller's hand-off before this one gives up.
    DWORD event_give_up_ms = 60 * 1000;
    // The path handed to the helper as the uninstaller's; empty: this program's own. (Tests give paths
    // longer than any program can be started from.)
    std::wstring uninstaller_path;
    // Runs with the helper's path just before the helper's file is created, and again just before the
    // helper is started: tests do there what another program of this user could do at that moment.
    std::function<void(const std::wstring& helper_path)> before_create;
    std::function<void(const std::wstring& helper_path)> before_start;
};

// The last act of a successful uninstall: unpacks the embedded removal helper into the temporary
// folder, hands it this program's process, path and own_folder_count, starts it and waits for its
// confirmation. True once the helper has confirmed; false on any failure, without a message. A path of
// this program longer than the block holds (259 units) is refused before anything is unpacked: a cut
// path could name another file, which the helper would then delete with administrator rights.
// started_helper, when given, receives the path of the helper's file once the helper is about to be
// started (it stays empty when the hand-off failed before that).
bool launch_self_removal(int own_folder_count, std::wstring* started_helper = nullptr);

// The same from given bzip2 data in place of the embedded resource.
bool launch_self_removal(const char* packed_helper, std::size_t size, int own_folder_count,
                         const hand_off_settings& settings = {});

// The removal helper's file, written and still held open so that nobody else can write, replace or
// delete it before it is started.
struct unpacked_helper {
    std::wstring path;
    unique_file guard;
};

// Unpacks the bzip2 data into a new file "ks-%%%%%.tmp" of the temporary folder, created exclusively.
// Raises std::logic_error("logic error") for empty data and the unpacker's or the file system's errors;
// an empty path means no free name could be had, or the file could not be written or read back as
// written.
unpacked_helper unpack_removal_helper(const char* packed_helper, std::size_t size,
                                      const hand_off_settings& settings = {});

// Whether a path of the uninstaller fits the hand-off block whole (at most 259 units, not empty).
bool fits_hand_off_block(const std::wstring& uninstaller_path) noexcept;

// The block for a process handle, a path (cut to 259 units, zero-filled after it) and a level count.
// Callers hand off only paths that fit (fits_hand_off_block).
hand_off_block make_hand_off_block(HANDLE uninstaller_process, const std::wstring& uninstaller_path, int folder_levels);

// The helper's current folder: the folder of its file, with the separator kept after a drive ("C:\",
// never "C:", which names the current folder of that drive).
std::wstring helper_working_folder(const std::wstring& helper_path);

// The first "KsUninstallFileMappingObject<n>", n from 0 to 9999, that does not open; empty when all do.
std::wstring free_mapping_name();

// Hands off to a helper file already written: the block for this process, the mapping, the event, the
// helper started with the mapping name, then the wait for its confirmation (which also ends, with false,
// when the helper ends without confirming). guard is closed once the helper has been started. False at
// once when this program's path does not fit the block.
bool start_removal_helper(const std::wstring& helper_path, unique_file guard, int own_folder_count,
                          const hand_off_settings& settings = {});

} // namespace ks
