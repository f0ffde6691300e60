#pragma once

#include <windows.h>

#include <utility>

namespace ks {

// Move-only owner of one Windows resource. Traits name the resource type, its empty value and how it
// is given back; only this folder calls the release functions themselves.
template <typename Traits> class unique_any {
public:
    using pointer = typename Traits::pointer;

    unique_any() noexcept = default;
    explicit unique_any(pointer value) noexcept : value_(value) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~unique_any() { reset(); }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::empty(); }

    pointer release() noexcept { return std::exchange(value_, Traits::empty()); }

    void reset(pointer value = Traits::empty()) noexcept
    {
        const pointer old = std::exchange(value_, value);
        if (old != Traits::empty()) {
            Traits::close(old);
        }
    }

    // Closes the current value and hands out its slot for an API that writes a new one.
    pointer* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    pointer value_ = Traits::empty();
};

namespace details {

// Each close keeps the caller's last error: an owner going out of scope must not hide the error that
// the failing call just before it set.
struct handle_traits {
    using pointer = HANDLE;
    static HANDLE empty() noexcept { return nullptr; }
    static void close(HANDLE value) noexcept;
};

struct file_traits {
    using pointer = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE value) noexcept;
};

struct find_traits {
    using pointer = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE value) noexcept;
};

struct hkey_traits {
    using pointer = HKEY;
    static HKEY empty() noexcept { return nullptr; }
    static void close(HKEY value) noexcept;
};

struct hmodule_traits {
    using pointer = HMODULE;
    static HMODULE empty() noexcept { return nullptr; }
    static void close(HMODULE value) noexcept;
};

struct hlocal_traits {
    using pointer = HLOCAL;
    static HLOCAL empty() noexcept { return nullptr; }
    static void close(HLOCAL value) noexcept;
};

struct view_traits {
    using pointer = void*;
    static void* empty() noexcept { return nullptr; }
    static void close(void* value) noexcept;
};

struct icon_traits {
    using pointer = HICON;
    static HICON empty() noexcept { return nullptr; }
    static void close(HICON value) noexcept;
};

} // namespace details

using unique_handle = unique_any<details::handle_traits>; // mutex, event, semaphore, mapping, process
using unique_file = unique_any<details::file_traits>;     // CreateFileW
using unique_find = unique_any<details::find_traits>;     // FindFirstFileW
using unique_hkey = unique_any<details::hkey_traits>;
using unique_hmodule = unique_any<details::hmodule_traits>; // LoadLibraryExW
using unique_hlocal = unique_any<details::hlocal_traits>;   // FormatMessageW buffers
using unique_view = unique_any<details::view_traits>;       // MapViewOfFile
using unique_icon = unique_any<details::icon_traits>;

// Runs an undo step that is not a handle (ReleaseMutex, a cursor, a page protection) at scope end.
template <typename Fn> class scope_exit {
public:
    explicit scope_exit(Fn fn) noexcept : fn_(std::move(fn)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit()
    {
        if (active_) {
            fn_();
        }
    }
    void dismiss() noexcept { active_ = false; }

private:
    Fn fn_;
    bool active_ = true;
};

template <typename Fn> scope_exit<Fn> make_scope_exit(Fn fn) noexcept
{
    return scope_exit<Fn>(std::move(fn));
}

} // namespace ks
