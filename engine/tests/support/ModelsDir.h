// Where the public sample models are. The environment's VELKARI_MODELS_DIR wins over the folder the
// build found, so the same test binaries also run as if the models were absent.
#pragma once

#include <cstdlib>
#include <string>

namespace velkari::test {

inline std::string modelsDirectory() {
    if (const char* dir = std::getenv("VELKARI_MODELS_DIR")) {
        return dir;
    }
#ifdef VELKARI_MODELS_DIR
    return VELKARI_MODELS_DIR;
#else
    return {};
#endif
}

} // namespace velkari::test
