// A frequency file of the pedigree search of any content: read, then turned
// into transmission tables for a small fixed table of genotypes.
#include "charts/genotype_table.h"
#include "fuzz_support.h"
#include "multigen/parent_pairs.h"
#include "shell/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarnwell;
    const std::string path = fuzzing::write_input("frequencies.txt", data, size);
    static const dna_type table = [] {
        dna_type t;
        t.individual_count = 3;
        t.locus_count = 2;
        t.table = {{0, 0, 0, 0, 0}, {0, 1, 2, 1, 1}, {0, 2, 3, 2, 4}, {0, 1, 3, 3, 3}};
        rebuild_genotype_index(t);
        return t;
    }();
    try {
        transmission_tables(read_frequency_file(path), table);
    } catch (const UserError&) {
    } catch (const EConvertError&) {
    }
    return 0;
}
