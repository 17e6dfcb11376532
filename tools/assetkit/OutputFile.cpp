/*
 * Writes the bytes to a ".partial" sibling and then renames it onto the path, after trying to
 * create the parent folders; a failed write or rename returns false.
 */
#include "tools/assetkit/OutputFile.h"

#include <filesystem>
#include <fstream>

namespace assetkit {

bool writeOutputFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    const std::filesystem::path target(path);
    std::error_code error;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    const std::filesystem::path partial = target.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            return false;
    }
    // The inner scope has already closed the stream, so the whole file is flushed before it takes
    // the target's name.
    std::filesystem::rename(partial, target, error);
    return !error;
}

} // namespace assetkit
