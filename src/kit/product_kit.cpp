/*
 * Links a product to its uninstaller through names built from the application id and through a
 * command-line request answered by exit code. Both parsers end in the argc/argv one, whose flags
 * tell the caller whether to unregister or to run. The id must be the same on both sides, or the
 * names differ.
 */
#include "kit/product_kit.h"

#include "platform/unique_handle.h"
#include "product/running_instances.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

namespace ks::kit {

running_instance::running_instance(const std::wstring& application_id)
    : counter_(application_id + instance_counter_suffix)
{
}

application_lock::application_lock(const std::wstring& application_id)
{
    mutex_.create(application_id + application_lock_suffix, false, true);
}

unregistration_request parse_unregistration(int argc, const wchar_t* const* argv)
{
    unregistration_request request;
    // Starts at 1 because argv[0] is the program itself; unknown arguments are skipped, and
    // /Background alone leaves requested false.
    for (int i = 1; i < argc; ++i) {
        if (::lstrcmpiW(argv[i], L"/unregister") == 0) {
            request.requested = true;
        } else if (::lstrcmpiW(argv[i], L"/UnregFileType") == 0) {
            request.requested = true;
            request.file_types_only = true;
        } else if (::lstrcmpiW(argv[i], L"/Background") == 0) {
            request.background = true;
        }
    }
    return request;
}

unregistration_request parse_unregistration(const wchar_t* command_line)
{
    int argc = 0;
    const unique_hlocal arguments(::CommandLineToArgvW(command_line, &argc));
    if (!arguments) {
        return {};
    }
    // The argument block must outlive this call; the returned flags keep no pointer into it.
    return parse_unregistration(argc, static_cast<const wchar_t* const*>(arguments.get()));
}

int unregistration_exit_code(bool file_associations_changed) noexcept
{
    return file_associations_changed ? exit_file_associations_changed : 0;
}

} // namespace ks::kit
