#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetkit {

// Writes a generated file: into a neighbour first, then renamed over the
// target, so a reader (or a build interrupted half way) never sees half a
// file. Creates the folder. Returns false when it cannot.
bool writeOutputFile(const std::string &path, const std::vector<std::uint8_t> &bytes);

} // namespace assetkit
