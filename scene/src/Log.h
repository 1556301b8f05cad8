#pragma once

namespace velkari {

// printf-style; writes the text, one newline, and flushes standard output.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace velkari
