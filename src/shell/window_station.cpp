/*
 * Reads the visible flag of a window station and combines it with the silent switch to tell
 * whether a box could get an answer.
 */
#include "shell/window_station.h"

namespace ks {

bool window_station_visible() noexcept
{
    // The handle GetProcessWindowStation returns must not be closed.
    return window_station_visible(::GetProcessWindowStation());
}

bool window_station_visible(HWINSTA station) noexcept
{
    if (station == nullptr) {
        return true;
    }
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool boxes_can_be_answered(bool silent) noexcept
{
    return !silent && window_station_visible();
}

} // namespace ks
