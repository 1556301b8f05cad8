#include "gltf/data/AccessorReader.h"

namespace filament::gltfio::data {

bool AccessorReader::readFloats(uint32_t, std::vector<float>&, std::string& error) const {
    error = "not implemented yet";
    return false;
}
bool AccessorReader::readIndices(uint32_t, std::vector<uint32_t>&, std::string& error) const {
    error = "not implemented yet";
    return false;
}
bool AccessorReader::readUints(uint32_t, std::vector<uint32_t>&, std::string& error) const {
    error = "not implemented yet";
    return false;
}
bool AccessorReader::readRaw(uint32_t, std::vector<uint8_t>&, std::string& error) const {
    error = "not implemented yet";
    return false;
}

} // namespace filament::gltfio::data
