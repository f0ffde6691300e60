#pragma once

// The version blocks of test_versions.rc, which the test programs of the version reader and of the
// product texts carry beside the shipped one. The resource compiler defines RC_INVOKED and reads only
// the macros; the script says what each block holds.

#define KS_TEST_VERSION_TWO_TRANSLATIONS 2
#define KS_TEST_VERSION_ANSI_ONLY 3
#define KS_TEST_VERSION_MARKED 4
#define KS_TEST_VERSION_MASKED 5
#define KS_TEST_VERSION_OTHER_FAMILY 6

#ifndef RC_INVOKED

#include "platform/version_info.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace ks::test {

// A version block of this program read through the reader; empty, and a test failure, when missing.
inline version_info test_version_block(int id)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_VERSION);
    EXPECT_NE(info, nullptr) << "version block " << id;
    if (info == nullptr) {
        return {};
    }
    return version_info(::LockResource(::LoadResource(module, info)), ::SizeofResource(module, info));
}

} // namespace ks::test

#endif
