#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace ks {

// The record the uninstaller hands to the removal helper through a named file mapping. Its layout is
// shared by the 32-bit and 64-bit builds of both programs.
struct hand_off_block {
    // An inheritable handle of the uninstaller's process. Windows keeps handle values within 32 bits,
    // so the value goes through HandleToLong / LongToHandle.
    std::int32_t uninstaller_process;
    // The uninstaller's full path: at most 259 units, zero-terminated, zero-filled after the text.
    wchar_t uninstaller_path[260];
    // Folder levels to remove above the uninstaller's file; negative means: until one cannot go.
    std::int32_t folder_levels;
};

static_assert(sizeof(wchar_t) == 2, "paths are UTF-16");
static_assert(sizeof(hand_off_block) == 528, "the hand-off block is 528 bytes");
static_assert(offsetof(hand_off_block, uninstaller_process) == 0, "process handle at offset 0");
static_assert(offsetof(hand_off_block, uninstaller_path) == 4, "path at offset 4");
static_assert(offsetof(hand_off_block, folder_levels) == 524, "folder levels at offset 524");

// Names of the two kernel objects of the hand-off.
constexpr wchar_t hand_off_mapping_base_name[] = L"KsUninstallFileMappingObject";
constexpr wchar_t hand_off_event_name[] = L"KsDelExeEvent";

} // namespace ks
