/*
 * Runs ks::details::run_startup_checks to each of its verdicts with its steps replaced: the
 * language choice, the administrator test, the instance count and, in one test, the
 * product-running box. Other boxes are real and block the calling thread, so a helper that answers
 * them has to exist before the checks start. A busy lock or a missing administrator right ends the
 * checks before the count is asked, which counts_asked shows. The list of counts and the language
 * belong to the whole process, so the fixture resets them around each test.
 */
#include "shell/startup_checks.h"

#include "localisation/language.h"
#include "platform/single_instance_mutex.h"
#include "shell/message_box.h"
#include "support/dialog_templates.h"
#include "support/message_box_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using ks::single_instance_mutex;
using ks::startup_verdict;
using ks::test::message_box_seen;
using ks::test::message_box_watcher;

// Expected on the boxes for a missing administrator right and a running product; the box for a
// busy lock has a different caption.
const std::wstring english_caption = L"Uninstaller \u2013 Brenlo 6.04f";

// The process id keeps two test programs running at once from sharing a lock, while threads of one
// process still get the same name.
std::wstring unique_name(const wchar_t* what)
{
    return std::wstring(L"ks-test-checks-") + what + L"-" + std::to_wstring(::GetCurrentProcessId());
}

void choose_english()
{
    ks::set_language(ks::lang_english);
}
void choose_hebrew()
{
    ks::set_language(ks::lang_hebrew);
}
bool administrator()
{
    return true;
}
bool not_administrator()
{
    return false;
}

// What count_instances answers, one value per call; 1 once the list is used up.
std::vector<LONG> counts;
// Goes on rising after the list is used up, so a test also sees calls it did not plan for.
std::size_t counts_asked = 0;
// With {2, 3, 1} the answers are 2, 3, 1 and then 1 each time. Since 1 lets the checks pass, a
// list that is too short ends the waiting loop instead of keeping it going.
LONG next_count()
{
    const LONG count = counts_asked < counts.size() ? counts[counts_asked] : 1;
    ++counts_asked;
    return count;
}

class startup_checks_test : public ::testing::Test {
protected:
    // The lock is created but not acquired: taking it is the job of the checks under test.
    startup_checks_test()
    {
        counts.clear();
        counts_asked = 0;
        lock_.create(unique_name(L"lock"), false, true);
    }
    ~startup_checks_test() override { ks::set_language(ks::lang_english); }

    // The steps that let everything pass, with the real message box. A test replaces a single
    // member before it runs the checks.
    ks::details::startup_check_steps steps_{&choose_english, &administrator, &next_count, &ks::message_box};
    single_instance_mutex lock_;
};

TEST_F(startup_checks_test, all_pass_with_the_lock_taken)
{
    EXPECT_EQ(ks::details::run_startup_checks(lock_, steps_, false), startup_verdict::passed);
    // On success the lock stays held after the checks return.
    EXPECT_TRUE(lock_.owned());
    EXPECT_EQ(ks::current_language().number(), ks::lang_english);
    EXPECT_EQ(counts_asked, 1u);
}

TEST_F(startup_checks_test, the_lock_held_elsewhere_shows_busy_without_a_caption_of_its_own)
{
    const ks::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const ks::unique_handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // A Windows mutex belongs to a thread, and its owner can acquire it again without waiting.
    // Only another thread can make it look busy to this one.
    std::thread holder([&] {
        single_instance_mutex other;
        other.create(unique_name(L"lock"), false, true);
        other.try_acquire();
        ::SetEvent(ready.get());
        ::WaitForSingleObject(done.get(), 10000);
    });
    // Without this wait the checks could run first and take the lock themselves.
    ASSERT_EQ(::WaitForSingleObject(ready.get(), 10000), DWORD{WAIT_OBJECT_0});
    message_box_watcher watcher(IDOK);
    const startup_verdict verdict = ks::details::run_startup_checks(lock_, steps_, false);
    const message_box_seen& box = watcher.seen();
    ::SetEvent(done.get());
    // The done event has to be set before this, or the join would last until the holder's wait of
    // 10 seconds runs out.
    holder.join();
    EXPECT_EQ(verdict, startup_verdict::lock_busy);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, L"Resource in use.");
    EXPECT_EQ(box.caption, L"Uninstall 2.04a");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(box.buttons, std::set<int>{IDOK});
    EXPECT_EQ(counts_asked, 0u);
}

TEST_F(startup_checks_test, a_lock_that_could_not_be_created_shows_busy_too)
{
    // Never given a name with create, so there is nothing to acquire; the user sees the same box
    // as for a lock held elsewhere.
    single_instance_mutex no_lock;
    message_box_watcher watcher(IDOK);
    EXPECT_EQ(ks::details::run_startup_checks(no_lock, steps_, false), startup_verdict::lock_busy);
    const message_box_seen& box = watcher.seen();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, L"Resource in use.");
}

TEST_F(startup_checks_test, not_an_administrator)
{
    steps_.is_administrator = &not_administrator;
    message_box_watcher watcher(IDOK);
    EXPECT_EQ(ks::details::run_startup_checks(lock_, steps_, false), startup_verdict::not_administrator);
    const message_box_seen& box = watcher.seen();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.text, L"You should have Administrator Rights in order to proceed to Uninstallation.");
    EXPECT_EQ(box.caption, english_caption);
    EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(box.buttons, std::set<int>{IDOK});
    EXPECT_EQ(counts_asked, 0u);
}

// The context carries the address of the caller's vector. Returning TRUE keeps the enumeration
// going to the next window.
BOOL CALLBACK collect_window(HWND window, LPARAM context)
{
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

// Text beyond 511 characters is cut. For a window of another thread in this process the call sends
// a message, so it returns only once that thread handles messages, as one showing a box does.
std::wstring text_of(HWND window)
{
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// Answers every message box the thread shows until told to stop (10 s at most), recording their texts.
class box_answerer {
public:
    box_answerer(DWORD thread_id, int button)
        : worker_([this, thread_id, button] {
              // A box can still be there on the next pass, because the click is only posted.
              // Without this set its text would be recorded twice.
              std::set<HWND> answered;
              const ULONGLONG deadline = ::GetTickCount64() + 10000;
              while (!stop_ && ::GetTickCount64() < deadline) {
                  std::vector<HWND> windows;
                  ::EnumThreadWindows(thread_id, &collect_window, reinterpret_cast<LPARAM>(&windows));
                  for (const HWND window : windows) {
                      // Only a window with the message box's text control counts; other windows of
                      // the thread give null and are passed over.
                      const HWND text = ::GetDlgItem(window, ks::test::message_box_text_control);
                      if (text == nullptr || answered.count(window) != 0) {
                          continue;
                      }
                      ::Sleep(50);
                      // Text and caption are read before the click is posted, while the box is
                      // still open.
                      texts_.push_back(text_of(text));
                      captions_.push_back(text_of(window));
                      answered.insert(window);
                      ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                  }
                  ::Sleep(10);
              }
          })
    {
    }
    ~box_answerer() { finish(); }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing further.
    void finish()
    {
        stop_ = true;
        if (worker_.joinable()) {
            worker_.join();
        }
    }
    // Written by the worker without a lock, so a test reads both vectors only after finish() has
    // joined it.
    std::vector<std::wstring> texts_;
    std::vector<std::wstring> captions_;

private:
    std::atomic<bool> stop_{false};
    // Declared last, so that the flag and both vectors exist before the thread starts to use them.
    std::thread worker_;
};

// The product runs for two checks, then ends: Retry twice, then the checks pass.
TEST_F(startup_checks_test, product_running_asks_again_on_retry)
{
    // The counts 2 and 3 each bring up a box, answered with Retry; the 1 ends the loop. That makes
    // three counts and two boxes.
    counts = {2, 3, 1};
    box_answerer answerer(::GetCurrentThreadId(), IDRETRY);
    const startup_verdict verdict = ks::details::run_startup_checks(lock_, steps_, false);
    answerer.finish();
    EXPECT_EQ(verdict, startup_verdict::passed);
    EXPECT_EQ(counts_asked, 3u);
    const std::wstring text = L"You should close 'Brenlo' before continuing Uninstallation.";
    EXPECT_EQ(answerer.texts_, (std::vector<std::wstring>{text, text}));
    EXPECT_EQ(answerer.captions_, (std::vector<std::wstring>{english_caption, english_caption}));
}

TEST_F(startup_checks_test, product_running_cancel_stops)
{
    // The second 2 must stay unread: Cancel ends the checks without another count.
    counts = {2, 2};
    message_box_watcher watcher(IDCANCEL);
    EXPECT_EQ(ks::details::run_startup_checks(lock_, steps_, false), startup_verdict::product_running);
    const message_box_seen& box = watcher.seen();
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.icon, ::LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_EQ(box.buttons, (std::set<int>{IDRETRY, IDCANCEL}));
    EXPECT_EQ(counts_asked, 1u);
}

// The product-running box as it answers when it cannot be shown.
std::size_t boxes_asked = 0;
int box_not_shown(const std::wstring&, const wchar_t*, UINT)
{
    ++boxes_asked;
    return 0;
}

// A box that could not be shown (0) ends the wait as Cancel does: asked again, it would fail again for
// ever. Should the loop ask again all the same, the product ends after five counts, so that the test
// fails instead of hanging.
TEST_F(startup_checks_test, product_running_box_not_shown_stops)
{
    counts = std::vector<LONG>(5, 2);
    // The fixture does not reset this counter, so the test does.
    boxes_asked = 0;
    steps_.product_running_box = &box_not_shown;
    EXPECT_EQ(ks::details::run_startup_checks(lock_, steps_, false), startup_verdict::product_running);
    EXPECT_EQ(boxes_asked, 1u);
    EXPECT_EQ(counts_asked, 1u);
}

// Silent: each refusal ends at once with its verdict and without any box; a running product is not
// waited for (the count is asked once).
struct silent_case {
    const char* name;
    bool lock_created;
    bool administrator;
    std::vector<LONG> counts;
    startup_verdict verdict;
    // 0 where the refusal comes before the count, otherwise 1.
    std::size_t counts_asked;
};

class silent_checks_test : public startup_checks_test, public ::testing::WithParamInterface<silent_case> {};

TEST_P(silent_checks_test, no_box_and_no_wait)
{
    const silent_case& c = GetParam();
    counts = c.counts;
    if (!c.administrator) {
        steps_.is_administrator = &not_administrator;
    }
    single_instance_mutex no_lock;
    // Should a product-running box appear after all, it is answered with Cancel, so the test fails
    // instead of blocking.
    message_box_watcher watcher(IDCANCEL, ::GetCurrentThreadId(), 1000);
    const startup_verdict verdict = ks::details::run_startup_checks(c.lock_created ? lock_ : no_lock, steps_, true);
    EXPECT_FALSE(watcher.seen().found);
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(counts_asked, c.counts_asked);
}

// In product_running the second count would let the checks pass, so the refusal shows that it was
// not asked for.
INSTANTIATE_TEST_SUITE_P(
    startup_checks, silent_checks_test,
    ::testing::Values(silent_case{"passes", true, true, {1}, startup_verdict::passed, 1},
                      silent_case{"lock_not_created", false, true, {1}, startup_verdict::lock_busy, 0},
                      silent_case{"not_administrator", true, false, {1}, startup_verdict::not_administrator, 0},
                      silent_case{"product_running", true, true, {2, 1}, startup_verdict::product_running, 1}),
    [](const ::testing::TestParamInfo<silent_case>& info) { return std::string(info.param.name); });

// A language written right to left mirrors both templates before any dialog exists. The shipped
// languages hold none; a test chooses one. The templates are put back afterwards.
TEST_F(startup_checks_test, right_to_left_language_mirrors_the_templates)
{
    using ks::test::executable;
    using ks::test::mapped_template;
    // Both styles are read before the checks run, for the comparison and for putting them back.
    const DWORD style_102 = ks::test::extended_style(executable(), 102);
    const DWORD style_100 = ks::test::extended_style(executable(), 100);
    ASSERT_EQ(style_102 & WS_EX_LAYOUTRTL, 0u);
    steps_.choose_language = &choose_hebrew;
    EXPECT_EQ(ks::details::run_startup_checks(lock_, steps_, false), startup_verdict::passed);
    EXPECT_EQ(ks::test::extended_style(executable(), 102), style_102 | WS_EX_LAYOUTRTL);
    EXPECT_EQ(ks::test::extended_style(executable(), 100), style_100 | WS_EX_LAYOUTRTL);
    // In an extended dialog template the version, signature and help id fill bytes 0 to 7 and the
    // extended style bytes 8 to 11; the fixed header ends at byte 26. Only those four bytes are
    // written back. The language itself is reset by the fixture's destructor.
    for (const auto& [id, style] : {std::pair<WORD, DWORD>{102, style_102}, {100, style_100}}) {
        BYTE* header = const_cast<BYTE*>(mapped_template(executable(), id));
        DWORD previous = 0;
        // Resource pages are normally not writable, so the write below would fault without this.
        // The old protection is kept so that it can be set again.
        ASSERT_TRUE(::VirtualProtect(header, 26, PAGE_READWRITE, &previous));
        std::memcpy(header + 8, &style, sizeof style);
        ::VirtualProtect(header, 26, previous, &previous);
    }
}

} // namespace
