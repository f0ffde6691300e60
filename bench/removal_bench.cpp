// remove_entries on 10,000 files in 100 folders against a plain loop of the same system
// calls over the same tree built afresh; and the time to read the log against the time to remove.

#include "bench_support.h"
#include "support/temp_folder.h"

#include "product/product_identity.h"
#include "uninstall/removal_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ks::bench;

constexpr int runs = 5;

std::vector<std::wstring> log_lines(const std::vector<ks::log_entry>& entries)
{
    std::vector<std::wstring> lines;
    int sequence = 0;
    for (const ks::log_entry& entry : entries) {
        lines.push_back(std::to_wstring(sequence++) + (entry.type == ks::entry_folder ? L":000:1 -- " : L":100:1 -- ") +
                        entry.path);
    }
    return lines;
}

double time_engine(const std::wstring& log_path)
{
    ks::uninstall_log log;
    log.read(log_path);
    int count = -1;
    const double start = now();
    const bool result = ks::remove_entries(log, false, count);
    const double elapsed = now() - start;
    if (!result || count != 0) {
        std::fprintf(stderr, "the engine failed\n");
        std::exit(1);
    }
    return elapsed;
}

double time_read(const std::wstring& log_path)
{
    ks::uninstall_log log;
    const double start = now();
    log.read(log_path);
    return now() - start;
}

} // namespace

int main()
{
    ks::set_application_code(ks::uninstaller_application_code);
    const ks::test::temp_folder folder;
    const std::vector<ks::log_entry> engine_tree = tree_entries(folder.path() + L"\\Engine");
    const std::vector<ks::log_entry> raw_tree = tree_entries(folder.path() + L"\\Raw");
    const std::vector<std::wstring> lines = log_lines(engine_tree);
    const std::wstring ansi_log = folder.path() + L"\\ansi.ulog";
    const std::wstring utf16_log = folder.path() + L"\\utf16.ulog";
    ks::test::write_file(ansi_log, log_bytes(lines, false));
    ks::test::write_file(utf16_log, log_bytes(lines, true));
    time_read(ansi_log);

    std::vector<double> ratios;
    std::vector<double> engine_times;
    std::vector<double> read_times;
    for (int run = 0; run < runs; ++run) {
        build_tree(engine_tree);
        build_tree(raw_tree);
        double engine = 0;
        double raw = 0;
        // Alternate which goes first, so that neither always meets the warmer file system.
        if (run % 2 == 0) {
            engine = time_engine(ansi_log);
            raw = time_raw(raw_tree);
        } else {
            raw = time_raw(raw_tree);
            engine = time_engine(ansi_log);
        }
        ratios.push_back(engine / raw);
        engine_times.push_back(engine);
        read_times.push_back(std::max(time_read(ansi_log), time_read(utf16_log)));
    }
    print_figure("removal_vs_raw_delete", median(ratios));
    print_figure("log_read_share_of_removal", median(read_times) / median(engine_times));
    return 0;
}
