#include "shell/window_station.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

namespace {

// The test runs in the interactive window station, which is visible; a window station made without
// WSF_VISIBLE, as a service's is, is not.
TEST(window_station, visible_only_where_a_user_sees_it)
{
    EXPECT_TRUE(ks::window_station_visible());
    const HWINSTA hidden = ::CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr) << ::GetLastError();
    const auto close = ks::make_scope_exit([hidden] { ::CloseWindowStation(hidden); });
    EXPECT_FALSE(ks::window_station_visible(hidden));
    // Nothing to ask: a user may be at the screen.
    EXPECT_TRUE(ks::window_station_visible(nullptr));
}

} // namespace
