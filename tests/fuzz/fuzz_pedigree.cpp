// The pedigree command on a chart, frequencies and ages of any content, with
// the options its first byte picks: the whole run, as from the command line.
// Parts are separated by lines "%%". The literal search is tried on small
// charts only, since its lists and levels grow as N^3.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "multigen/pedigree_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> parts(1);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\n%%\n", at);
        if (end == std::string::npos) {
            parts.back() += text.substr(at);
            break;
        }
        parts.back() += text.substr(at, end - at + 1);
        parts.emplace_back();
        at = end + 4;
    }
    parts.resize(3);
    auto write = [](const char* name, const std::string& s) {
        return fuzzing::write_input(name, reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    const std::string chart = write("chart.txt", parts[0]);
    const std::string frequencies = write("frequencies.txt", parts[1]);
    const std::string ages = write("ages.txt", parts[2]);
    const bool small = std::count(parts[0].begin(), parts[0].end(), '\n') <= 12;
    std::vector<std::string> args = {"--pedigree", chart, "--seed", "1", "--threads", "1"};
    if ((flags & 1) && small) {
        args.insert(args.end(), {"--literal", "--frequencies", frequencies});
    } else {
        args.insert(args.end(), {"--chains", "2", "--patience", "1"});
        if (!(flags & 16)) args.insert(args.end(), {"--frequencies", frequencies});
        if (flags & 2) args.push_back("--labels");
        if (flags & 4) args.push_back("--header");
        if (flags & 32) args.insert(args.end(), {"--ages", ages});
        if (flags & 64) args.insert(args.end(), {"--missing-code", "0"});
        if (flags & 128) args.insert(args.end(), {"--error-rate", "0"});
    }
    if (flags & 8) args.push_back("--normalise");
    std::ostringstream out, err;
    run_pedigree_command(args, out, err);
    return 0;
}
