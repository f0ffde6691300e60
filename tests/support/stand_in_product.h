#pragma once

// The stand-in for the product's executable that unregistration tests start. It is told what to do
// through its environment, which it inherits from the test:
//   KS_STAND_IN_RECORD     file that receives, as UTF-16 lines "name=value": command (its command line),
//                          priority (GetPriorityClass), show_flags and show_window (its STARTUPINFO),
//                          folder (its current folder), lock (taken, busy or none) and process_id;
//   KS_STAND_IN_EXIT_CODE  decimal exit code, 0 when absent;
//   KS_STAND_IN_LOCK       name of a mutex to take, without waiting, while it runs;
//   KS_STAND_IN_LOCK_MODE  "exit": keep the mutex until it ends (the mutex is then abandoned);
//                          "hold": hand it to a copy of itself that keeps it after the stand-in has
//                          ended, until the event KS_STAND_IN_LOCK + ".release" is set (30 s at most).
//   KS_STAND_IN_WAIT       name of an event: once its record is written the stand-in sets the event
//                          KS_STAND_IN_WAIT + ".started" and waits (30 s at most) until this one is set;
//                          it then writes "released=yes" to its record;
//   KS_STAND_IN_WAIT_MS    how long that wait lasts at most, in milliseconds, in place of 30 s: a product
//                          that outlasts the uninstaller's own bound;
//   KS_STAND_IN_BROADCAST  "1": before it ends it sends a message to every top-level window and waits for
//                          all of them to answer, as a product that changes file associations does; it
//                          then writes "broadcast=done" to its record.
// Every wait of its own is bounded.

namespace ks::test {

constexpr const wchar_t stand_in_program_name[] = L"ks_stand_in_product.exe";
constexpr const wchar_t stand_in_record_variable[] = L"KS_STAND_IN_RECORD";
constexpr const wchar_t stand_in_exit_code_variable[] = L"KS_STAND_IN_EXIT_CODE";
constexpr const wchar_t stand_in_lock_variable[] = L"KS_STAND_IN_LOCK";
constexpr const wchar_t stand_in_lock_mode_variable[] = L"KS_STAND_IN_LOCK_MODE";
constexpr const wchar_t stand_in_release_suffix[] = L".release";
constexpr const wchar_t stand_in_wait_variable[] = L"KS_STAND_IN_WAIT";
constexpr const wchar_t stand_in_started_suffix[] = L".started";
constexpr const wchar_t stand_in_wait_ms_variable[] = L"KS_STAND_IN_WAIT_MS";
constexpr const wchar_t stand_in_broadcast_variable[] = L"KS_STAND_IN_BROADCAST";

} // namespace ks::test
