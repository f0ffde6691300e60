#pragma once

#include <windows.h>

#include <string>

// The uninstaller's shared kernel objects, looked at from outside without changing them.
namespace ks::test {

// The application lock of the product's family and the semaphore that counts its running programs.
constexpr const wchar_t application_lock_name[] = L"Global\\Tavrel6.{5ead623c-dfcd-474d-8e3c-e6978cac039e}";
constexpr const wchar_t instance_counter_name[] = L"Tavrel6.{a3526b56-ca7c-4e16-8a26-da7758a378fd}";

// The semaphore's count; -1 when there is no semaphore.
LONG instance_count();

// Whether another process holds the application lock now.
bool lock_held_elsewhere();

} // namespace ks::test
