#pragma once

// The product-side kit: what a program of the product links so that the uninstaller sees it. A
// product carries the same application id in its version block as the uninstaller ("Tavrel6").
//
//   int wmain(int argc, wchar_t** argv)
//   {
//       const ks::kit::unregistration_request request = ks::kit::parse_unregistration(argc, argv);
//       if (request.requested) {
//           const bool associations_changed = unregister(request.file_types_only); // the product's own work
//           return ks::kit::unregistration_exit_code(associations_changed);
//       }
//       const ks::kit::running_instance instance(L"Tavrel6"); // the uninstaller now asks to close it
//       ...
//   }

#include "platform/instance_counter.h"
#include "platform/single_instance_mutex.h"

#include <string>

namespace ks::kit {

// While one lives, the process counts among the running programs of its family: the uninstaller
// refuses to go on ("You should close ... before continuing Uninstallation.") until it ends.
class running_instance {
public:
    explicit running_instance(const std::wstring& application_id);
    running_instance(const running_instance&) = delete;
    running_instance& operator=(const running_instance&) = delete;

    // False when the machine-wide counter could not be created or opened.
    bool counted() const noexcept { return counter_.held() > 0; }

private:
    instance_counter counter_;
};

// The application lock, shared with the uninstaller: while the product holds it, an uninstaller that
// starts stops at once. For the stretches where the product must not be uninstalled under it.
class application_lock {
public:
    explicit application_lock(const std::wstring& application_id);
    application_lock(const application_lock&) = delete;
    application_lock& operator=(const application_lock&) = delete;

    // Takes the lock if no other process holds it; never waits.
    bool try_take() noexcept { return mutex_.try_acquire(); }
    void give_back() noexcept { mutex_.give_up(); }
    bool held() const noexcept { return mutex_.owned(); }

private:
    single_instance_mutex mutex_;
};

// The uninstaller starts the product's executable as `"<path>" /unregister /Background`, or with
// `/UnregFileType /Background` when the user keeps the private parameters: then only the file types
// are to go. Options are matched without regard to case.
struct unregistration_request {
    bool requested = false;       // /unregister or /UnregFileType was given
    bool file_types_only = false; // /UnregFileType: keep the user's settings, drop the file types
    bool background = false;      // /Background: show nothing
};

unregistration_request parse_unregistration(int argc, const wchar_t* const* argv);
unregistration_request parse_unregistration(const wchar_t* command_line);

// The exit code that answers the request: -10 tells the uninstaller that file associations changed,
// so that it tells the shell; 0 otherwise.
constexpr int exit_file_associations_changed = -10;
int unregistration_exit_code(bool file_associations_changed) noexcept;

} // namespace ks::kit
