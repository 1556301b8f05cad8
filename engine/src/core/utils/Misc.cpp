/*
 * Defines the defaulted destructors of CallbackHandler and Platform out of line.
 */
#include <backend/BufferDescriptor.h>
#include <backend/Platform.h>

namespace filament::backend {

CallbackHandler::~CallbackHandler() = default;

Platform::~Platform() noexcept = default;

} // namespace filament::backend
