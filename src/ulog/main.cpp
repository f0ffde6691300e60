// ulog: checks an uninstall log the way the uninstaller will read it, and writes logs it reads back.

#include "localisation/language.h"
#include "localisation/system_error_text.h"
#include "platform/file_bytes.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"
#include "ulog/entry_list.h"
#include "ulog/log_check.h"
#include "ulog/log_report.h"
#include "uninstall/uninstall_log_writer.h"

#include <windows.h>

#include <exception>
#include <string>
#include <system_error>

namespace {

// Also returned when a file cannot be read or written and when an exception reaches wmain, so a
// script cannot tell these from a wrong command line by the code alone.
constexpr int exit_usage = 2;

// UTF-8 to a pipe or file; a console gets the same text through the wide console call.
void print(DWORD stream, const std::string& text)
{
    const HANDLE out = ::GetStdHandle(stream);
    // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when
    // the call fails; the text is then dropped without an error.
    if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty()) {
        return;
    }
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so its failure is what sends redirected
    // output to WriteFile as unchanged UTF-8 bytes.
    if (::GetConsoleMode(out, &mode)) {
        const std::wstring wide = ks::widen(text, CP_UTF8);
        DWORD written = 0;
        ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void print_error(const std::string& text)
{
    print(STD_ERROR_HANDLE, "ulog: " + text + "\n");
}

const char usage[] = "usage:\n"
                     "  ulog check [--json] FILE        what the uninstaller will do with the log FILE;\n"
                     "                                  exit code 0 clean, 1 warnings only, 2 reading stops early\n"
                     "                                  or the file cannot be read\n"
                     "  ulog write [--ansi|--utf16] LIST FILE\n"
                     "                                  writes the log FILE (UTF-16 unless --ansi) from the plain\n"
                     "                                  list of entries LIST (UTF-8); exit code 0, or 2 when the\n"
                     "                                  uninstaller would not read an entry back\n";

// A Windows failure as the tool reports it: what failed, the error's number and the system's text.
std::string windows_failure(const std::system_error& e)
{
    // With what() "open: not found" and the code's message "not found", the suffix ": not found"
    // is cut and "open" remains.
    std::string what = e.what();
    // The run time appends its own text for the code, which need not be the system's.
    const std::string appended = ": " + e.code().message();
    // The size test comes first so that the subtraction cannot wrap below zero; being strict, it
    // also leaves a text that is nothing but the suffix whole.
    if (what.size() > appended.size() && what.compare(what.size() - appended.size(), appended.size(), appended) == 0) {
        what.resize(what.size() - appended.size());
    }
    // code().value() is a signed int; as a DWORD, a code with its high bit set prints as a
    // positive number.
    const DWORD error = static_cast<DWORD>(e.code().value());
    return what + " (Windows error " + std::to_string(error) + ": " +
           ks::narrow(ks::system_error_text(error, 0), CP_UTF8) + ")";
}

int check(int argc, wchar_t** argv)
{
    bool json = false;
    int at = 2;
    if (at < argc && std::wstring(argv[at]) == L"--json") {
        json = true;
        ++at;
    }
    // Exactly one argument must remain. "ulog check --json a.log" has argc 4 and at 3, which
    // passes; "ulog check --json" has argc 3 and at 3, so the usage is printed.
    if (at + 1 != argc) {
        print(STD_ERROR_HANDLE, usage);
        return exit_usage;
    }
    const ks::log_check_report report = ks::check_log(argv[at]);
    print(STD_OUTPUT_HANDLE, json ? ks::report_json(report) : ks::report_text(report));
    return report.exit_code();
}

int write(int argc, wchar_t** argv)
{
    ks::log_encoding encoding = ks::log_encoding::utf16;
    int at = 2;
    if (at < argc && (std::wstring(argv[at]) == L"--ansi" || std::wstring(argv[at]) == L"--utf16")) {
        encoding = std::wstring(argv[at]) == L"--ansi" ? ks::log_encoding::ansi : ks::log_encoding::utf16;
        ++at;
    }
    // Two arguments must remain: "ulog write --ansi list log" has argc 5 and at 3. An option
    // placed after LIST is counted as a file name and fails here.
    if (at + 2 != argc) {
        print(STD_ERROR_HANDLE, usage);
        return exit_usage;
    }
    const std::wstring list_path = argv[at];
    const std::wstring log_path = argv[at + 1];
    // The inner handlers catch Windows failures where it is still known which file was being
    // handled; the outer ones report a bad entry against the list, whichever call raised it.
    try {
        ks::uninstall_log_writer writer(encoding);
        std::string list;
        try {
            list = ks::read_file_bytes(list_path);
        } catch (const ks::file_read_error& e) {
            print_error(ks::narrow(list_path, CP_UTF8) + ": " + windows_failure(e));
            return exit_usage;
        }
        // The whole list goes into the writer before the log's path is used, so a list that is
        // refused here leaves an existing log file untouched.
        ks::write_entry_list(list, writer);
        try {
            writer.write_file(log_path);
        } catch (const std::system_error& e) {
            print_error(ks::narrow(log_path, CP_UTF8) + ": " + windows_failure(e));
            return exit_usage;
        }
    } catch (const ks::entry_list_error& e) {
        print_error(ks::narrow(list_path, CP_UTF8) + ": " + e.what());
        return exit_usage;
    } catch (const ks::log_write_error& e) {
        print_error(ks::narrow(list_path, CP_UTF8) + ": " + e.what());
        return exit_usage;
    }
    return 0;
}

} // namespace

// Runs the set-up both commands share, then passes the full argv on, which is why check and write
// start at index 2.
int wmain(int argc, wchar_t** argv)
{
    try {
        ks::set_application_code(ks::uninstaller_application_code);
        // The reader reads the 8-bit form in the code page of the thread locale this sets.
        ks::current_language();
        // Without arguments the command is empty, matches neither name and ends at the usage text.
        // The comparison is exact, so "Check" is refused too.
        const std::wstring command = argc > 1 ? argv[1] : L"";
        if (command == L"check") {
            return check(argc, argv);
        }
        if (command == L"write") {
            return write(argc, argv);
        }
        print(STD_ERROR_HANDLE, usage);
        return exit_usage;
    } catch (const std::exception& e) {
        print_error(e.what());
        return exit_usage;
    }
}
