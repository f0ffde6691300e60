#pragma once

#include "product/product_identity.h"

namespace ks::test {

// Sets the process's application code for its lifetime and puts back the code it found, so that a
// test program passes when run whole as well as one test per process.
class scoped_application_code {
public:
    explicit scoped_application_code(int code) noexcept : previous_(application_code()) { set_application_code(code); }
    ~scoped_application_code() { set_application_code(previous_); }
    scoped_application_code(const scoped_application_code&) = delete;
    scoped_application_code& operator=(const scoped_application_code&) = delete;

private:
    int previous_;
};

} // namespace ks::test
