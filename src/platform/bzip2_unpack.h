#pragma once

#include "platform/memory_stream.h"

#include <cstddef>

namespace ks {

// The complete decompressed content of the bzip2 stream in [data, data + size). Damaged input raises
// boost::iostreams::bzip2_error (a std::exception).
memstream bzip2_unpack(const void* data, std::size_t size);

} // namespace ks
