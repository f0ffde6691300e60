/*
 * Starts a program with CreateProcessW and owns its process handle until the object ends, is
 * assigned to or gives the handle up. The constructor turns a program_start into the call's
 * arguments, with environment_block merging changes into a copy of this process's variables.
 * Waiting and ending go through the one handle, and an object without a handle counts as not
 * running, so ending it does nothing.
 */
#include "support/started_program.h"

#include <cwchar>
#include <map>

namespace ks::test {

std::wstring quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

std::wstring environment_variable(const wchar_t* name)
{
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    // If the variable grew between the two calls, the second returns the larger size needed and
    // the buffer holds no usable value; the result is then empty.
    value.resize(length < size ? length : 0);
    return value;
}

// Names that differ only in case are one entry in the map: a change to "PATH" replaces the value
// of an existing "Path" and keeps the old spelling.
std::wstring environment_block(const std::vector<std::pair<std::wstring, std::wstring>>& changes)
{
    // Windows compares variable names without regard to case and keeps the block sorted that way.
    struct no_case {
        bool operator()(const std::wstring& a, const std::wstring& b) const
        {
            return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
        }
    };
    std::map<std::wstring, std::wstring, no_case> variables;
    std::vector<std::wstring> hidden; // "=C:"-style entries, kept as they are
    wchar_t* const strings = ::GetEnvironmentStringsW();
    const auto free_strings = make_scope_exit([strings] {
        if (strings != nullptr) {
            ::FreeEnvironmentStringsW(strings);
        }
    });
    for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        // The search starts at 1 to pass over a leading "=". "Path=C:\a=b" splits at the first
        // sign found, into "Path" and "C:\a=b".
        const std::size_t equals = text.find(L'=', 1);
        if (text.front() == L'=' || equals == std::wstring::npos) {
            hidden.push_back(text);
        } else {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        variables[name] = value;
    }
    std::wstring block;
    for (const std::wstring& entry : hidden) {
        block += entry + L'\0';
    }
    for (const auto& [name, value] : variables) {
        block += name + L'=' + value + L'\0';
    }
    // Each entry ends in a null and one more closes the block: A=1, null, B=2, null, null.
    block += L'\0';
    return block;
}

started_program::started_program(const program_start& how)
{
    // A copy of its own, because CreateProcessW may write into the command line buffer.
    std::wstring command = how.command_line;
    std::wstring block = how.environment.empty() ? std::wstring() : environment_block(how.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring desktop = how.desktop;
    if (!desktop.empty()) {
        startup.lpDesktop = desktop.data();
    }
    DWORD flags = block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT;
    if (how.output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = how.output;
        startup.hStdError = how.output;
        flags |= CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION started{};
    // An output handle forces inheritance on, since the program could not use the handle
    // otherwise. A null block gives it this process's environment unchanged.
    if (!::CreateProcessW(how.application.empty() ? nullptr : how.application.c_str(), command.data(), nullptr, nullptr,
                          how.inherit_handles || how.output != nullptr, flags, block.empty() ? nullptr : block.data(),
                          how.current_folder.empty() ? nullptr : how.current_folder.c_str(), &startup, &started)) {
        start_error_ = ::GetLastError();
        return;
    }
    // Only the thread's id is kept; its handle closes when the constructor returns.
    const unique_handle thread(started.hThread);
    process_.reset(started.hProcess);
    id_ = started.dwProcessId;
    thread_id_ = started.dwThreadId;
}

started_program::~started_program()
{
    end();
}

started_program& started_program::operator=(started_program&& other) noexcept
{
    if (this != &other) {
        // The program held so far is ended first, as nothing could end it once its handle is
        // replaced.
        end();
        process_ = std::move(other.process_);
        id_ = other.id_;
        thread_id_ = other.thread_id_;
        start_error_ = other.start_error_;
    }
    return *this;
}

void started_program::adopt(unique_handle process, DWORD id)
{
    end();
    process_ = std::move(process);
    id_ = id;
    thread_id_ = 0;
}

unique_handle started_program::release() noexcept
{
    // The ids stay as they were; only the handle leaves, and with it the power to wait for or end
    // the process.
    return std::move(process_);
}

bool started_program::running() const
{
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> started_program::wait_for_exit(DWORD timeout_ms) const
{
    // The wait decides, not the exit code: a program may itself return 259, the value that also
    // stands for "still active".
    if (!process_ || ::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

// TerminateProcess returns before the process is gone, hence the wait after it. A program ended
// here reports exit code 1000.
void started_program::end()
{
    if (running()) {
        ::TerminateProcess(process_.get(), 1000);
        ::WaitForSingleObject(process_.get(), 5000);
    }
}

} // namespace ks::test
