#include "charts/genotype_table.h"

#include "shell/errors.h"
#include "shell/workspace.h"

namespace tarnwell {

// Placeholder; the charts work fills this in.
void extract_genotype_table(Workspace&, dna_type&) {
    throw EInvalidInt("Invalid row specification for input grid");
}

}  // namespace tarnwell
