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
// station. Every box of the program, the first ones of the start-up included, asks this first.
bool boxes_can_be_answered(bool silent) noexcept;

} // namespace ks
