#include "product/running_instances.h"

#include "product/application_id.h"

#include <stdexcept>

namespace ks {

const wchar_t application_lock_suffix[] = L".{5ead623c-dfcd-474d-8e3c-e6978cac039e}";
const wchar_t instance_counter_suffix[] = L".{a3526b56-ca7c-4e16-8a26-da7758a378fd}";

std::wstring application_object_name(const wchar_t* suffix)
{
    if (application_id().empty()) {
        resolve_application_id();
    }
    if (application_id().empty()) {
        throw std::logic_error("logic error");
    }
    return application_id() + suffix;
}

instance_counter& process_instance_counter()
{
    static instance_counter counter(application_object_name(instance_counter_suffix));
    return counter;
}

LONG count_instances()
{
    return process_instance_counter().count_instances();
}

} // namespace ks
