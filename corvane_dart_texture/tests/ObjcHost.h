#pragma once

// What a host outside the library has: the object runtime's C interface, a way to send
// messages, an autorelease pool, and the process's standard output.

#include <objc/message.h>
#include <objc/runtime.h>

#include <string>

namespace corvane_test {

template <typename Result, typename... Args>
Result send(id receiver, const char* selector, Args... args) {
  SEL sel = sel_registerName(selector);
  IMP imp = objc_msg_lookup(receiver, sel);
  auto method = reinterpret_cast<Result (*)(id, SEL, Args...)>(reinterpret_cast<void (*)()>(imp));
  return method(receiver, sel, args...);
}

inline id sendClass(Class cls, const char* selector) {
  return send<id>(reinterpret_cast<id>(cls), selector);
}

// Drains on destruction what the getters autoreleased meanwhile.
class AutoreleasePool {
 public:
  AutoreleasePool() : pool_(send<id>(sendClass(objc_getClass("NSAutoreleasePool"), "alloc"), "init")) {}
  ~AutoreleasePool() { send<void>(pool_, "drain"); }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  id pool_;
};

// Sends standard output to a file while alive; text() gives what was written so far.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  std::string text();

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace corvane_test
