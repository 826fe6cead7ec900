// An allele chart file of any content: read, then turned into the frequency table.
#include "charts/allele_table.h"
#include "charts/chart_files.h"
#include "fuzz_support.h"
#include "jobs/workspace.h"
#include "shell/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string path = fuzzing::write_input("alleles.txt", data, size);
    Workspace ws;
    try {
        open_allele_chart(ws, path);
        extract_allele_frequency_table(ws);
    } catch (const UserError&) {
    } catch (const EConvertError&) {
    }
    return 0;
}
