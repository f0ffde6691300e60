#include "platform/instance_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ks::instance_counter;
using ks::unique_handle;

std::wstring unique_name(const wchar_t* what)
{
    return std::wstring(L"ks-test-counter-") + what + L"-" + std::to_wstring(::GetCurrentProcessId());
}

// The semaphore's count seen from outside, without changing it.
LONG count_of(HANDLE semaphore)
{
    LONG previous = -1;
    if (!::ReleaseSemaphore(semaphore, 1, &previous)) {
        return -1;
    }
    ::WaitForSingleObject(semaphore, 0);
    return previous;
}

TEST(instance_counter, registers_counts_and_takes_its_count_back)
{
    const std::wstring name = unique_name(L"cycle");
    unique_handle seen;
    {
        instance_counter first(name);
        ASSERT_NE(first.handle(), nullptr);
        EXPECT_EQ(first.held(), 1);
        EXPECT_EQ(first.count_instances(), 1);
        seen.reset(::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (L"Global\\" + name).c_str()));
        ASSERT_TRUE(seen);
        {
            // Another member of the family, as the running product is.
            instance_counter second(name);
            EXPECT_EQ(first.count_instances(), 2);
            EXPECT_EQ(second.count_instances(), 2);
        }
        EXPECT_EQ(first.count_instances(), 1);
        EXPECT_EQ(count_of(seen.get()), 1);
    }
    EXPECT_EQ(count_of(seen.get()), 0);
}

TEST(instance_counter, other_families_are_not_seen)
{
    instance_counter mine(unique_name(L"mine"));
    instance_counter theirs(unique_name(L"theirs"));
    EXPECT_EQ(mine.count_instances(), 1);
    EXPECT_EQ(theirs.count_instances(), 1);
}

TEST(instance_counter, the_end_leaves_a_semaphore_it_cannot_empty_as_it_was)
{
    const std::wstring name = unique_name(L"emptied");
    unique_handle seen;
    {
        instance_counter counter(name);
        seen.reset(::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (L"Global\\" + name).c_str()));
        ASSERT_TRUE(seen);
        // Somebody took this process's count: the end step finds nothing to take and changes nothing.
        ASSERT_EQ(::WaitForSingleObject(seen.get(), 0), DWORD{WAIT_OBJECT_0});
        EXPECT_EQ(counter.count_instances(), 0);
    }
    EXPECT_EQ(count_of(seen.get()), 0);
}

TEST(instance_counter, a_full_semaphore_registers_and_counts_nothing)
{
    const std::wstring name = unique_name(L"full");
    // An object of that name already at its maximum: no count can be added.
    const unique_handle full(::CreateSemaphoreW(nullptr, 1, 1, (L"Global\\" + name).c_str()));
    ASSERT_TRUE(full);
    {
        instance_counter counter(name);
        ASSERT_NE(counter.handle(), nullptr);
        EXPECT_EQ(counter.held(), 0);
        EXPECT_EQ(counter.count_instances(), 0);
    }
    // Nothing was taken at the end either.
    EXPECT_EQ(::WaitForSingleObject(full.get(), 0), DWORD{WAIT_OBJECT_0});
}

TEST(instance_counter, without_a_semaphore_counts_nothing)
{
    // A mutex holds the name, so no semaphore can be created under it.
    const std::wstring name = unique_name(L"clash");
    const unique_handle mutex(::CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str()));
    ASSERT_TRUE(mutex);
    instance_counter counter(name);
    EXPECT_EQ(counter.handle(), nullptr);
    EXPECT_EQ(counter.held(), 0);
    EXPECT_EQ(counter.count_instances(), 0);
}

} // namespace
