#pragma once

#include <stdexcept>
#include <string>

// Thrown inside the loader when a file's content contradicts itself (an index
// out of range, an accessor past its buffer). The loader turns it into an
// invalid-file GltfLoadError.
class GltfFormatError : public std::runtime_error
{
public:
    explicit GltfFormatError(const std::string &what)
        : std::runtime_error(what)
    {
    }
};
