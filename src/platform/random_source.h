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

// A full path in the system's temporary folder whose file name is the model with every '%' replaced by
// a random lower-case hexadecimal digit; names are drawn until one names nothing that exists. A
// temporary folder that is missing or not a folder raises std::filesystem::filesystem_error.
std::wstring unique_temp_path(const std::wstring& model);

} // namespace ks
