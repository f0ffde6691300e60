/*
 * One function reads a record file into a property tree per line, and the other three walk those
 * trees in file order without touching the file again. Lines that failed to parse are only
 * counted, so the walks never meet them.
 */
#include "support/run_record_lines.h"

#include "support/file_tree.h"

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

namespace ks::test {

using boost::property_tree::ptree;

run_record_lines read_run_record(const std::wstring& path)
{
    run_record_lines record;
    if (!path_exists(path)) {
        return record;
    }
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) {
        ptree tree;
        // A stream per line keeps a broken line from disturbing the next; a blank line fails to
        // parse and counts as unparsed.
        std::istringstream one(line);
        try {
            boost::property_tree::read_json(one, tree);
            record.lines.push_back(tree);
        } catch (const std::exception&) {
            ++record.unparsed;
        }
    }
    return record;
}

std::map<int, std::string> entry_results(const run_record_lines& record)
{
    std::map<int, std::string> results;
    for (const ptree& line : record.lines) {
        if (line.get<std::string>("record", "") == "entry") {
            // A repeated index keeps the later line, and a missing field throws.
            results[line.get<int>("index")] = line.get<std::string>("result") + "/" + line.get<std::string>("error");
        }
    }
    return results;
}

std::vector<std::string> record_kinds(const run_record_lines& record)
{
    std::vector<std::string> kinds;
    for (const ptree& line : record.lines) {
        const std::string kind = line.get<std::string>("record");
        // Entries are skipped and equal neighbours merge: a, entry, a, b gives a, b.
        if (kind != "entry" && (kinds.empty() || kinds.back() != kind)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

std::vector<int> entry_order(const run_record_lines& record)
{
    std::vector<int> order;
    for (const ptree& line : record.lines) {
        if (line.get<std::string>("record") == "entry") {
            order.push_back(line.get<int>("index"));
        }
    }
    return order;
}

} // namespace ks::test
