#pragma once

#include <cstdint>

namespace velkari {

// The raw identity of a utils::Entity (Entity::smuggle / Entity::import); 0 is no entity.
using EntityId = int32_t;

} // namespace velkari
