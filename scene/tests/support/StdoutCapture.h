#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace velkari::testing {

// Redirects standard output (the file descriptor, so stdio and anything else writing fd 1) into a
// temporary file until stop(). Log lines are compared whole; stop capturing before asserting, or
// gtest's own failure text lands in the capture.
class StdoutCapture {
public:
    StdoutCapture() { start(); }
    ~StdoutCapture() {
        if (mFile) {
            stopText();
        }
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    void start() {
        if (mFile) {
            return;
        }
        std::fflush(stdout);
        mFile = std::tmpfile();
        mSaved = dup(STDOUT_FILENO);
        dup2(fileno(mFile), STDOUT_FILENO);
    }

    // What reached the descriptor so far, without flushing stdio: shows whether a writer flushed.
    std::string peekUnflushed() const {
        if (!mFile) {
            return {};
        }
        return readAll();
    }

    std::string stopText() {
        if (!mFile) {
            return {};
        }
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
        std::string text = readAll();
        std::fclose(mFile);
        mFile = nullptr;
        return text;
    }

    // Whole lines without their newline; a trailing fragment with no newline is a line of its own.
    std::vector<std::string> stop() { return splitLines(stopText()); }

    static std::vector<std::string> splitLines(const std::string& text) {
        std::vector<std::string> lines;
        size_t begin = 0;
        while (begin < text.size()) {
            const size_t end = text.find('\n', begin);
            if (end == std::string::npos) {
                lines.push_back(text.substr(begin));
                break;
            }
            lines.push_back(text.substr(begin, end - begin));
            begin = end + 1;
        }
        return lines;
    }

private:
    std::string readAll() const {
        std::string text;
        const int fd = fileno(mFile);
        char chunk[4096];
        off_t offset = 0;
        for (;;) {
            const ssize_t n = pread(fd, chunk, sizeof(chunk), offset);
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<size_t>(n));
            offset += n;
        }
        return text;
    }

    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

} // namespace velkari::testing
