/*
 * Checks that the icon is fetched through a process-wide provider that is called again on each
 * request, that a null provider makes the answer null, and that a new provider replaces and
 * destroys the old one.
 */
#include "shell/app_icon.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The icon slot is process-wide: every test leaves it empty, as a fresh process has it.
class app_icon_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ks::app_icon(), nullptr) << "an earlier test left a provider"; }
    // Runs even when a failed ASSERT ends the body early, so a provider that captured the body's
    // locals by reference does not outlive them in the slot.
    void TearDown() override { ks::set_app_icon_provider(nullptr); }
};

TEST_F(app_icon_test, the_provider_gives_the_current_value_of_the_icon_variable)
{
    HICON program_icon = nullptr;
    int calls = 0;
    ks::set_app_icon_provider([&program_icon, &calls] {
        ++calls;
        return program_icon;
    });
    EXPECT_EQ(ks::app_icon(), nullptr);
    EXPECT_EQ(calls, 1);
    program_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ks::program_icon_id));
    ASSERT_NE(program_icon, nullptr);
    EXPECT_EQ(ks::app_icon(), program_icon);
    EXPECT_EQ(calls, 2);
    ks::set_app_icon_provider(nullptr);
    EXPECT_EQ(ks::app_icon(), nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(app_icon_test, a_new_provider_replaces_and_destroys_the_previous_one)
{
    auto first_state = std::make_shared<int>(1);
    std::weak_ptr<int> first_alive = first_state;
    const HICON first_icon = ::LoadIconW(nullptr, IDI_QUESTION);
    const HICON second_icon = ::LoadIconW(nullptr, IDI_HAND);
    // Two different icons, so that answering from the wrong provider shows.
    ASSERT_NE(first_icon, nullptr);
    ASSERT_NE(second_icon, nullptr);
    ASSERT_NE(first_icon, second_icon);
    // The only strong reference moves into the provider, so first_alive expires only once the
    // stored provider itself is destroyed, not merely when it stops being called.
    ks::set_app_icon_provider([state = std::move(first_state), first_icon] { return first_icon; });
    EXPECT_FALSE(first_alive.expired());
    EXPECT_EQ(ks::app_icon(), first_icon);

    ks::set_app_icon_provider([second_icon] { return second_icon; });
    EXPECT_TRUE(first_alive.expired());
    EXPECT_EQ(ks::app_icon(), second_icon);
}

} // namespace
