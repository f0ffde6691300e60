// uninstall_log::read of a 10,000-entry log against the same reader fed one byte per read call.

#include "bench_support.h"
#include "support/temp_folder.h"

#include "uninstall/uninstall_log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;

constexpr int entry_count = 10000;
constexpr int runs = 5;

std::vector<std::wstring> entry_lines()
{
    std::vector<std::wstring> lines;
    for (int i = 0; i < entry_count; ++i) {
        lines.push_back(std::to_wstring(i) + L":100:1 -- C:\\Program Files\\Kestrin\\Tavrel 6\\Folder" +
                        std::to_wstring(i / 100) + L"\\File" + std::to_wstring(i) + L".dat");
    }
    return lines;
}

double time_read(const std::wstring& path, DWORD block_size)
{
    ks::uninstall_log log;
    const double start = now();
    if (block_size == 0) {
        log.read(path);
    } else {
        ks::details::read_log(log, path, block_size);
    }
    const double elapsed = now() - start;
    if (log.entries.size() != entry_count) {
        std::fprintf(stderr, "the log read back %u entries\n", static_cast<unsigned>(log.entries.size()));
        std::exit(1);
    }
    return elapsed;
}

} // namespace

int main()
{
    const ks::test::temp_folder folder;
    const std::vector<std::wstring> lines = entry_lines();
    for (const bool utf16 : {false, true}) {
        const std::wstring path = folder.path() + (utf16 ? L"\\utf16.ulog" : L"\\ansi.ulog");
        ks::test::write_file(path, log_bytes(lines, utf16));
        time_read(path, 0); // the file in the cache, the language object created
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            const double blocks = time_read(path, 0);
            const double bytewise = time_read(path, 1);
            ratios.push_back(blocks / bytewise);
        }
        print_figure(utf16 ? "log_read_vs_bytewise_read_utf16" : "log_read_vs_bytewise_read_8bit", median(ratios));
    }
    return 0;
}
