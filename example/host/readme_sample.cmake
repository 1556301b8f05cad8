# The README's code sample is this host: fails when README.md does not hold main.cpp as it is.
file(READ ${README} readme)
file(READ ${HOST} code)
string(FIND "${readme}" "```cpp\n${code}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not hold ${HOST} as its code sample")
endif()
