/*
 * The members forward to free registry helpers with 0 as the view, so writing, access changes and
 * clean-up all act on the same view.
 */
#include "support/registry_sandbox.h"

#include "support/machine_registry.h"

namespace ks::test {

registry_sandbox::registry_sandbox(std::vector<std::wstring> machine_subkeys) : subkeys_(std::move(machine_subkeys))
{
    clear();
}

registry_sandbox::~registry_sandbox()
{
    clear();
}

void registry_sandbox::deny_all_access(const std::wstring& subkey)
{
    set_tree_access(0, subkey, false);
}

void registry_sandbox::allow_all_access(const std::wstring& subkey)
{
    set_tree_access(0, subkey, true);
}

void registry_sandbox::clear() const
{
    // Only the listed subkeys go: a key that a test writes outside them through the static setters
    // stays behind.
    for (const std::wstring& subkey : subkeys_) {
        delete_key_tree(0, subkey);
    }
}

void registry_sandbox::set_value(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data,
                                 DWORD size)
{
    // The qualification is needed: inside the class the plain name finds the member, which hides
    // the free function of the same name.
    ks::test::set_value(0, subkey, name, type, data, size);
}

void registry_sandbox::set_text(const std::wstring& subkey, const wchar_t* name, const std::wstring& text, DWORD type)
{
    ks::test::set_text(0, subkey, name, text, type);
}

void registry_sandbox::set_dword(const std::wstring& subkey, const wchar_t* name, DWORD value)
{
    ks::test::set_dword(0, subkey, name, value);
}

bool registry_sandbox::key_exists(const std::wstring& subkey)
{
    return ks::test::key_exists(0, subkey);
}

} // namespace ks::test
