/*
 * Captures standard error to check that logged values come out there as whole lines, first from
 * one thread, with standard output staying empty, then from four threads at once.
 */
#include <utils/CString.h>
#include <utils/Log.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

using utils::io::endl;
using utils::slog;

TEST(CoreLog, WritesWholeLinesToStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    slog.e << "count=" << 3 << " ratio=" << 0.5 << " name=" << utils::CString("cube") << endl;
    slog.w << "warning" << endl;
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, "count=3 ratio=0.5 name=cube\nwarning\n");
}

TEST(CoreLog, LinesOfDifferentThreadsDoNotMix) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; i++) {
                slog.e << "thread " << t << " line " << i << " end" << endl;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::string line;
    // Four threads write 50 lines each, so 200 must come back. A line broken into by another
    // thread would lose its "thread " start or its " end", or change the count.
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
    EXPECT_EQ(count, 200);
}
