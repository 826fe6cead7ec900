// KRT-G graph-based construction and the KRT-G / KRT-MG driver.
#pragma once
#include "sibgroups/estimator_context.h"

namespace tarnwell {

void build_krt_g(EstimatorContext& ctx, const dna_type& t, partition_type& partition);
void offer_krt(EstimatorContext& ctx, const arctype& s, const dna_type& t);
bool krt_store_filter(EstimatorContext& ctx, const arctype& s);

// The iteration schedule: first minimum size a, number of iterations n, size step inc.
struct KrtSchedule {
    int32_t a = 3;
    int32_t n = 1;
    int32_t inc = 1;
};
// Reads the algorithm choice and the KRT-MG boxes (EConvertError for a bad text).
KrtSchedule krt_g_schedule(const JobOptions& s, int32_t count);
// The minimum size of the iteration after one run at size a (0 after size 3: the last).
int32_t next_minimum_size(int32_t a, int32_t inc);

// Fills the partition with disjoint groups covering the individuals (scores 0).
void run_krt_g(EstimatorContext& ctx, const dna_type& t, const IntegerArray& individuals,
               bool show, partition_type& partition);

}  // namespace tarnwell
