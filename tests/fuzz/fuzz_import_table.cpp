// A file of any content given to import_table: read, then, when it was
// accepted, extracted as a job reads the chart it made.
#include "charts/chart_import.h"
#include "charts/genotype_table.h"
#include "fuzz_support.h"
#include "jobs/workspace.h"
#include "shell/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string path = fuzzing::write_input("import.txt", data, size);
    Workspace ws;
    try {
        import_table(ws, path);
        dna_type t;
        extract_genotype_table(ws, t);
    } catch (const UserError&) {
    } catch (const EConvertError&) {
    }
    return 0;
}
