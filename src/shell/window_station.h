#pragma once

#include <windows.h>

namespace ks {

// Whether the window station this process runs in is one a user sees (WSF_VISIBLE): not so for a
// service or a program started in session 0, where a window or a box would wait for ever for an answer.
// When it cannot be told the answer is yes, so that a user at the screen is never turned away.
bool window_station_visible() noexcept;

// The same for a given window station.
bool window_station_visible(HWINSTA station) noexcept;

// Whether a box shown now could be answered: not in a silent run, nor where nobody sees the window
// station. The boxes that can come before the run looks at its window station (the command line's,
// "Initialization Error") ask this first; a run without /S where nobody sees it ends before any other.
bool boxes_can_be_answered(bool silent) noexcept;

} // namespace ks
