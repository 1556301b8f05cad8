/*
 * Runs Log while standard output is captured, then compares the result with literal text, which
 * pins the newline, the flush and the printf formatting.
 */
#include "Log.h"

#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velkari::Log;
using velkari::testing::StdoutCapture;

TEST(Log, WritesTheTextAndExactlyOneNewline) {
    StdoutCapture capture;
    Log("Created ubershader provider.");
    EXPECT_EQ(capture.stopText(), "Created ubershader provider.\n");
}

TEST(Log, FlushesBeforeReturning) {
    StdoutCapture capture;
    Log("Loading GLB from buffer of length %d", 648);
    // Standard output into a file is fully buffered: only a flush puts the line there now.
    const std::string early = capture.peekUnflushed();
    // The capture ends before the check, so a failure that gtest prints to standard output is not
    // swallowed.
    capture.stopText();
    EXPECT_EQ(early, "Loading GLB from buffer of length 648\n");
}

TEST(Log, FormatsLikePrintfAndKeepsATrailingBlank) {
    StdoutCapture capture;
    Log("Failed to find FilamentAsset for entity %d", -1);
    Log("Hiding child entity under name %s ", "Cube");
    Log("%s|%5.2f|%x", "a", 1.5, 255u);
    const auto lines = capture.stop();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Failed to find FilamentAsset for entity -1");
    EXPECT_EQ(lines[1], "Hiding child entity under name Cube ");
    // %5.2f pads 1.50 to five characters with one blank, and %x prints 255 as ff.
    EXPECT_EQ(lines[2], "a| 1.50|ff");
}

} // namespace
