// A memory settings file of any content, through the start-up check.
#include "fuzz_support.h"
#include "shell/memory_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string path = fuzzing::write_input("settings.txt", data, size);
    read_memory_settings(path);
    check_memory_settings([](const std::string&) {}, path, uint64_t{8} << 30);
    return 0;
}
