#include "self_removal/self_removal.h"

#include "localisation/resource_stream.h"
#include "platform/bzip2_unpack.h"
#include "platform/place_removal.h"
#include "platform/program_path.h"
#include "platform/random_source.h"
#include "platform/system_library.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace ks {

namespace {

// How long a helper ended for not confirming in time may take to go, so that its file can be deleted.
constexpr DWORD helper_end_ms = 5000;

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

void discard_removal_helper(const unpacked_helper& helper) noexcept
{
    unique_file place;
    file_identity found{};
    if (open_named_place(helper.path.c_str(), place) == ERROR_SUCCESS && query_identity(place.get(), found) &&
        same_identity(found, helper.identity)) {
        delete_opened_place(place.get(), place_kind::file);
    }
    place.reset();
    if (!helper.folder.empty()) {
        remove_folder_in_place(helper.folder.c_str());
    }
}

namespace {

// A new folder for the helper alone under parent, created with the given security. Another program may
// hold or create any name (a folder, a link) before this one does: a name is used only when this call
// created it, and only when its final path is the path asked for; otherwise a new name is drawn, as often
// as unique_path_in would. Empty when no such folder could be had.
std::wstring create_helper_folder(const std::wstring& parent, SECURITY_ATTRIBUTES& security,
                                  const hand_off_settings& settings)
{
    for (int attempt = 0; attempt < unique_temp_path_draws; ++attempt) {
        const std::wstring folder = unique_path_in(parent, L"ks-%%%%%");
        if (folder.empty()) {
            return {};
        }
        if (settings.before_folder_create) {
            settings.before_folder_create(folder);
        }
        if (!::CreateDirectoryW(folder.c_str(), &security)) {
            if (::GetLastError() != ERROR_ALREADY_EXISTS) {
                return {};
            }
            continue;
        }
        unique_file place;
        if (open_named_place(folder.c_str(), place) != ERROR_SUCCESS) {
            // Created, but not where the path says: a link on the way, which nothing here follows.
            return {};
        }
        return folder;
    }
    return {};
}

} // namespace

unpacked_helper unpack_removal_helper(const char* packed_helper, std::size_t size, const hand_off_settings& settings)
{
    if (packed_helper == nullptr || size == 0) {
        throw std::logic_error("logic error");
    }
    const memstream unpacked = bzip2_unpack(packed_helper, size);
    const char* bytes = unpacked.rdbuf()->data();
    const std::size_t length = unpacked.rdbuf()->size();

    // Unelevated, the helper goes to the user's temporary folder, which is open to other programs of this
    // user, as the helper then has no more rights than they have. Elevated, it goes into a new folder of
    // its own that only administrators can enter: its program folder is the first place searched for
    // libraries, and nothing must be put beside it. Either way the file is created new (an existing name,
    // or one that appears in between, is never opened) and nobody else may write or delete it while it is
    // open here. Names taken between the look and the create are drawn again, as often as unique_path_in
    // would.
    const bool as_administrator = elevated(settings);
    const std::wstring parent = helper_folder(as_administrator);
    if (parent.empty()) {
        return {};
    }
    unique_hlocal descriptor;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    unpacked_helper helper;
    if (as_administrator) {
        descriptor = elevated_helper_descriptor();
        if (!descriptor) {
            return {};
        }
        security.lpSecurityDescriptor = descriptor.get();
        helper.folder = create_helper_folder(parent, security, settings);
        if (helper.folder.empty()) {
            return {};
        }
    }
    // From here on the helper's folder is this launcher's: a failure removes it again.
    const std::wstring& folder = as_administrator ? helper.folder : parent;
    const auto give_up = [&helper] {
        if (!helper.folder.empty()) {
            remove_folder_in_place(helper.folder.c_str());
        }
        return unpacked_helper{};
    };
    unique_file writer;
    for (int attempt = 0; !writer; ++attempt) {
        if (attempt == unique_temp_path_draws) {
            return give_up();
        }
        helper.path = unique_path_in(folder, L"ks-%%%%%.tmp");
        if (helper.path.empty()) {
            return give_up();
        }
        if (settings.before_create) {
            settings.before_create(helper.path);
        }
        writer.reset(::CreateFileW(helper.path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                   as_administrator ? &security : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!writer) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return give_up();
            }
        }
    }
    // From here on the file is this launcher's too: a failure deletes it again rather than leave it behind.
    if (length == 0 || !query_identity(writer.get(), helper.identity) || !write_all(writer.get(), bytes, length)) {
        discard_created(writer.get());
        writer.reset();
        return give_up();
    }
    // Windows will not start a file that some handle may still write, so the writing handle gives way to
    // one that only reads and still shuts out writers and deleters. Whatever happened to the name in the
    // moment between the two is caught by reading the content back.
    writer.reset();
    helper.guard.reset(::CreateFileW(helper.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!helper.guard || !holds_exactly(helper.guard.get(), bytes, length)) {
        helper.guard.reset();
        discard_removal_helper(helper);
        return {};
    }
    return helper;
}

bool fits_hand_off_block(const std::wstring& uninstaller_path) noexcept
{
    return !uninstaller_path.empty() && uninstaller_path.size() <= MAX_PATH - 1;
}

hand_off_block make_hand_off_block(HANDLE uninstaller_process, const std::wstring& uninstaller_path, int folder_levels,
                                   HANDLE confirmation_event, std::uint32_t flags)
{
    hand_off_block block;
    std::memset(&block, 0, sizeof(block));
    block.uninstaller_process = HandleToLong(uninstaller_process);
    const std::size_t length = std::min<std::size_t>(uninstaller_path.size(), MAX_PATH - 1);
    std::wmemcpy(block.uninstaller_path, uninstaller_path.data(), length);
    block.folder_levels = folder_levels;
    block.confirmation_event = HandleToLong(confirmation_event);
    block.flags = flags;
    return block;
}

bool start_removal_helper(unpacked_helper& helper, int own_folder_count, bool silent, const hand_off_settings& settings)
{
    const std::wstring own_path = uninstaller_path(settings);
    // The helper and its command interpreter work in a folder no program of the user can write to.
    const std::wstring working_folder = system_folder();
    if (!fits_hand_off_block(own_path) || working_folder.empty()) {
        return false;
    }
    // The helper gets the three objects of the hand-off as inherited handles, and only those: named
    // objects could be created first, held or opened by any program of the session.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    // The helper only waits for this process to end.
    const unique_handle own_process(::OpenProcess(SYNCHRONIZE, TRUE, ::GetCurrentProcessId()));
    const unique_handle event(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
    if (!own_process || !event) {
        return false;
    }
    const std::uint32_t flags = (silent ? hand_off_silent : 0) | (helper.folder.empty() ? 0 : hand_off_own_folder);
    const hand_off_block block = make_hand_off_block(own_process.get(), own_path, own_folder_count, event.get(), flags);
    const unique_handle mapping(
        ::CreateFileMappingW(INVALID_HANDLE_VALUE, &inheritable, PAGE_READWRITE, 0, sizeof(block), nullptr));
    if (!mapping) {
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

    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_bytes(list_size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
    if (list_size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        return false;
    }
    const auto delete_list = make_scope_exit([list] { ::DeleteProcThreadAttributeList(list); });
    HANDLE inherited[] = {own_process.get(), mapping.get(), event.get()};
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                     nullptr)) {
        return false;
    }

    std::wstring command_line = L"\"" + helper.path + L"\" " + std::to_wstring(HandleToULong(mapping.get()));
    if (settings.before_start) {
        settings.before_start(helper.path);
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list;
    PROCESS_INFORMATION started_helper{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                          NORMAL_PRIORITY_CLASS | EXTENDED_STARTUPINFO_PRESENT, nullptr, working_folder.c_str(),
                          &startup.StartupInfo, &started_helper)) {
        return false;
    }
    helper.guard.reset();
    unique_handle helper_thread(started_helper.hThread);
    unique_handle helper_process(started_helper.hProcess);
    helper_thread.reset();

    // The helper's end without a confirmation ends the wait too. A helper that has not confirmed within
    // the bound is ended: it must not go on to delete once this program has reported a failed hand-off.
    const HANDLE waits[] = {event.get(), helper_process.get()};
    const DWORD waited = ::WaitForMultipleObjects(2, waits, FALSE, settings.confirmation_timeout_ms);
    if (waited == WAIT_OBJECT_0) {
        return true;
    }
    if (waited != WAIT_OBJECT_0 + 1) {
        ::TerminateProcess(helper_process.get(), ERROR_TIMEOUT);
        ::WaitForSingleObject(helper_process.get(), helper_end_ms);
    }
    return false;
}

bool launch_self_removal(const char* packed_helper, std::size_t size, int own_folder_count, bool silent,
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
    // A helper that was never started, or that ended without confirming, leaves nothing behind. The
    // guard, still open when the start failed, would keep the file from its deletion.
    if (!start_removal_helper(helper, own_folder_count, silent, settings)) {
        helper.guard.reset();
        discard_removal_helper(helper);
        return false;
    }
    return true;
}

bool launch_self_removal(int own_folder_count, bool silent, std::wstring* started_helper, const std::wstring& program)
{
    if (!fits_hand_off_block(program.empty() ? own_program_path() : program)) {
        return false;
    }
    try {
        hand_off_settings settings;
        settings.uninstaller_path = program;
        if (started_helper != nullptr) {
            settings.before_start = [started_helper](const std::wstring& helper_path) {
                *started_helper = helper_path;
            };
        }
        const imemstream packed = load_resource_stream(removal_helper_resource_type, removal_helper_resource_id);
        return launch_self_removal(packed.rdbuf()->data(), packed.rdbuf()->size(), own_folder_count, silent, settings);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace ks
