#include "platform/bzip2_unpack.h"

#include <boost/iostreams/filter/bzip2.hpp>
#include <boost/iostreams/filtering_stream.hpp>

namespace ks {

memstream bzip2_unpack(const void* data, std::size_t size)
{
    memstream unpacked;
    {
        boost::iostreams::filtering_ostream chain;
        chain.push(boost::iostreams::bzip2_decompressor());
        chain.push(unpacked);
        // Without this the complete chain would swallow the decompressor's error and just set badbit.
        chain.exceptions(std::ios_base::badbit | std::ios_base::failbit);
        chain.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        chain.pop(); // closes the decompressor, which flushes its last block into the sink
    }
    return unpacked;
}

} // namespace ks
