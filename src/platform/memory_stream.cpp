#include "platform/memory_stream.h"

namespace ks {

template class basic_membuf<char>;
template class basic_imemstream<char>;
template class basic_memstream<char>;

} // namespace ks
