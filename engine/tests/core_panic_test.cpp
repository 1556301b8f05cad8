/*
 * Checks the assertion macros through two small functions that fail on demand: which exception
 * type is thrown, what its text holds and what reaches standard error. Standard error is captured
 * around the failures so that the panic text can be compared or kept out of the test output.
 */
#include <utils/Panic.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The condition sits in a named function because the panic text is expected to contain that
// function's name.
void failPrecondition(int value) {
    ASSERT_PRECONDITION(value < 10, "value must be below %d, got %d", 10, value);
}

void failPostcondition() {
    ASSERT_POSTCONDITION(false, "could not finish");
}

} // namespace

TEST(CorePanic, PassingConditionsDoNotThrow) {
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(failPrecondition(3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CorePanic, PreconditionFormatsLogsToStandardErrorAndThrows) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::string what;
    std::string reason;
    int line = 0;
    try {
        failPrecondition(12);
    } catch (utils::PreconditionPanic const& e) {
        what = e.what();
        reason = e.getReason();
        line = e.getLine();
    }
    std::string const err = testing::internal::GetCapturedStderr();
    std::string const out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(reason, "value must be below 10, got 12");
    EXPECT_GT(line, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(what.rfind("utils::PreconditionPanic\nin ", 0), 0u) << what;
    EXPECT_NE(what.find("failPrecondition"), std::string::npos) << what;
    EXPECT_NE(what.find(":" + std::to_string(line) + "\nin file "), std::string::npos) << what;
    EXPECT_NE(what.find("\nreason: value must be below 10, got 12"), std::string::npos) << what;
    EXPECT_EQ(err, what + "\n");
    EXPECT_EQ(out, "");
}

TEST(CorePanic, PostconditionHasItsOwnType) {
    testing::internal::CaptureStderr();
    try {
        failPostcondition();
        FAIL() << "no exception";
    } catch (utils::PostconditionPanic const& e) {
        EXPECT_EQ(std::string(e.what()).rfind("utils::PostconditionPanic\n", 0), 0u);
        EXPECT_STREQ(e.getReason(), "could not finish");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("reason: could not finish"), std::string::npos);
}

TEST(CorePanic, IsCaughtAsPanic) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(failPostcondition(), utils::Panic);
    testing::internal::GetCapturedStderr();
}

// The last folder named exactly engine decides: /a/engine/b/engine/src/x.cpp becomes
// engine/src/x.cpp, while myengine does not count and leaves its path whole. Null gives an empty
// string, as an empty path does.
TEST(CorePanic, FilePathsAreTrimmedToTheEngineFolder) {
    struct Case {
        const char* path;
        const char* expected;
    } const cases[] = {
        { "/work/repo/engine/src/core/FEngine.cpp", "engine/src/core/FEngine.cpp" },
        { "/a/engine/b/engine/src/x.cpp", "engine/src/x.cpp" },
        { "engine/src/x.cpp", "engine/src/x.cpp" },
        { "/a/myengine/x.cpp", "/a/myengine/x.cpp" },
        { "", "" },
    };
    for (auto const& c : cases) {
        EXPECT_STREQ(utils::details::panicFile(c.path), c.expected) << c.path;
    }
    EXPECT_STREQ(utils::details::panicFile(nullptr), "");
}
