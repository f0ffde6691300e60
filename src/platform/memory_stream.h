#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>
#include <vector>

namespace ks {

// A stream buffer over memory. Built over outside data it only reads, in place and without a copy
// (the data must outlive it); built empty it owns a buffer that grows as it is written and can be read
// back from the start.
template <typename CharT, typename Traits = std::char_traits<CharT>>
class basic_membuf : public std::basic_streambuf<CharT, Traits> {
    using base = std::basic_streambuf<CharT, Traits>;

public:
    using char_type = CharT;
    using traits_type = Traits;
    using int_type = typename Traits::int_type;
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;

    basic_membuf() = default;
    basic_membuf(const CharT* data, std::size_t size) : read_only_(true)
    {
        if (data != nullptr && size != 0) {
            CharT* begin = const_cast<CharT*>(data); // never written: a read-only buffer has no put area
            this->setg(begin, begin, begin + size);
        }
    }
    basic_membuf(const basic_membuf&) = delete;
    basic_membuf& operator=(const basic_membuf&) = delete;
    // A moved vector keeps its storage, so the copied stream pointers stay valid.
    basic_membuf(basic_membuf&& other) noexcept
        : base(other), storage_(std::move(other.storage_)), read_only_(other.read_only_)
    {
        other.setg(nullptr, nullptr, nullptr);
        other.setp(nullptr, nullptr);
    }

    // The whole content: the outside data, or everything written so far.
    const CharT* data() const noexcept { return read_only_ ? this->eback() : storage_.data(); }
    std::size_t size() const noexcept
    {
        if (read_only_) {
            return static_cast<std::size_t>(this->egptr() - this->eback());
        }
        return written();
    }

protected:
    int_type overflow(int_type c) override
    {
        if (read_only_) {
            return Traits::eof();
        }
        if (Traits::eq_int_type(c, Traits::eof())) {
            return Traits::not_eof(c);
        }
        if (this->pptr() == this->epptr()) {
            grow(written() + 1);
        }
        *this->pptr() = Traits::to_char_type(c);
        this->pbump(1);
        return c;
    }

    std::streamsize xsputn(const CharT* s, std::streamsize count) override
    {
        if (read_only_ || count <= 0) {
            return read_only_ ? 0 : count;
        }
        const std::size_t n = static_cast<std::size_t>(count);
        if (static_cast<std::size_t>(this->epptr() - this->pptr()) < n) {
            grow(written() + n);
        }
        Traits::copy(this->pptr(), s, n);
        this->pbump(static_cast<int>(n));
        return count;
    }

    int_type underflow() override
    {
        if (!read_only_ && this->pptr() > this->egptr()) {
            this->setg(this->eback(), this->gptr(), this->pptr());
        }
        if (this->gptr() == this->egptr()) {
            return Traits::eof();
        }
        return Traits::to_int_type(*this->gptr());
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in)) {
            return pos_type(off_type(-1));
        }
        underflow();
        const off_type end = this->egptr() - this->eback();
        off_type base_position = 0;
        if (dir == std::ios_base::cur) {
            base_position = this->gptr() - this->eback();
        } else if (dir == std::ios_base::end) {
            base_position = end;
        }
        const off_type target = base_position + off;
        if (target < 0 || target > end) {
            return pos_type(off_type(-1));
        }
        this->setg(this->eback(), this->eback() + target, this->egptr());
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::size_t written() const noexcept { return static_cast<std::size_t>(this->pptr() - this->pbase()); }

    void grow(std::size_t needed)
    {
        const std::size_t used = written();
        const std::size_t read = static_cast<std::size_t>(this->gptr() - this->eback());
        std::size_t capacity = storage_.size() < 256 ? 256 : storage_.size();
        while (capacity < needed) {
            capacity *= 2;
        }
        storage_.resize(capacity);
        CharT* begin = storage_.data();
        this->setp(begin, begin + capacity);
        this->pbump(static_cast<int>(used));
        this->setg(begin, begin + read, begin + used);
    }

    std::vector<CharT> storage_;
    bool read_only_ = false;
};

// An input stream that reads outside memory in place.
template <typename CharT, typename Traits = std::char_traits<CharT>>
class basic_imemstream : public std::basic_istream<CharT, Traits> {
public:
    basic_imemstream() : basic_imemstream(nullptr, 0) {}
    basic_imemstream(const CharT* data, std::size_t size) : std::basic_istream<CharT, Traits>(nullptr), buf_(data, size)
    {
        this->init(&buf_);
    }
    basic_imemstream(basic_imemstream&& other) noexcept
        : std::basic_istream<CharT, Traits>(std::move(other)), buf_(std::move(other.buf_))
    {
        this->set_rdbuf(&buf_);
    }

    basic_membuf<CharT, Traits>* rdbuf() const noexcept { return const_cast<basic_membuf<CharT, Traits>*>(&buf_); }

private:
    basic_membuf<CharT, Traits> buf_;
};

// A read/write stream over a growable buffer that it owns; what is written can be read back.
template <typename CharT, typename Traits = std::char_traits<CharT>>
class basic_memstream : public std::basic_iostream<CharT, Traits> {
public:
    basic_memstream() : std::basic_iostream<CharT, Traits>(nullptr) { this->init(&buf_); }
    basic_memstream(basic_memstream&& other) noexcept
        : std::basic_iostream<CharT, Traits>(std::move(other)), buf_(std::move(other.buf_))
    {
        this->set_rdbuf(&buf_);
    }

    basic_membuf<CharT, Traits>* rdbuf() const noexcept { return const_cast<basic_membuf<CharT, Traits>*>(&buf_); }

private:
    basic_membuf<CharT, Traits> buf_;
};

using membuf = basic_membuf<char>;
using imemstream = basic_imemstream<char>;
using memstream = basic_memstream<char>;

extern template class basic_membuf<char>;
extern template class basic_imemstream<char>;
extern template class basic_memstream<char>;

} // namespace ks
