/*
 * Writes a finished log_check_report as text for a person or as one JSON object for a program; it
 * reads the report and checks nothing itself. Both forms take their wording from action_text and
 * stop_rule_text and their verdict from exit_code, so they agree on what an entry does and why
 * reading stopped. The text is built in wide characters and converted to UTF-8 once at the end,
 * while the JSON is put together in bytes from the start, each string value going through
 * json_string.
 */
#include "ulog/log_report.h"

#include "localisation/system_error_text.h"
#include "platform/json_text.h"
#include "platform/w2a_codecvt.h"
#include "product/product_identity.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace ks {

namespace {

bool is_high_surrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool is_low_surrogate(wchar_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The text with every surrogate that is not half of a pair written as \uXXXX: a path may hold one (the
// file system takes any 16-bit units), and UTF-8 cannot, so the maker sees what the log names.
std::wstring escape_lone_surrogates(std::wstring_view text)
{
    // Text without surrogates, the usual case, is copied as it is.
    if (std::none_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; })) {
        return std::wstring(text);
    }
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            out += c;
            out += text[++i];
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            // The escape takes six characters and the closing zero; a 16-bit unit never needs more
            // than four digits.
            wchar_t escaped[8] = {};
            std::swprintf(escaped, 8, L"\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string utf8(const std::wstring& text)
{
    return narrow(escape_lone_surrogates(text), CP_UTF8);
}

std::wstring windows_error_text(DWORD error)
{
    return L"Windows error " + std::to_wstring(error) + L": " + system_error_text(error, 0);
}

} // namespace

std::wstring action_text(const log_entry& entry)
{
    // The choice follows action_of, not the entry's type directly. With no default case, a
    // compiler can warn when an action is added without a text here.
    switch (action_of(entry)) {
    case entry_action::remove_folder_if_empty:
        return L"remove the folder if it is empty";
    case entry_action::keep:
        return L"keep it (a kept file)";
    case entry_action::keep_if_private_kept:
        return L"delete it, unless the user keeps private parameters";
    case entry_action::delete_file:
        return L"delete the file";
    case entry_action::delete_uninstall_subkey:
        return L"delete the product's Uninstall subkey \"" + product_key_name(application_code()) + L"\"";
    case entry_action::nothing:
        // Shares the return below with values outside the enumeration.
        break;
    }
    return L"nothing";
}

std::wstring stop_rule_text(log_stop_rule rule)
{
    switch (rule) {
    case log_stop_rule::none:
        return L"none";
    case log_stop_rule::cannot_open:
        return L"the file cannot be opened";
    case log_stop_rule::read_failed:
        return L"a read of the file failed";
    case log_stop_rule::line_too_long:
        return L"the line is longer than the reader's buffer holds (1022 characters in the 8-bit form, 510 "
               L"UTF-16 units, 509 on the first line, a carriage return included)";
    case log_stop_rule::bad_version_line:
        return L"the first line is not the version line \"//Uninstall Log File v1\"";
    case log_stop_rule::no_version_line:
        return L"an entry line comes before the version line";
    case log_stop_rule::missing_title_keyword:
        return L"the title line (the third \"//\" line) lacks \"Install\"";
    case log_stop_rule::missing_install_path_keyword:
        return L"the install folder line (the fourth \"//\" line) lacks \"Install Path : \"";
    case log_stop_rule::missing_shortcut_path_keyword:
        return L"the shortcut folder line (the fifth \"//\" line) lacks \"Shortcut Path : \"";
    case log_stop_rule::blank_line:
        return L"a blank line";
    case log_stop_rule::malformed_entry:
        return L"the entry line does not read as <sequence>:<hex code>:<0 or 1> -- <path>";
    }
    // Reached only for a value that is none of the enumerators.
    return L"unknown";
}

std::string report_text(const log_check_report& report)
{
    // The size reserved below is an estimate, not a limit: 10 entries and 2 warnings give (10 + 2
    // + 16) * 80 = 2240 characters, and longer paths just make the string grow.
    std::wstring out;
    // About a line of 80 characters for each entry and warning.
    out.reserve((report.entries.size() + report.warnings.size() + 16) * 80);
    out += report.file + L": ";
    if (report.stop && report.stop->line_number == 0) {
        out += stop_rule_text(report.stop->rule) + L" (" + windows_error_text(report.system_error) + L")\n";
        out += L"result: the file cannot be read\n";
        return utf8(out);
    }
    out += report.encoding == log_encoding::utf16 ? L"UTF-16 log\n" : L"8-bit log (code page 1252)\n";
    out += L"  install title:   " + report.install_title + L"\n";
    out += L"  install folder:  " + report.written.install_folder + L"\n";
    out += L"  shortcut folder: " + report.written.shortcut_folder + L"\n";
    out += L"entries read: " + std::to_wstring(report.entries.size()) +
           L" (the uninstaller walks them from the last to the first)\n";
    int index = 0;
    for (const log_entry& e : report.entries) {
        wchar_t prefix[64] = {};
        // Type, sub-kind and flag in the notation of the log's entry lines, after the entry's
        // number from 1. A sub-kind of -1 is shown as FF, which is how the list for writing a log
        // spells it; formatted directly it would come out as FFFFFFFF. The second entry, with type
        // 1, sub-kind -1 and the flag set, reads "2  1:FF:1". The buffer has room for the widest
        // int values.
        std::swprintf(prefix, 64, L"  %4d  %d:%02X:%d  ", ++index, e.type, e.sub_kind < 0 ? 0xFF : e.sub_kind,
                      e.flag ? 1 : 0);
        out += prefix;
        out += action_text(e);
        // Entries without a path end after the action, with no stray colon.
        if (!e.path.empty()) {
            out += L": " + e.path;
        }
        out += L'\n';
    }
    // Placed after the entries because those listed above were read before the stop and still
    // count.
    if (report.stop) {
        out += L"reading stops at line " + std::to_wstring(report.stop->line_number) + L": " +
               stop_rule_text(report.stop->rule) + L"\n";
        out += L"  the line: \"" + report.stop->text + L"\"\n";
        out += L"  lines after it, not read: " + std::to_wstring(report.lines_after_stop) + L"\n";
    }
    if (!report.warnings.empty()) {
        out += L"warnings: " + std::to_wstring(report.warnings.size()) + L"\n";
        for (const log_warning& w : report.warnings) {
            out += L"  " + w.message + L"\n";
        }
    }
    // The code is worked out from stop and warnings on each call, and a stop outweighs warnings: a
    // log with both ends in "reading stops early", its warnings still listed above.
    switch (report.exit_code()) {
    case 0:
        out += L"result: clean\n";
        break;
    case 1:
        out += L"result: warnings only\n";
        break;
    // Code 2 also covers a file that could not be read, but that case has returned already, so
    // only an early stop gets here.
    default:
        out += L"result: reading stops early\n";
        break;
    }
    return utf8(out);
}

// Unlike the text form, it has the same members for every report. For a file that could not be
// read the entries are an empty array, the header values are empty and the encoding is merely the
// default "ansi", so a caller should look at "stop" first.
std::string report_json(const log_check_report& report)
{
    std::string out = "{\"file\":" + json_string(report.file);
    out += ",\"encoding\":";
    out += report.encoding == log_encoding::utf16 ? "\"utf16\"" : "\"ansi\"";
    out += ",\"header\":{\"install_title\":" + json_string(report.install_title) +
           ",\"install_folder\":" + json_string(report.written.install_folder) +
           ",\"shortcut_folder\":" + json_string(report.written.shortcut_folder) + "}";
    out += ",\"entries\":[";
    // Counts only to place the commas. The number is not written out: a warning's "entry" counts
    // from 1, so entry 1 is element 0 of this array.
    int index = 0;
    for (const log_entry& e : report.entries) {
        if (index++ > 0) {
            out += ',';
        }
        // The sub-kind is a plain decimal number here, so -1 stays -1 where the text form shows
        // FF.
        out += "{\"type\":" + std::to_string(e.type) + ",\"sub_kind\":" + std::to_string(e.sub_kind) +
               ",\"flag\":" + (e.flag ? "true" : "false") + ",\"path\":" + json_string(e.path) +
               ",\"action\":" + json_string(std::string_view(entry_action_id(action_of(e)))) +
               ",\"action_text\":" + json_string(action_text(e)) + "}";
    }
    out += "],\"stop\":";
    // "stop" is null when the log was read to its end, otherwise an object.
    if (report.stop) {
        out += "{\"line\":" + std::to_string(report.stop->line_number) +
               ",\"rule\":" + json_string(std::string_view(log_stop_rule_id(report.stop->rule))) +
               ",\"rule_text\":" + json_string(stop_rule_text(report.stop->rule)) +
               ",\"text\":" + json_string(report.stop->text) +
               ",\"lines_lost\":" + std::to_string(report.lines_after_stop);
        if (report.stop->line_number == 0) {
            out += ",\"error\":" + std::to_string(report.system_error) +
                   ",\"error_text\":" + json_string(system_error_text(report.system_error, 0));
        }
        out += "}";
    } else {
        out += "null";
    }
    out += ",\"warnings\":[";
    // Started again, or the first warning after any entries would get a comma before it.
    index = 0;
    for (const log_warning& w : report.warnings) {
        if (index++ > 0) {
            out += ',';
        }
        out += "{\"kind\":" + json_string(std::string_view(w.kind)) + ",\"entry\":" + std::to_string(w.entry) +
               ",\"message\":" + json_string(w.message) + "}";
    }
    // The object ends with a line feed, so the output is one complete line.
    out += "],\"exit_code\":" + std::to_string(report.exit_code()) + "}\n";
    return out;
}

} // namespace ks
