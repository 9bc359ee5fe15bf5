#pragma once
// For the test programs whose window tests need an X server of their own
// (x11test::OwnDisplay). JUCE connects to a display once, when the program's first window
// opens, and keeps it. Run one test at a time, as CTest runs them, such a test starts its
// server before any window; run whole, the tests before it have opened windows on the
// shared display already, and the test's own connections would look at another server
// than the one its windows are on. Registered with the names of those suites, this
// environment starts the server before the first test of the program whenever one of
// them is to run, so the whole program moves to it.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace x11test
{
class OwnDisplayFirst final : public ::testing::Environment
{
public:
    OwnDisplayFirst (std::vector<std::string> suitesOnIt, std::function<void()> startIt)
        : suites (std::move (suitesOnIt)), start (std::move (startIt)) {}

    void SetUp() override
    {
        auto* unit = ::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit->total_test_suite_count(); ++i)
        {
            const auto* suite = unit->GetTestSuite (i);
            for (const auto& name : suites)
                if (name == suite->name() && suite->test_to_run_count() > 0)
                {
                    start();
                    return;
                }
        }
    }

private:
    std::vector<std::string> suites;
    std::function<void()> start;
};
}
