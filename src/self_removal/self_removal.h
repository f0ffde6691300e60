#pragma once

#include "platform/hand_off_block.h"
#include "platform/unique_handle.h"

#include <cstddef>
#include <string>

namespace ks {

// The embedded removal helper: resource type 260, id 131.
constexpr WORD removal_helper_resource_type = 260;
constexpr WORD removal_helper_resource_id = 131;

// The last act of a successful uninstall: unpacks the embedded removal helper into the temporary
// folder, hands it this program's process, path and own_folder_count, starts it and waits for its
// confirmation. True once the helper has confirmed; false on any failure, without a message.
bool launch_self_removal(int own_folder_count);

// The same from given bzip2 data in place of the embedded resource.
bool launch_self_removal(const char* packed_helper, std::size_t size, int own_folder_count);

// The removal helper's file, written and still held open so that nobody else can write, replace or
// delete it before it is started.
struct unpacked_helper {
    std::wstring path;
    unique_file guard;
};

// Unpacks the bzip2 data into a new file "ks-%%%%%.tmp" of the temporary folder, created exclusively.
// Raises std::logic_error("logic error") for empty data and the unpacker's or the file system's errors;
// an empty path means the file could not be written or read back as written.
unpacked_helper unpack_removal_helper(const char* packed_helper, std::size_t size);

// The block for a process handle, a path (cut to 259 units, zero-filled after it) and a level count.
hand_off_block make_hand_off_block(HANDLE uninstaller_process, const std::wstring& uninstaller_path, int folder_levels);

// The first "KsUninstallFileMappingObject<n>", n from 0 to 9999, that does not open; empty when all do.
std::wstring free_mapping_name();

// Hands off to a helper file already written: the block for this process, the mapping, the event, the
// helper started with the mapping name, then the wait for its confirmation (which also ends, with false,
// when the helper ends without confirming). guard is closed once the helper has been started.
bool start_removal_helper(const std::wstring& helper_path, unique_file guard, int own_folder_count);

} // namespace ks
