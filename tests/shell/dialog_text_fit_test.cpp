// Every localised text of the uninstall dialog and the About dialog fits its control at 100, 150 and
// 200 percent display scale. Wine takes the scale from the user's LogPixels setting when a process
// starts, so each scale is measured by a probe program started while the setting holds that DPI.
#include "support/started_program.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t desktop_key[] = L"Control Panel\\Desktop";
constexpr wchar_t log_pixels[] = L"LogPixels";

// The user's display scale for the processes started in one scope; the value before it, or its absence,
// is put back at the end.
class scoped_log_pixels {
public:
    explicit scoped_log_pixels(DWORD dpi)
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        if (::RegGetValueW(HKEY_CURRENT_USER, desktop_key, log_pixels, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
            ERROR_SUCCESS) {
            previous_ = value;
        }
        write(dpi);
    }
    ~scoped_log_pixels()
    {
        if (previous_) {
            write(*previous_);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, desktop_key, log_pixels);
        }
    }
    scoped_log_pixels(const scoped_log_pixels&) = delete;
    scoped_log_pixels& operator=(const scoped_log_pixels&) = delete;

private:
    static void write(DWORD dpi)
    {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, desktop_key, log_pixels, REG_DWORD, &dpi, sizeof dpi),
                  ERROR_SUCCESS);
    }
    std::optional<DWORD> previous_;
};

struct text_fit {
    int language, dialog, control;
    long width, room, height, client_height;
};

struct dialog_size {
    int dialog, language;
    long width, height;
};

struct probe_report {
    DWORD exit_code = 0xFFFFFFFF;
    unsigned dpi = 0;
    int font_height = 0;
    long overfull_width = 0, overfull_room = 0;
    std::vector<dialog_size> dialogs;
    std::vector<text_fit> texts;
};

// Runs the probe at a display scale and reads its report.
probe_report measure_at(DWORD dpi)
{
    probe_report report;
    const ks::test::temp_folder folder;
    const std::wstring output = folder / L"fit.txt";
    {
        const scoped_log_pixels scale(dpi);
        const ks::test::started_program probe(
            ks::test::program_start(ks::test::quoted(ks::test::test_program_folder() + L"\\dialog_text_fit_probe.exe") +
                                    L" " + ks::test::quoted(output)));
        if (!probe) {
            ADD_FAILURE() << "cannot start the probe: " << probe.start_error();
            return report;
        }
        // A normal run takes a second; the bound leaves room for a start under emulation.
        const std::optional<DWORD> code = probe.wait_for_exit(300000);
        if (!code) {
            ADD_FAILURE() << "the probe did not end";
            return report;
        }
        report.exit_code = *code;
    }
    std::istringstream lines(ks::test::read_file(output));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "dpi") {
            fields >> report.dpi >> report.font_height;
        } else if (kind == "overfull") {
            fields >> report.overfull_width >> report.overfull_room;
        } else if (kind == "dialog") {
            dialog_size d{};
            fields >> d.dialog >> d.language >> d.width >> d.height;
            report.dialogs.push_back(d);
        } else if (kind == "text") {
            text_fit t{};
            fields >> t.language >> t.dialog >> t.control >> t.width >> t.room >> t.height >> t.client_height;
            report.texts.push_back(t);
        }
    }
    return report;
}

constexpr std::size_t complete_language_count = 9;
constexpr std::size_t texts_per_language = 5 + 3; // uninstall dialog, About dialog

class dialog_text_fit_test : public ::testing::TestWithParam<DWORD> {};

TEST_P(dialog_text_fit_test, every_localised_text_fits_its_control)
{
    const DWORD dpi = GetParam();
    const probe_report report = measure_at(dpi);
    ASSERT_EQ(report.exit_code, 0u);
    // The probe ran at the scale asked for.
    ASSERT_EQ(report.dpi, dpi);
    // The measure tells: a text just too wide for the status line is measured wider than its room.
    EXPECT_GT(report.overfull_width, report.overfull_room);
    EXPECT_GT(report.overfull_room, 0);

    ASSERT_EQ(report.texts.size(), complete_language_count * texts_per_language);
    long narrowest_margin = 1 << 20;
    std::string narrowest;
    for (const text_fit& t : report.texts) {
        EXPECT_LE(t.width, t.room) << "DPI " << dpi << ", language " << t.language << ", dialog " << t.dialog
                                   << ", control " << t.control << ": the text is " << t.width - t.room
                                   << " pixels too wide";
        EXPECT_LE(t.height, t.client_height)
            << "DPI " << dpi << ", language " << t.language << ", dialog " << t.dialog << ", control " << t.control
            << ": the text is " << t.height - t.client_height << " pixels too high";
        EXPECT_GT(t.width, 0) << "language " << t.language << ", control " << t.control << " shows no text";
        if (t.room - t.width < narrowest_margin) {
            narrowest_margin = t.room - t.width;
            std::ostringstream where;
            where << "language " << t.language << ", dialog " << t.dialog << ", control " << t.control << " ("
                  << t.width << " of " << t.room << " pixels)";
            narrowest = where.str();
        }
    }
    std::cout << "DPI " << dpi << ": font " << report.font_height << " pixels high; narrowest fit: " << narrowest
              << '\n';
}

// The dialogs grow with the scale instead of coming out at their 100 percent size: each is within a
// tenth of its size at 96 DPI times the scale.
TEST(dialog_scale_test, dialogs_grow_with_the_display_scale)
{
    const probe_report base = measure_at(96);
    ASSERT_EQ(base.exit_code, 0u);
    ASSERT_EQ(base.dialogs.size(), 2 * complete_language_count);
    for (const DWORD dpi : {144u, 192u}) {
        const probe_report scaled = measure_at(dpi);
        ASSERT_EQ(scaled.exit_code, 0u);
        ASSERT_EQ(scaled.dpi, dpi);
        const double expected_font = static_cast<double>(base.font_height) * dpi / 96;
        EXPECT_NEAR(scaled.font_height, expected_font, expected_font / 10) << "at 96 DPI " << base.font_height;
        ASSERT_EQ(scaled.dialogs.size(), base.dialogs.size());
        for (std::size_t i = 0; i < base.dialogs.size(); ++i) {
            const dialog_size& b = base.dialogs[i];
            const dialog_size& s = scaled.dialogs[i];
            SCOPED_TRACE(testing::Message() << "DPI " << dpi << ", dialog " << s.dialog << ", language " << s.language);
            ASSERT_EQ(s.dialog, b.dialog);
            const double expected_width = static_cast<double>(b.width) * dpi / 96;
            const double expected_height = static_cast<double>(b.height) * dpi / 96;
            EXPECT_NEAR(s.width, expected_width, expected_width / 10) << "at 96 DPI " << b.width;
            EXPECT_NEAR(s.height, expected_height, expected_height / 10) << "at 96 DPI " << b.height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(scales, dialog_text_fit_test, ::testing::Values(96u, 144u, 192u),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return "dpi_" + std::to_string(info.param);
                         });

} // namespace
