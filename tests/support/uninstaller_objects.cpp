/*
 * Probes two named kernel objects by briefly changing them and undoing the change at once.
 */
#include "support/uninstaller_objects.h"

#include "platform/unique_handle.h"

namespace ks::test {

LONG instance_count()
{
    const unique_handle semaphore(
        ::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (std::wstring(L"Global\\") + instance_counter_name).c_str()));
    // Windows tells a semaphore's count only when it is released, as the value before the release.
    LONG previous = -1;
    if (!semaphore || !::ReleaseSemaphore(semaphore.get(), 1, &previous)) {
        return -1;
    }
    // Takes back the count just given.
    ::WaitForSingleObject(semaphore.get(), 0);
    return previous;
}

bool lock_held_elsewhere()
{
    const unique_handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, application_lock_name));
    if (!mutex) {
        return false;
    }
    // A wait that succeeds has taken the mutex, so it must be released again.
    const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex.get());
        return false;
    }
    return true;
}

} // namespace ks::test
