#pragma once

#include <cstdint>
#include <string>

namespace ks {

// A uniformly distributed integer in [min, max] from the process-wide MT19937 generator, which is
// seeded once, on first use, from the system's cryptographic random source. min > max raises
// std::logic_error("invalid min and max arguments").
int random_int(int min, int max);

// Restarts the process-wide generator from a known seed, so that tests can predict its draws.
void seed_random_source(std::uint32_t seed);

// How many names unique_temp_path draws before it gives up. Five random digits give 1,048,576 names;
// even with nine in ten of them taken, a thousand draws all miss with a chance of 0.9^1000 (below
// 1e-45), so a thousand taken names in a row mean a folder where no name can be had.
constexpr int unique_temp_path_draws = 1000;

// A full path in the system's temporary folder whose file name is the model with every '%' replaced by
// a random lower-case hexadecimal digit; names are drawn until one names nothing that exists. A name
// that exists, or that cannot be looked at because access is denied or it is in use, is taken. Empty
// when the path would pass 259 units, when looking at a name fails in any other way, or when max_draws
// names in a row were taken. A temporary folder that is missing or not a folder raises
// std::filesystem::filesystem_error.
std::wstring unique_temp_path(const std::wstring& model, int max_draws = unique_temp_path_draws);

// The same in a given folder (a full path, with or without a trailing separator) in place of the
// system's temporary folder; a folder that is missing or not a folder raises
// std::filesystem::filesystem_error.
std::wstring unique_path_in(const std::wstring& folder, const std::wstring& model,
                            int max_draws = unique_temp_path_draws);

} // namespace ks
