#include "product/application_id.h"

#include "platform/program_path.h"

namespace ks {

namespace {

std::wstring& application_id_slot()
{
    static std::wstring id;
    return id;
}

} // namespace

std::wstring application_id_from(const version_info& info, const std::wstring& program_path)
{
    std::wstring id = info.string_value(L"ApplicationId");
    if (id.empty()) {
        id = info.string_value(L"ProductName");
    }
    if (id.empty()) {
        id = file_stem(program_path);
    }
    return id;
}

void resolve_application_id()
{
    application_id_slot() = application_id_from(own_version_info(), own_program_path());
}

const std::wstring& application_id()
{
    return application_id_slot();
}

} // namespace ks
