#include "kit/product_kit.h"

#include "product/running_instances.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An id no real family carries, so that nothing running on the machine is counted.
const std::wstring family = L"KsKitTest" + std::to_wstring(::GetCurrentProcessId());

TEST(product_kit, unregistration_requests)
{
    struct row {
        const wchar_t* command_line;
        bool requested;
        bool file_types_only;
        bool background;
    };
    const row rows[] = {
        {L"\"C:\\P\\Brenlo.exe\" /unregister /Background", true, false, true},
        {L"\"C:\\P\\Brenlo.exe\" /UnregFileType /Background", true, true, true},
        {L"\"C:\\P\\Brenlo.exe\" /UNREGISTER", true, false, false},
        {L"\"C:\\P\\Brenlo.exe\"", false, false, false},
        {L"\"C:\\P\\Brenlo.exe\" /Background", false, false, true},
        {L"\"C:\\P\\Brenlo.exe\" unregister /unregisterx", false, false, false},
        {L"\"C:\\P\\/unregister.exe\" document.txt", false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.command_line);
        const ks::kit::unregistration_request request = ks::kit::parse_unregistration(r.command_line);
        EXPECT_EQ(request.requested, r.requested);
        EXPECT_EQ(request.file_types_only, r.file_types_only);
        EXPECT_EQ(request.background, r.background);
    }
    EXPECT_EQ(ks::kit::unregistration_exit_code(true), -10);
    EXPECT_EQ(ks::kit::unregistration_exit_code(false), 0);
}

TEST(product_kit, a_running_instance_counts_while_it_lives)
{
    ks::instance_counter observer(family + ks::instance_counter_suffix);
    ASSERT_EQ(observer.count_instances(), 1);
    {
        const ks::kit::running_instance instance(family);
        EXPECT_TRUE(instance.counted());
        EXPECT_EQ(observer.count_instances(), 2);
    }
    EXPECT_EQ(observer.count_instances(), 1);
}

TEST(product_kit, the_lock_keeps_others_out_until_given_back)
{
    ks::kit::application_lock lock(family);
    ASSERT_TRUE(lock.try_take());
    EXPECT_TRUE(lock.held());
    // Another holder (a thread of its own: a mutex is re-entrant for the thread that holds it).
    const auto other_takes = [] {
        bool taken = false;
        std::thread([&taken] {
            ks::single_instance_mutex other;
            other.create(family + ks::application_lock_suffix, false, true);
            taken = other.try_acquire();
        }).join();
        return taken;
    };
    EXPECT_FALSE(other_takes());
    lock.give_back();
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(other_takes());
}

} // namespace
