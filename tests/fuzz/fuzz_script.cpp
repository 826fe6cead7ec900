// A script of any content, run against a small chart in the scratch folder.
// Names stay inside the folder (no separators, no parent steps), and numbers
// have one digit, so no job grows beyond a moment's work.
#include <cctype>
#include <fstream>

#include "fuzz_support.h"
#include "jobs/workspace.h"
#include "script/script_runner.h"

namespace {

bool acceptable(const uint8_t* data, size_t size) {
    if (size > 4096) return false;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '/' || c == '\\') return false;
        if (std::isdigit(static_cast<unsigned char>(c)) && i + 1 < size &&
            std::isdigit(static_cast<unsigned char>(data[i + 1])))
            return false;
        if (c == '.' && i + 1 < size && data[i + 1] == '.') return false;
    }
    return true;
}

void write_chart() {
    std::ofstream("c.txt") << "a,1,2,3,4,5,6\r\nb,1,3,3,5,5,7\r\nc,2,3,4,4,6,7\r\nd,1,1,3,3,5,5\r\n"
                              "e,7,8,2,9,1,1\r\nf,7,7,9,9,1,2\r\ng,8,8,2,2,2,2\r\nh,999,999,3,4,5,5\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    if (!acceptable(data, size)) return 0;
    fuzzing::scratch_dir();
    write_chart();
    const std::string path = fuzzing::write_input("s.txt", data, size);
    Workspace ws;
    ws.threads = 1;
    run_script(ws, path);
    return 0;
}
