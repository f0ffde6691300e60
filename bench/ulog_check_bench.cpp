// ulog check of a 100,000-entry log against the same check of a 10,000-entry log of the same shape:
// an install folder of folders of 100 files each, a kept and a private file of the user's, the
// registration entry, and the shortcut folder with its link. A check that grows with the entries alone
// gives 10. The figure is the median of five rounds, each of which checks each log once.

#include "bench_support.h"
#include "support/temp_folder.h"

#include "localisation/language.h"
#include "product/product_identity.h"
#include "ulog/log_check.h"
#include "ulog/log_report.h"
#include "uninstall/uninstall_log_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;

constexpr int files_per_folder = 100;
constexpr int rounds = 5;
const std::wstring install = L"C:\\Program Files\\Kestrin\\Tavrel 6";
const std::wstring shortcuts = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Brenlo 6";

// A log of about `entries` entries in that shape, as the writer writes it.
std::string log_of(int entries)
{
    ks::uninstall_log_writer writer(ks::log_encoding::utf16);
    writer.set_header({L"", L"Brenlo 6.04f", install, shortcuts});
    writer.add({ks::entry_folder, 0, true, install});
    const int folders = entries / (files_per_folder + 1);
    for (int f = 0; f < folders; ++f) {
        const std::wstring folder = install + L"\\Folder" + std::to_wstring(f);
        writer.add({ks::entry_folder, 0, true, folder});
        for (int i = 0; i < files_per_folder; ++i) {
            writer.add({ks::entry_file_first, 0, true, folder + L"\\File" + std::to_wstring(i) + L".dat"});
        }
    }
    writer.add({ks::entry_file_first, ks::sub_kind_kept, true, L"C:\\ProgramData\\Kestrin\\Tavrel 6\\licence.key"});
    writer.add({ks::entry_file_first, ks::sub_kind_private, true, L"C:\\Users\\me\\AppData\\Tavrel 6\\settings.ini"});
    writer.add({ks::entry_registration, 0, true, L""});
    writer.add({ks::entry_folder, 0, true, shortcuts});
    writer.add({ks::entry_file_first, 0, true, shortcuts + L"\\Brenlo.lnk"});
    return writer.bytes();
}

// Processor time of this process, user and kernel: on a machine that others use at the same time it
// holds still where the clock does not.
double processor_seconds()
{
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// One check as `ulog check` makes it, the report read and written as text: its processor seconds.
double time_check(const std::wstring& path, std::size_t& entries)
{
    const double start = processor_seconds();
    const ks::log_check_report report = ks::check_log(path);
    const std::string text = ks::report_text(report);
    const double elapsed = processor_seconds() - start;
    if (report.exit_code() != 0 || text.empty()) {
        std::fprintf(stderr, "the log of %u entries does not check clean\n",
                     static_cast<unsigned>(report.entries.size()));
        std::exit(1);
    }
    entries = report.entries.size();
    return elapsed;
}

} // namespace

int main()
{
    ks::set_application_code(ks::uninstaller_application_code);
    ks::current_language();
    const ks::test::temp_folder folder;
    const std::wstring small = folder.path() + L"\\small.ulog";
    const std::wstring large = folder.path() + L"\\large.ulog";
    ks::test::write_file(small, log_of(10000));
    ks::test::write_file(large, log_of(100000));
    std::size_t small_entries = 0;
    std::size_t large_entries = 0;
    time_check(small, small_entries); // the file in the cache, the reader's first use behind
    // Each round checks each log once, side by side; the machine's load varies from one to the next.
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double small_seconds = time_check(small, small_entries);
        const double large_seconds = time_check(large, large_entries);
        std::printf("ulog check: %u entries %.3f s, %u entries %.3f s\n", static_cast<unsigned>(small_entries),
                    small_seconds, static_cast<unsigned>(large_entries), large_seconds);
        ratios.push_back(large_seconds / small_seconds);
    }
    print_figure("ulog_check_scaling_100k_vs_10k", median(ratios));
    return 0;
}
