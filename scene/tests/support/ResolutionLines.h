#pragma once

#include "EntityId.h"
#include "StdoutCapture.h"

#include <functional>
#include <string>
#include <vector>

namespace velkari::testing {

// The lines the instance resolution logs when a map misses the id.
inline std::string instanceMiss(EntityId id) {
    return "Failed to find FilamentInstance for entity " + std::to_string(id);
}
inline std::string assetMiss(EntityId id) {
    return "Failed to find FilamentAsset for entity " + std::to_string(id);
}

// Whole lines written to standard output while `call` runs.
inline std::vector<std::string> captured(const std::function<void()>& call) {
    StdoutCapture capture;
    call();
    return capture.stop();
}

} // namespace velkari::testing
