// The genotype table: the one record through which the estimators see the data.
#pragma once
#include <cstdint>
#include <string>

#include "shell/types.h"

namespace tarnwell {

class ChartModels;

struct dna_type {
    int32_t individual_count = 0;  // N
    int32_t locus_count = 0;       // L
    // (N+1) rows x (2L+1) columns; row i, columns 2k-1 and 2k: the two codes
    // of locus k, the smaller first. Row 0 and column 0 unused.
    IntegerMatrix table;
    // [k] lists the distinct genotypes of locus k, 1..G(k), in order of first
    // occurrence; element 0 of each list and of the array unused.
    PairMatrix genotype_list;
    // [k][g]: ascending one-based member list of genotype g at locus k.
    std::vector<IntegerMatrix> genotype_members;
    // [i][k]: the number g of individual i's genotype at locus k.
    IntegerMatrix genotype_of_individual;

    // Allele `which` (1 or 2) of individual i at locus k.
    int32_t allele(int32_t i, int32_t k, int which) const { return table[i][2 * k - 2 + which]; }
    int32_t& allele(int32_t i, int32_t k, int which) { return table[i][2 * k - 2 + which]; }
};

// A genotype cell's value: digits only once trimmed, within 32 bits.
bool parse_allele(const std::string& text, int32_t& value);

// Recomputes the genotype index from N, L and the table.
void rebuild_genotype_index(dna_type& t);
// rows individuals at loci loci, every allele 0; the index is left to the caller.
void size_table(dna_type& t, int32_t rows, int32_t loci);

// The message of a row range the table cannot be read from, as the user sees it.
const char* bad_row_range_message();

// Reads the Genotype Chart and its range boxes into t; throws UserError.
void extract_genotype_table(ChartModels& charts, dna_type& t);

}  // namespace tarnwell
