/*
 * Checks window placement on real windows: reading and moving rectangles in parent coordinates,
 * the SetWindowPos flags a move uses, centring an owned window, and bringing a rectangle back onto
 * the monitor. The fixture registers a window class whose procedure records position flags in one
 * shared list. SetUp clears that list, and a test clears it again between the moves it measures.
 * The centring and fitting tables are worked out for a single 1024 x 768 screen.
 */
#include "shell/window_placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Kept outside the unnamed namespace: GoogleTest's templates find these operators by
// argument-dependent lookup, and RECT belongs to the global namespace.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool operator!=(const RECT& a, const RECT& b)
{
    return !(a == b);
}

std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << '{' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << '}';
}

namespace {

// The flags of every SetWindowPos call that reached the test window.
std::vector<UINT> position_flags;

LRESULT CALLBACK recording_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_WINDOWPOSCHANGING) {
        position_flags.push_back(reinterpret_cast<const WINDOWPOS*>(lparam)->flags);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

class window_placement_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &recording_procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"ks_placement_test";
        const ATOM registered = ::RegisterClassW(&window_class);
        // Read at once, since building the assertion could change the last error.
        const DWORD error = ::GetLastError();
        ASSERT_NE(registered, 0) << error;
        top_ = ::CreateWindowExW(0, L"ks_placement_test", L"top", WS_OVERLAPPEDWINDOW, 100, 80, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(top_, nullptr);
        child_ = ::CreateWindowExW(0, L"ks_placement_test", L"child", WS_CHILD | WS_VISIBLE, 10, 20, 60, 40, top_,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(child_, nullptr);
        // Creating the windows may already have recorded position messages.
        position_flags.clear();
    }
    // The window class goes with its windows, so that the next test can register it again.
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped at an assertion, so top_ may still be
        // null. Destroying top_ also destroys its child.
        if (top_ != nullptr) {
            ::DestroyWindow(top_);
        }
        ::UnregisterClassW(L"ks_placement_test", ::GetModuleHandleW(nullptr));
    }

    HWND top_ = nullptr;
    HWND child_ = nullptr;
};

TEST_F(window_placement_test, rectangles_in_the_parents_coordinates)
{
    // The windows were created with a position and a size, so the far corner is their sum: 100 +
    // 400 = 500 and 80 + 300 = 380.
    EXPECT_EQ(ks::window_rect_in_parent(top_), (RECT{100, 80, 500, 380}));
    EXPECT_EQ(ks::window_rect_in_parent(child_), (RECT{10, 20, 70, 60}));
    RECT on_screen{};
    ::GetWindowRect(child_, &on_screen);
    // Screen coordinates differ by the origin of the parent's client area, so plain GetWindowRect
    // values would not pass the check above.
    EXPECT_NE(on_screen, (RECT{10, 20, 70, 60}));
}

struct flags_row {
    RECT target;
    UINT flags;
};

// Every row contains 0x214 and adds 1 for an unchanged size, 2 for an unchanged position and 0x100
// for a changed size. Moving and resizing together gives 0x214 + 0x100 = 0x314.
TEST(move_window_flags, by_what_changes)
{
    const RECT current{100, 80, 500, 380};
    const flags_row rows[] = {
        {{100, 80, 500, 380}, 0x217},                          // nothing: SWP_NOMOVE | SWP_NOSIZE
        {{110, 90, 510, 390}, 0x215},                          // moved only: SWP_NOSIZE
        {{110, 80, 510, 380}, 0x215},                          // moved sideways only
        {{100, 80, 600, 380}, 0x316},                          // resized only: SWP_NOMOVE | SWP_NOCOPYBITS
        {{100, 80, 500, 381}, 0x316}, {{0, 0, 10, 10}, 0x314}, // both: SWP_NOCOPYBITS
    };
    for (const flags_row& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(ks::move_window_flags(current, row.target), row.flags);
    }
}

TEST_F(window_placement_test, move_window_to_a_rectangle)
{
    ks::move_window_to(top_, RECT{100, 80, 500, 380});
    // The call is expected even when nothing changes, with flags that make it neither move nor
    // resize.
    ASSERT_EQ(position_flags.size(), 1u);
    EXPECT_EQ(position_flags[0] & (SWP_NOMOVE | SWP_NOSIZE), static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE));

    position_flags.clear();
    ks::move_window_to(top_, RECT{150, 90, 550, 390});
    EXPECT_EQ(ks::window_rect_in_parent(top_), (RECT{150, 90, 550, 390}));
    ASSERT_EQ(position_flags.size(), 1u);
    EXPECT_EQ(position_flags[0] & (SWP_NOMOVE | SWP_NOSIZE | SWP_NOCOPYBITS), static_cast<UINT>(SWP_NOSIZE));
    EXPECT_EQ(position_flags[0] & 0x214u, 0x214u);

    // Corners the wrong way round are swapped; a new size asks for no copied bits.
    position_flags.clear();
    // Swapped, this is 500 x 500 at (200, 100), against 400 x 300 at (150, 90) before, so neither
    // SWP_NOMOVE nor SWP_NOSIZE may be set.
    ks::move_window_to(top_, RECT{700, 600, 200, 100});
    EXPECT_EQ(ks::window_rect_in_parent(top_), (RECT{200, 100, 700, 600}));
    ASSERT_EQ(position_flags.size(), 1u);
    EXPECT_EQ(position_flags[0] & (SWP_NOMOVE | SWP_NOSIZE | SWP_NOCOPYBITS), static_cast<UINT>(SWP_NOCOPYBITS));
}

TEST_F(window_placement_test, move_a_child_window_in_its_parents_coordinates)
{
    ks::move_window_to(child_, RECT{30, 40, 130, 90});
    EXPECT_EQ(ks::window_rect_in_parent(child_), (RECT{30, 40, 130, 90}));
    ASSERT_EQ(position_flags.size(), 1u);
    EXPECT_EQ(position_flags[0] & (SWP_NOMOVE | SWP_NOSIZE | SWP_NOCOPYBITS), static_cast<UINT>(SWP_NOCOPYBITS));
}

// The middle of the owner {100, 80, 500, 380} is (300, 230), so a 200 x 100 window starts at (300
// - 100, 230 - 50) = (200, 180). In the last row centring alone would give (900, 700), and the
// window is pushed back to (1024 - 400, 768 - 300) = (624, 468).
struct centre_row {
    const char* name;
    RECT owner;
    RECT window;
    RECT expected;
};

// An owned window (as the About dialog is) is centred on its owner, then kept usable on the monitor.
const centre_row centre_rows[] = {
    {"inside the monitor", {100, 80, 500, 380}, {0, 0, 200, 100}, {200, 180, 400, 280}},
    {"larger than its owner", {100, 80, 500, 380}, {0, 0, 600, 400}, {0, 30, 600, 430}},
    {"owner off the bottom right", {900, 700, 1300, 1000}, {0, 0, 400, 300}, {624, 468, 1024, 768}},
};

TEST_F(window_placement_test, center_on_parent_centres_an_owned_window_on_its_owner)
{
    for (const centre_row& row : centre_rows) {
        SCOPED_TRACE(row.name);
        ks::move_window_to(top_, row.owner);
        // The owner must stay where it was put, even partly off the screen, or the expected centre
        // would be wrong.
        ASSERT_EQ(ks::window_rect_in_parent(top_), row.owner);
        // For a WS_POPUP window the parent argument names the owner, so its rectangle stays in
        // screen coordinates.
        const HWND owned = ::CreateWindowExW(0, L"ks_placement_test", L"owned", WS_POPUP, row.window.left,
                                             row.window.top, row.window.right - row.window.left,
                                             row.window.bottom - row.window.top, top_, nullptr, nullptr, nullptr);
        ASSERT_NE(owned, nullptr);
        ks::center_on_parent(owned);
        EXPECT_EQ(ks::window_rect_in_parent(owned), row.expected);
        ::DestroyWindow(owned);
    }
}

TEST_F(window_placement_test, center_on_parent_moves_nothing_without_a_parent)
{
    ks::center_on_parent(top_);
    EXPECT_EQ(ks::window_rect_in_parent(top_), (RECT{100, 80, 500, 380}));
    // An unchanged rectangle is not enough: no SetWindowPos call may have reached the window.
    EXPECT_TRUE(position_flags.empty());
}

// The size is kept in every row; only the position may change. A 400 wide rectangle at 824 shows
// 1024 - 824 = 200, exactly half, and stays; at 825 it shows 199 and moves to 1024 - 400 = 624.
// One larger than the work area goes to (0, 0).
struct fit_row {
    const char* name;
    RECT rect;
    RECT expected;
};

// The prefix has one monitor of 1024 x 768 whose work area is the whole monitor.
const fit_row fit_rows[] = {
    {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
    {"exactly half visible", {824, 100, 1224, 300}, {824, 100, 1224, 300}},
    {"just under half visible", {825, 100, 1225, 300}, {624, 100, 1024, 300}},
    {"mostly off the bottom right", {900, 700, 1300, 1000}, {624, 468, 1024, 768}},
    {"corner left of and above the monitor", {-2000, -1500, -1700, -1300}, {0, 0, 300, 200}},
    {"corner left of the monitor, rest visible", {-300, 100, 100, 300}, {0, 100, 400, 300}},
    {"corner beyond the right and bottom edges", {1500, 1000, 1700, 1100}, {824, 668, 1024, 768}},
    {"larger than the work area", {500, 400, 2500, 1900}, {0, 0, 2000, 1500}},
    {"larger, with most of the monitor covered", {-100, -50, 1200, 900}, {0, 0, 1300, 950}},
};

TEST(fit_rect_to_monitor, keeps_rectangles_usable_on_the_monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
    // Another monitor setup stops the test here instead of failing row by row.
    ASSERT_EQ(info.rcMonitor, (RECT{0, 0, 1024, 768}));
    ASSERT_EQ(info.rcWork, (RECT{0, 0, 1024, 768}));
    ASSERT_EQ(::GetSystemMetrics(SM_CMONITORS), 1);

    for (const fit_row& row : fit_rows) {
        SCOPED_TRACE(row.name);
        // A copy, because the call changes its argument in place and the table is const.
        RECT rect = row.rect;
        ks::fit_rect_to_monitor(rect);
        EXPECT_EQ(rect, row.expected);
    }
}

} // namespace
