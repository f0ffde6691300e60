#include "shell/app_icon.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(app_icon, empty_until_a_provider_is_set)
{
    EXPECT_EQ(ks::app_icon(), nullptr);
}

TEST(app_icon, the_provider_gives_the_current_value_of_the_icon_variable)
{
    HICON program_icon = nullptr;
    ks::set_app_icon_provider([&program_icon] { return program_icon; });
    EXPECT_EQ(ks::app_icon(), nullptr);
    program_icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128));
    ASSERT_NE(program_icon, nullptr);
    EXPECT_EQ(ks::app_icon(), program_icon);
    ks::set_app_icon_provider(nullptr);
    EXPECT_EQ(ks::app_icon(), nullptr);
}

TEST(app_icon, a_new_provider_replaces_and_destroys_the_previous_one)
{
    auto first_state = std::make_shared<int>(1);
    std::weak_ptr<int> first_alive = first_state;
    const HICON first_icon = ::LoadIconW(nullptr, IDI_QUESTION);
    const HICON second_icon = ::LoadIconW(nullptr, IDI_HAND);
    ks::set_app_icon_provider([state = std::move(first_state), first_icon] { return first_icon; });
    EXPECT_FALSE(first_alive.expired());
    EXPECT_EQ(ks::app_icon(), first_icon);

    ks::set_app_icon_provider([second_icon] { return second_icon; });
    EXPECT_TRUE(first_alive.expired());
    EXPECT_EQ(ks::app_icon(), second_icon);
    ks::set_app_icon_provider(nullptr);
}

} // namespace
