/*
 * Redirects standard output at descriptor level, so text printed by a loaded library is caught as
 * well. The temporary file is unlinked at once and lives only as long as its descriptor.
 */
#include "ObjcHost.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace corvane_test {

CapturedStdout::CapturedStdout() {
  std::fflush(stdout);
  char path[] = "/tmp/corvane_stdout_XXXXXX";
  file_ = mkstemp(path);
  if (file_ < 0) {
    std::abort();
  }
  unlink(path);
  saved_ = dup(STDOUT_FILENO);
  dup2(file_, STDOUT_FILENO);
}

CapturedStdout::~CapturedStdout() {
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  close(file_);
}

std::string CapturedStdout::text() {
  std::fflush(stdout);
  std::string text;
  char buffer[256];
  off_t offset = 0;
  ssize_t n;
  // pread leaves the file offset alone, so later output still lands after what was written.
  while ((n = pread(file_, buffer, sizeof buffer, offset)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return text;
}

}  // namespace corvane_test
