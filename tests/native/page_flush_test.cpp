// The bounded wait before a close or a reload: the page's answer or the timer, whichever comes
// first, lets the window go on exactly once, and a window never stays open for a page that
// does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/page_flush.hpp"

namespace {

using namespace std::chrono_literals;
using quorvel::platform::AfterFlush;
using quorvel::platform::PageFlushes;

// A loop whose clock moves only when the test says so, and whose page answers on demand.
struct FakeLoop {
    std::chrono::milliseconds now{0};
    // Each timer is kept with the absolute time at which it falls due, not with its delay.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
    // Answers stay here after use, so a test can call the same one twice or long after its flush
    // has ended.
    std::vector<std::pair<std::string, std::function<void()>>> asked;
    std::vector<std::string> went_on;

    // The three callbacks capture this loop by address, so the loop has to outlive the PageFlushes
    // it makes. The tests declare the loop first for that reason.
    PageFlushes make() {
        return PageFlushes({[this](const std::string& label, std::function<void()> answered) {
                                asked.emplace_back(label, std::move(answered));
                            },
                            [this](std::chrono::milliseconds delay, std::function<void()> expired) {
                                // The due time is fixed at the moment of asking: a flush begun at
                                // 4 s with the 5 s bound is due at 9 s.
                                timers.emplace_back(now + delay, std::move(expired));
                            },
                            [this](const std::string& label, AfterFlush next) {
                                // Indexed by the enum's numeric value, so this list must keep the
                                // order Reload, Close, Exit that AfterFlush has.
                                const char* names[] = {":reload", ":close", ":exit"};
                                went_on.push_back(label + names[static_cast<int>(next)]);
                            }},
                           5s);
    }

    void advance(std::chrono::milliseconds by) {
        now += by;
        for (auto& [due, run] : timers) {
            // The slot is emptied before its callback runs, so a timer fires once however often
            // the clock is moved past it. A timer due exactly now counts as expired.
            if (run && due <= now) std::exchange(run, nullptr)();
        }
    }
    // An index that was never asked for throws from at() and fails the test.
    void answer(std::size_t which) { asked.at(which).second(); }
};

TEST(PageFlush, TheAnswerOrTheBoundLetsTheWindowGoOnOnce) {
    struct Case {
        const char* name;
        std::function<void(FakeLoop&)> events;
        std::vector<std::string> went_on;
    };
    // The bound is tried on both sides: at 4999 ms nothing has gone on, at 5 s the close goes
    // through. In the cases with both an answer and an expired timer, whichever comes second must
    // add nothing.
    const Case cases[] = {
        {"answered early",
         [](FakeLoop& l) {
             l.advance(300ms);
             l.answer(0);
             // Moves the clock to 10.3 s, well past the timer due at 5 s, which still fires
             // although the answer has already ended the flush.
             l.advance(10s);
         },
         {"main:close"}},
        {"answered twice",
         [](FakeLoop& l) {
             l.answer(0);
             l.answer(0);
         },
         {"main:close"}},
        {"never answers", [](FakeLoop& l) { l.advance(4999ms); }, {}},
        {"never answers, bound reached", [](FakeLoop& l) { l.advance(5s); }, {"main:close"}},
        {"answers after the bound",
         [](FakeLoop& l) {
             l.advance(5s);
             l.answer(0);
         },
         {"main:close"}},
    };
    for (const auto& c : cases) {
        FakeLoop loop;
        PageFlushes flushes = loop.make();
        flushes.request("main", AfterFlush::Close);
        ASSERT_EQ(loop.asked.size(), 1u) << c.name;
        c.events(loop);
        EXPECT_EQ(loop.went_on, c.went_on) << c.name;
        // A flush is under way exactly as long as the window has not gone on, so here just the
        // 4999 ms case expects true.
        EXPECT_EQ(flushes.flushing("main"), c.went_on.empty()) << c.name;
    }
}

TEST(PageFlush, RepeatedRequestsDuringAFlushStartNoSecondOne) {
    FakeLoop loop;
    PageFlushes flushes = loop.make();
    flushes.request("main", AfterFlush::Reload);
    flushes.request("main", AfterFlush::Close);   // a close during a reload's flush wins
    flushes.request("main", AfterFlush::Reload);  // and a later reload does not undo it
    flushes.request("main", AfterFlush::Close);
    // Four requests share one question to the page and one timer; the later ones can only change
    // what happens at the end.
    EXPECT_EQ(loop.asked.size(), 1u);
    EXPECT_EQ(loop.timers.size(), 1u);
    loop.answer(0);
    EXPECT_EQ(loop.went_on, std::vector<std::string>{"main:close"});

    // Once one has ended, the next request flushes again.
    flushes.request("main", AfterFlush::Reload);
    EXPECT_EQ(loop.asked.size(), 2u);
    // The clock has stood at 0 until now, so the timers of both flushes fall due together at 5 s.
    // The first belongs to the flush that was already answered, and one reload is added, not two.
    loop.advance(5s);
    EXPECT_EQ(loop.went_on, (std::vector<std::string>{"main:close", "main:reload"}));
}

TEST(PageFlush, EndingTheAppDuringAFlushOutranksACloseAndIsNotUndone) {
    FakeLoop loop;
    PageFlushes flushes = loop.make();
    flushes.request("main", AfterFlush::Close);  // Quit's close is under way...
    flushes.request("main", AfterFlush::Exit);   // ...when a signal arrives
    // A lower-ranking request after Exit must leave it in place; the result below is a single
    // exit.
    flushes.request("main", AfterFlush::Close);
    EXPECT_EQ(loop.asked.size(), 1u);
    loop.advance(5s);
    EXPECT_EQ(loop.went_on, std::vector<std::string>{"main:exit"});
}

TEST(PageFlush, AnOldFlushsLateTimerDoesNotEndANewerOne) {
    FakeLoop loop;
    PageFlushes flushes = loop.make();
    flushes.request("main", AfterFlush::Close);
    loop.advance(4s);
    loop.answer(0);
    flushes.request("main", AfterFlush::Close);
    loop.advance(1s);  // the first timer is due now, the second one only at 9 s
    EXPECT_EQ(loop.went_on, std::vector<std::string>{"main:close"});
    EXPECT_TRUE(flushes.flushing("main"));
    // Brings the clock to 9 s, where the second flush ends by its own timer.
    loop.advance(4s);
    EXPECT_EQ(loop.went_on, (std::vector<std::string>{"main:close", "main:close"}));
}

TEST(PageFlush, WindowsFlushApartAndAGoneWindowGoesOnWithNothing) {
    FakeLoop loop;
    PageFlushes flushes = loop.make();
    flushes.request("main", AfterFlush::Close);
    flushes.request("pdf-preview", AfterFlush::Close);
    EXPECT_EQ(loop.asked.size(), 2u);
    // Forgetting drops the flush but cannot recall its callbacks: the answer and the timer below
    // still arrive for this label and must find nothing to let go.
    flushes.forget("pdf-preview");
    loop.answer(1);
    loop.advance(5s);
    EXPECT_EQ(loop.went_on, std::vector<std::string>{"main:close"});
}

TEST(PageFlush, APageThatAnswersAtOnceStillGoesOnOnce) {
    FakeLoop loop;
    // The answer comes back inside the call that asks, while request is still running, so the
    // flush can end before request returns.
    PageFlushes flushes({[](const std::string&, std::function<void()> answered) { answered(); },
                         [&](std::chrono::milliseconds delay, std::function<void()> expired) {
                             // The bare delay serves as the due time because the clock is still at
                             // 0 when the request is made.
                             loop.timers.emplace_back(delay, std::move(expired));
                         },
                         [&](const std::string& label, AfterFlush) { loop.went_on.push_back(label); }},
                        5s);
    flushes.request("main", AfterFlush::Close);
    loop.advance(5s);
    EXPECT_EQ(loop.went_on, std::vector<std::string>{"main"});
    EXPECT_FALSE(flushes.flushing("main"));
}

}  // namespace
