// New genotype tables drawn from an existing one, locus by locus, in the
// three bootstrap modes, each with a plain and a missing-value form.
#pragma once
#include <optional>

#include "charts/genotype_table.h"
#include "partition/random.h"
#include "shell/job_options.h"

namespace tarnwell {

// Fills the allele rows of dest (already sized like source) from source. With a
// missing code the missing-value form runs. A locus with nothing observed to
// draw from is left at the missing code in dest, and draws nothing.
void resample_table(Random& random, bootstrap_mode mode, const dna_type& source, dna_type& dest,
                    std::optional<int32_t> missing_code);

}  // namespace tarnwell
