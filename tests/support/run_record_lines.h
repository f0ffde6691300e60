#pragma once

#include <boost/property_tree/ptree.hpp>

#include <map>
#include <string>
#include <vector>

namespace ks::test {

// The record of a run (/Log=), one JSON object a line, as a package manager's caller reads it back.
struct run_record_lines {
    std::vector<boost::property_tree::ptree> lines;
    std::size_t unparsed = 0; // lines that are not JSON
};

// Nothing when the file does not exist.
run_record_lines read_run_record(const std::wstring& path);

// The entry lines by their index in the log: "result/error".
std::map<int, std::string> entry_results(const run_record_lines& record);

// The record kinds in their order, each run of entries counted once.
std::vector<std::string> record_kinds(const run_record_lines& record);

// The log indexes of the entry lines in their order.
std::vector<int> entry_order(const run_record_lines& record);

} // namespace ks::test
