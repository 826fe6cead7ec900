// What the fuzz targets share: a scratch folder of their own to work in, and
// the input written to a file there, since the readers take file names.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarnwell::fuzzing {

// Made once per process and entered, so relative names stay inside it.
inline const std::string& scratch_dir() {
    // A plain buffer, so that the clean-up at exit never reads a destroyed string.
    static char name[] = "/tmp/tarnwell_fuzz.XXXXXX";
    static const std::string dir = [] {
        if (!mkdtemp(name) || chdir(name) != 0) std::abort();
        std::atexit([] { std::filesystem::remove_all(name); });
        return std::string(name);
    }();
    return dir;
}

inline std::string write_input(const char* file, const uint8_t* data, size_t size) {
    const std::string path = scratch_dir() + "/" + file;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                static_cast<std::streamsize>(size));
    return path;
}

}  // namespace tarnwell::fuzzing
