#pragma once

namespace velkari {

// printf-style; writes the text, one newline, and flushes standard output.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf's %s must never see a null pointer: a null text prints as "(null)".
inline const char* printable(const char* text) noexcept { return text ? text : "(null)"; }

} // namespace velkari
