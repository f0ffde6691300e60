#include "platform/random_source.h"

#include "platform/system_error.h"

#include <windows.h>
#include <ntsecapi.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>

namespace ks {

namespace {

// The system's cryptographic random source through advapi32, a library Windows always takes from the
// system folder (the newer cryptography library is not one of those).
std::uint32_t system_random_seed()
{
    std::uint32_t seed = 0;
    if (!::RtlGenRandom(&seed, sizeof(seed))) {
        throw_system_error(ERROR_CAN_NOT_COMPLETE, "RtlGenRandom");
    }
    return seed;
}

struct random_source {
    std::mutex lock;
    std::mt19937 generator{system_random_seed()};
};

random_source& source()
{
    static random_source instance; // the run time's thread-safe one-time initialisation
    return instance;
}

std::wstring temp_folder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) {
        const DWORD error = ::GetLastError();
        throw std::filesystem::filesystem_error("temporary folder",
                                                std::error_code(static_cast<int>(error), std::system_category()));
    }
    return std::wstring(buffer, length);
}

// The folder with one trailing separator, once it is known to be a folder.
std::wstring existing_folder(std::wstring folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw std::filesystem::filesystem_error("temporary folder", std::filesystem::path(folder),
                                                std::make_error_code(std::errc::not_a_directory));
    }
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

} // namespace

int random_int(int min, int max)
{
    if (min > max) {
        throw std::logic_error("invalid min and max arguments");
    }
    random_source& random = source();
    std::lock_guard<std::mutex> guard(random.lock);
    return std::uniform_int_distribution<int>(min, max)(random.generator);
}

void seed_random_source(std::uint32_t seed)
{
    random_source& random = source();
    std::lock_guard<std::mutex> guard(random.lock);
    random.generator.seed(seed);
}

std::wstring unique_temp_path(const std::wstring& model, int max_draws)
{
    return unique_path_in(temp_folder(), model, max_draws);
}

std::wstring unique_path_in(const std::wstring& folder_path, const std::wstring& model, int max_draws)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    const std::wstring folder = existing_folder(folder_path);
    if (folder.size() + model.size() > MAX_PATH - 1) {
        return {};
    }
    for (int draw = 0; draw < max_draws; ++draw) {
        std::wstring path = folder + model;
        for (std::size_t at = folder.size(); at < path.size(); ++at) {
            if (path[at] == L'%') {
                path[at] = digits[random_int(0, 15)];
            }
        }
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return path;
        }
        // A share that dropped, a name the file system refuses: every other name would fail the same
        // way, and drawing on would spin for ever.
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return {};
        }
    }
    return {};
}

} // namespace ks
