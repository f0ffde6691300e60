#include "self_removal/self_removal.h"

#include "localisation/resource_stream.h"
#include "platform/bzip2_unpack.h"
#include "platform/place_removal.h"
#include "platform/program_path.h"
#include "platform/random_source.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ks {

namespace {

// The shipped 32-bit programs pass a start-up record of 68 bytes, as its size member says.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68, "STARTUPINFOW of the 32-bit build");

constexpr int mapping_name_count = 10000;
constexpr DWORD event_retry_ms = 100;

bool write_all(HANDLE file, const char* data, std::size_t size)
{
    while (size != 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool holds_exactly(HANDLE file, const char* data, std::size_t size)
{
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file, &length) || static_cast<unsigned long long>(length.QuadPart) != size) {
        return false;
    }
    std::vector<char> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
        if (!::ReadFile(file, bytes.data() + done, chunk, &read, nullptr) || read == 0) {
            return false;
        }
        done += read;
    }
    return std::memcmp(bytes.data(), data, size) == 0;
}

std::wstring uninstaller_path(const hand_off_settings& settings)
{
    return settings.uninstaller_path.empty() ? own_program_path() : settings.uninstaller_path;
}

bool elevated(const hand_off_settings& settings)
{
    return settings.elevated.has_value() ? *settings.elevated : process_is_elevated();
}

// Deletes the file through the handle that created it (opened with DELETE).
void discard_created(HANDLE file) noexcept
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

} // namespace

bool process_is_elevated() noexcept
{
    unique_handle token;
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return true;
    }
    token.reset(opened);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        return true;
    }
    return elevation.TokenIsElevated != 0;
}

std::wstring helper_folder(bool elevated)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length =
        elevated ? ::GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1) : ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        return {};
    }
    std::wstring folder(buffer, length);
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    if (elevated) {
        folder += L"\\Temp";
    }
    return folder;
}

unique_hlocal elevated_helper_descriptor() noexcept
{
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(elevated_helper_security, SDDL_REVISION_1, &converted,
                                                                nullptr)) {
        return {};
    }
    return unique_hlocal(converted);
}

void discard_removal_helper(const std::wstring& path, const file_identity& identity) noexcept
{
    unique_file place;
    file_identity found{};
    if (open_named_place(path.c_str(), place) == ERROR_SUCCESS && query_identity(place.get(), found) &&
        same_identity(found, identity)) {
        delete_opened_place(place.get(), place_kind::file);
    }
}

unpacked_helper unpack_removal_helper(const char* packed_helper, std::size_t size, const hand_off_settings& settings)
{
    if (packed_helper == nullptr || size == 0) {
        throw std::logic_error("logic error");
    }
    const memstream unpacked = bzip2_unpack(packed_helper, size);
    const char* bytes = unpacked.rdbuf()->data();
    const std::size_t length = unpacked.rdbuf()->size();

    // Unelevated, the helper goes to the user's temporary folder, which is open to other programs of this
    // user; elevated, to a folder they cannot change, and the file shuts them out as well. Either way the
    // file is created new (an existing name, or one that appears in between, is never opened) and nobody
    // else may write or delete it while it is open here. Names taken between the look and the create are
    // drawn again, as often as unique_path_in would.
    const bool as_administrator = elevated(settings);
    const std::wstring folder = helper_folder(as_administrator);
    if (folder.empty()) {
        return {};
    }
    unique_hlocal descriptor;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    if (as_administrator) {
        descriptor = elevated_helper_descriptor();
        if (!descriptor) {
            return {};
        }
        security.lpSecurityDescriptor = descriptor.get();
    }
    unpacked_helper helper;
    unique_file writer;
    for (int attempt = 0; !writer; ++attempt) {
        if (attempt == unique_temp_path_draws) {
            return {};
        }
        helper.path = unique_path_in(folder, L"ks-%%%%%.tmp");
        if (helper.path.empty()) {
            return {};
        }
        if (settings.before_create) {
            settings.before_create(helper.path);
        }
        writer.reset(::CreateFileW(helper.path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                   as_administrator ? &security : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!writer) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return {};
            }
        }
    }
    // From here on the file is this launcher's: a failure deletes it again rather than leave it behind.
    if (length == 0 || !query_identity(writer.get(), helper.identity) || !write_all(writer.get(), bytes, length)) {
        discard_created(writer.get());
        return {};
    }
    // Windows will not start a file that some handle may still write, so the writing handle gives way to
    // one that only reads and still shuts out writers and deleters. Whatever happened to the name in the
    // moment between the two is caught by reading the content back.
    writer.reset();
    helper.guard.reset(::CreateFileW(helper.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!helper.guard || !holds_exactly(helper.guard.get(), bytes, length)) {
        helper.guard.reset();
        discard_removal_helper(helper.path, helper.identity);
        return {};
    }
    return helper;
}

bool fits_hand_off_block(const std::wstring& uninstaller_path) noexcept
{
    return !uninstaller_path.empty() && uninstaller_path.size() <= MAX_PATH - 1;
}

hand_off_block make_hand_off_block(HANDLE uninstaller_process, const std::wstring& uninstaller_path, int folder_levels)
{
    hand_off_block block;
    std::memset(&block, 0, sizeof(block));
    block.uninstaller_process = HandleToLong(uninstaller_process);
    const std::size_t length = std::min<std::size_t>(uninstaller_path.size(), MAX_PATH - 1);
    std::wmemcpy(block.uninstaller_path, uninstaller_path.data(), length);
    block.folder_levels = folder_levels;
    return block;
}

std::wstring helper_working_folder(const std::wstring& helper_path)
{
    std::wstring folder = folder_part(helper_path);
    if (folder.size() == 2 && folder[1] == L':') {
        folder += L'\\';
    }
    return folder;
}

std::wstring free_mapping_name()
{
    for (int number = 0; number < mapping_name_count; ++number) {
        std::wstring name = hand_off_mapping_base_name + std::to_wstring(number);
        unique_handle existing(::OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
        if (!existing) {
            return name;
        }
    }
    return {};
}

bool start_removal_helper(const std::wstring& helper_path, unique_file guard, int own_folder_count,
                          const hand_off_settings& settings)
{
    const std::wstring own_path = uninstaller_path(settings);
    if (!fits_hand_off_block(own_path)) {
        return false;
    }
    // The helper inherits its own copy of this handle when it is started, and waits on that copy.
    const unique_handle own_process(::OpenProcess(PROCESS_ALL_ACCESS, TRUE, ::GetCurrentProcessId()));
    if (!own_process) {
        return false;
    }
    const hand_off_block block = make_hand_off_block(own_process.get(), own_path, own_folder_count);

    const std::wstring mapping_name = free_mapping_name();
    if (mapping_name.empty()) {
        return false;
    }
    unique_handle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(block), mapping_name.c_str()));
    if (!mapping || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        return false;
    }
    {
        unique_view view(::MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
        if (!view) {
            return false;
        }
        std::memcpy(view.get(), &block, sizeof(block));
        ::FlushViewOfFile(view.get(), 0);
    }

    // The event name is held while another uninstaller hands off; its turn ends within seconds, so a
    // name held for a minute means something went wrong there and this hand-off gives up.
    unique_handle event;
    const ULONGLONG started = ::GetTickCount64();
    for (;;) {
        event.reset(::CreateEventW(nullptr, TRUE, FALSE, hand_off_event_name));
        if (!event) {
            return false;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
        event.reset();
        if (::GetTickCount64() - started >= settings.event_give_up_ms) {
            return false;
        }
        ::Sleep(event_retry_ms);
    }

    std::wstring command_line = L"\"" + helper_path + L"\" " + mapping_name;
    const std::wstring folder = helper_working_folder(helper_path);
    if (settings.before_start) {
        settings.before_start(helper_path);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started_helper{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                          folder.c_str(), &startup, &started_helper)) {
        return false;
    }
    guard.reset();
    unique_handle helper_thread(started_helper.hThread);
    unique_handle helper_process(started_helper.hProcess);
    helper_thread.reset();

    // The helper's end without a confirmation ends the wait too, so this process can never hang here.
    const HANDLE waits[] = {event.get(), helper_process.get()};
    return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

bool launch_self_removal(const char* packed_helper, std::size_t size, int own_folder_count,
                         const hand_off_settings& settings)
{
    if (!fits_hand_off_block(uninstaller_path(settings))) {
        return false;
    }
    unpacked_helper helper;
    try {
        helper = unpack_removal_helper(packed_helper, size, settings);
    } catch (const std::exception&) {
        return false;
    }
    if (helper.path.empty()) {
        return false;
    }
    // A helper that was never started, or that ended without confirming, leaves its file behind.
    if (!start_removal_helper(helper.path, std::move(helper.guard), own_folder_count, settings)) {
        discard_removal_helper(helper.path, helper.identity);
        return false;
    }
    return true;
}

bool launch_self_removal(int own_folder_count, std::wstring* started_helper)
{
    if (!fits_hand_off_block(own_program_path())) {
        return false;
    }
    try {
        hand_off_settings settings;
        if (started_helper != nullptr) {
            settings.before_start = [started_helper](const std::wstring& helper_path) {
                *started_helper = helper_path;
            };
        }
        const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
        return launch_self_removal(packed.rdbuf()->data(), packed.rdbuf()->size(), own_folder_count, settings);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace ks
