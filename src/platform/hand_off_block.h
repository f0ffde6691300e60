#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace ks {

// The record the uninstaller hands to the removal helper through a file mapping that the helper inherits
// (its handle value is the helper's whole command line). Its layout is shared by the 32-bit and 64-bit
// builds of both programs.
struct hand_off_block {
    // An inheritable handle of the uninstaller's process. Windows keeps handle values within 32 bits,
    // so the value goes through HandleToLong / LongToHandle.
    std::int32_t uninstaller_process;
    // The uninstaller's full path: at most 259 units, zero-terminated, zero-filled after the text.
    wchar_t uninstaller_path[260];
    // Folder levels to remove above the uninstaller's file; negative means: until one cannot go.
    std::int32_t folder_levels;
    // The inherited event the helper sets once it has copied the block.
    std::int32_t confirmation_event;
    // hand_off_silent and hand_off_own_folder.
    std::uint32_t flags;
};

static_assert(sizeof(wchar_t) == 2, "paths are UTF-16");
static_assert(sizeof(hand_off_block) == 536, "the hand-off block is 536 bytes");
static_assert(offsetof(hand_off_block, uninstaller_process) == 0, "process handle at offset 0");
static_assert(offsetof(hand_off_block, uninstaller_path) == 4, "path at offset 4");
static_assert(offsetof(hand_off_block, folder_levels) == 524, "folder levels at offset 524");
static_assert(offsetof(hand_off_block, confirmation_event) == 528, "confirmation event at offset 528");
static_assert(offsetof(hand_off_block, flags) == 532, "flags at offset 532");

// The run is silent: the helper shows no box at all and turns off the system's error boxes.
constexpr std::uint32_t hand_off_silent = 1;
// The helper lies alone in a folder the launcher created for it: the helper removes that folder with
// its own file.
constexpr std::uint32_t hand_off_own_folder = 2;

} // namespace ks
