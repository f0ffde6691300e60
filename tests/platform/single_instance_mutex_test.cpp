/*
 * Checks ks::single_instance_mutex against real Windows mutexes. A Windows mutex belongs to a
 * thread, and its owner can take it again without blocking, so the tests ask a second thread
 * whether it is busy and compare that with what owned() reports. Where another holder is needed, a
 * thread takes the mutex, signals one event when it is ready and keeps hold until a second event
 * lets it end. The kernel object is found by name, so each test builds its own name and shares it
 * between the objects that must meet.
 */
#include "platform/single_instance_mutex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using ks::single_instance_mutex;

// The process id keeps two runs at the same time apart, and the word given keeps the tests of one
// run apart: "created" in process 1234 gives ks-test-mutex-created-1234.
std::wstring unique_name(const wchar_t* what)
{
    return std::wstring(L"ks-test-mutex-") + what + L"-" + std::to_wstring(::GetCurrentProcessId());
}

// What a zero-time wait by another thread reports, released again at once if it took the mutex.
DWORD wait_from_another_thread(HANDLE mutex)
{
    DWORD wait = WAIT_FAILED;
    std::thread other([&] {
        // A zero timeout makes this a question, not a wait: WAIT_TIMEOUT means that some other
        // thread owns the mutex.
        wait = ::WaitForSingleObject(mutex, 0);
        // WAIT_ABANDONED grants ownership just as WAIT_OBJECT_0 does, so it needs the release too;
        // otherwise this thread would end as owner and leave the mutex abandoned for the next
        // caller.
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            ::ReleaseMutex(mutex);
        }
    });
    // The result is written through a reference by the other thread, so it may be read only after
    // the join.
    other.join();
    return wait;
}

TEST(single_instance_mutex, created_without_being_taken)
{
    const single_instance_mutex lock(unique_name(L"created"));
    ASSERT_NE(lock.handle(), nullptr);
    EXPECT_FALSE(lock.owned());
    EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_OBJECT_0});
}

TEST(single_instance_mutex, try_acquire_give_up_and_release_at_the_end)
{
    // A second handle to the same mutex, which outlives the object under test.
    HANDLE seen = nullptr;
    const std::wstring name = unique_name(L"cycle");
    {
        single_instance_mutex lock(name);
        EXPECT_TRUE(lock.try_acquire());
        EXPECT_TRUE(lock.owned());
        EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_TIMEOUT});
        lock.give_up();
        EXPECT_FALSE(lock.owned());
        EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_OBJECT_0});
        EXPECT_TRUE(lock.try_acquire());
        // Closing the last handle would destroy the mutex, and nothing would be left to ask. The
        // duplicate keeps it alive, and as this thread goes on running, a mutex that was not
        // released would answer WAIT_TIMEOUT below.
        ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), lock.handle(), ::GetCurrentProcess(), &seen, 0, FALSE,
                                      DUPLICATE_SAME_ACCESS));
    }
    // The end of the object gave the mutex back.
    const ks::unique_handle kept(seen);
    EXPECT_EQ(wait_from_another_thread(kept.get()), DWORD{WAIT_OBJECT_0});
}

TEST(single_instance_mutex, held_elsewhere)
{
    const std::wstring name = unique_name(L"held");
    single_instance_mutex lock(name);
    // Both events are manual-reset and start unsignalled, so a signal sent before the other side
    // waits is not lost.
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const ks::unique_handle ready_owner(ready);
    const ks::unique_handle done_owner(done);
    std::thread holder([&] {
        single_instance_mutex other(name);
        other.try_acquire();
        ::SetEvent(ready);
        ::WaitForSingleObject(done, 10000);
    });
    // Without this wait the check below could run before the holder has the mutex and take it
    // first.
    ASSERT_EQ(::WaitForSingleObject(ready, 10000), DWORD{WAIT_OBJECT_0});
    EXPECT_FALSE(lock.try_acquire());
    EXPECT_FALSE(lock.owned());
    ::SetEvent(done);
    // The join makes sure that the holder's object is destroyed, and the mutex free, before the
    // next attempt.
    holder.join();
    EXPECT_TRUE(lock.try_acquire());
}

TEST(single_instance_mutex, abandoned_counts_as_taken)
{
    const std::wstring name = unique_name(L"abandoned");
    single_instance_mutex lock(name);
    std::thread quitter([&] {
        // Ends holding it: the mutex is abandoned.
        const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        ::WaitForSingleObject(mutex, 0);
        // Closing the handle does not release the mutex. Ownership ends only with the thread, and
        // the handle in lock keeps the object alive so that its abandoned state can be seen.
        const ks::unique_handle owner(mutex);
    });
    quitter.join();
    EXPECT_TRUE(lock.try_acquire());
    EXPECT_TRUE(lock.owned());
}

// An object that never created a mutex answers every call with "not owned", and give_up on it
// changes nothing.
TEST(single_instance_mutex, without_a_mutex)
{
    single_instance_mutex lock;
    EXPECT_EQ(lock.handle(), nullptr);
    EXPECT_FALSE(lock.try_acquire());
    EXPECT_FALSE(lock.owned());
    lock.give_up();
    EXPECT_FALSE(lock.owned());
}

TEST(single_instance_mutex, created_global_without_being_taken)
{
    const std::wstring name = unique_name(L"global");
    single_instance_mutex lock;
    // The second argument asks for initial ownership, the third for the global namespace.
    lock.create(name, false, true);
    ASSERT_NE(lock.handle(), nullptr);
    EXPECT_EQ(lock.creation_error(), DWORD{0});
    EXPECT_FALSE(lock.owned());
    // Opening by the full prefixed name proves that create put the mutex in the global namespace;
    // the caller passes the name without the prefix.
    const ks::unique_handle global(::OpenMutexW(SYNCHRONIZE, FALSE, (L"Global\\" + name).c_str()));
    EXPECT_TRUE(global);
    EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_OBJECT_0});

    single_instance_mutex second;
    second.create(name, false, true);
    // A creation error does not always mean that there is no handle: for an existing mutex it says
    // so, and the handle is still usable, as the last check shows.
    EXPECT_EQ(second.creation_error(), DWORD{ERROR_ALREADY_EXISTS});
    // Both handles name one object: taken through one, it is busy for another thread.
    EXPECT_TRUE(lock.try_acquire());
    EXPECT_EQ(wait_from_another_thread(second.handle()), DWORD{WAIT_TIMEOUT});
}

// Initial ownership of a new mutex is taken; of an existing one only when it is free now, without
// waiting for it.
TEST(single_instance_mutex, initial_ownership)
{
    struct row {
        bool global;
        bool held_elsewhere;
        bool owned;
    };
    // Ownership follows from held_elsewhere alone; the namespace makes no difference.
    const row rows[] = {{false, false, true}, {true, false, true}, {false, true, false}, {true, true, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.global) + " " + std::to_string(r.held_elsewhere));
        // Rows that differ only in held_elsewhere share a name, so each row must have closed its
        // handles before the next, or creation would report an existing mutex.
        const std::wstring name = unique_name(r.global ? L"owner-global" : L"owner-local");
        ks::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ks::unique_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder;
        if (r.held_elsewhere) {
            holder = std::thread([&] {
                single_instance_mutex other;
                other.create(name, true, r.global);
                ::SetEvent(ready.get());
                ::WaitForSingleObject(done.get(), 10000);
            });
            ASSERT_EQ(::WaitForSingleObject(ready.get(), 10000), DWORD{WAIT_OBJECT_0});
        }
        {
            single_instance_mutex lock;
            const ULONGLONG started = ::GetTickCount64();
            lock.create(name, true, r.global);
            // The holder keeps the mutex for up to 10000 ms, so a create that waited for it would
            // exceed this limit.
            EXPECT_LT(::GetTickCount64() - started, 5000u);
            EXPECT_EQ(lock.owned(), r.owned);
            EXPECT_EQ(lock.creation_error(), r.held_elsewhere ? DWORD{ERROR_ALREADY_EXISTS} : DWORD{0});
        }
        ::SetEvent(done.get());
        // Rows without a holder leave the thread object empty, and joining that would throw.
        if (holder.joinable()) {
            holder.join();
        }
    }
}

// A name that another kind of object holds: no handle, and the reason is kept, not taken for "busy".
TEST(single_instance_mutex, cannot_create_keeps_the_reason)
{
    const std::wstring name = unique_name(L"clash");
    // Events and mutexes share one namespace of names, so this event makes creating a mutex of the
    // same name fail with ERROR_INVALID_HANDLE.
    const ks::unique_handle event(::CreateEventW(nullptr, TRUE, FALSE, (L"Global\\" + name).c_str()));
    ASSERT_TRUE(event);
    single_instance_mutex lock;
    lock.create(name, false, true);
    EXPECT_EQ(lock.handle(), nullptr);
    EXPECT_EQ(lock.creation_error(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_FALSE(lock.try_acquire());
}

// Giving up a mutex this process does not hold releases nothing: a recursive count taken elsewhere in
// the process stays.
TEST(single_instance_mutex, give_up_releases_only_when_owned)
{
    const std::wstring name = unique_name(L"give-up");
    single_instance_mutex lock(name);
    // Taken directly through the handle, so this thread owns the mutex while the object does not
    // know of it.
    ASSERT_EQ(::WaitForSingleObject(lock.handle(), 0), DWORD{WAIT_OBJECT_0});
    lock.give_up();
    // Called by the true owner, a ReleaseMutex inside give_up would have succeeded and freed the
    // mutex; the timeout shows that none was made.
    EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_TIMEOUT});
    ASSERT_TRUE(::ReleaseMutex(lock.handle()));
    EXPECT_EQ(wait_from_another_thread(lock.handle()), DWORD{WAIT_OBJECT_0});
}

} // namespace
