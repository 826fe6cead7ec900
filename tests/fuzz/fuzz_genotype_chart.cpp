// A genotype chart file of any content: read, then extracted as a job reads it.
#include "charts/chart_files.h"
#include "charts/genotype_table.h"
#include "fuzz_support.h"
#include "jobs/workspace.h"
#include "shell/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string path = fuzzing::write_input("chart.txt", data, size);
    Workspace ws;
    try {
        open_genotype_chart(ws, path);
        dna_type t;
        extract_genotype_table(ws, t);
    } catch (const UserError&) {
    } catch (const EConvertError&) {
    }
    return 0;
}
