// A replicate's or a trial's estimate as plain data, so that the process that
// runs it need not be the one that drew it: both run it through run_portable.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charts/genotype_table.h"
#include "shell/partition_records.h"

namespace tarnwell {

class EstimatorContext;
struct JobOptions;

struct PortableUnit {
    enum class Kind : uint8_t { Replicate = 1, Trial = 2 };
    Kind kind = Kind::Replicate;
    // The genotypes to estimate; the genotype index is rebuilt from N, L and the table.
    std::shared_ptr<dna_type> table;
    // Replicate: the estimate it was drawn from; trial: the true partition.
    std::shared_ptr<const partition_type> reference;
    // Trial: the further estimates of the same data, one per bootstrap mode.
    int32_t further_estimates = 0;
    // The table comes without its genotype index (drawn, or sent).
    bool needs_index = false;
    // The answer carries the table as the estimates left it (sent units).
    bool return_table = false;
    // Replicate: the answer carries its estimate too (the families' support).
    bool return_estimate = false;
};

struct PortableAnswer {
    int32_t distance = 0;
    std::vector<partition_type> further;
    // With return_table: the table as the estimates left it (error iterations
    // write the missing code into it), rows 0..N; else empty.
    IntegerMatrix table_after;
    // With return_estimate: the replicate's estimate; else empty.
    partition_type estimate;
};

// Estimates the unit's table and measures the distance to its reference.
PortableAnswer run_portable(EstimatorContext& ctx, const PortableUnit& unit);

// What a unit that ran elsewhere ended with, in a form that crosses processes.
enum class PortableFailure : uint8_t { None = 0, Cancelled, UserError, ConvertError, NoMemory, Other };
struct PortableOutcome {
    PortableFailure failure = PortableFailure::None;
    std::string message;
    std::vector<std::string> lines;  // memo lines the estimate held
    PortableAnswer answer;
};
// The failure of the exception being handled (call inside a catch block).
PortableOutcome outcome_of_current_exception();
// Throws the exception an outcome stands for (nothing when it has none).
void rethrow_outcome(const PortableOutcome& outcome);

std::vector<char> encode_unit(const PortableUnit& unit);
PortableUnit decode_unit(const std::vector<char>& bytes);
std::vector<char> encode_outcome(const PortableOutcome& outcome);
PortableOutcome decode_outcome(const std::vector<char>& bytes);
std::vector<char> encode_settings(const JobOptions& settings, int32_t tree_memory);
void decode_settings(const std::vector<char>& bytes, JobOptions& settings, int32_t& tree_memory);

// Other processes that run units of the job's queue. The queue offers each
// unit that has a portable form; what comes back is taken up in order as if it
// had run here.
class RemoteEstimates {
public:
    virtual ~RemoteEstimates() = default;
    // A queue of a new job starts: units are run with these settings.
    virtual void begin(const JobOptions& settings, int32_t tree_memory) = 0;
    // Sends unit u when a process has room for it; false keeps it here.
    virtual bool offer(int64_t u, const PortableUnit& unit) = 0;
    // Hands each outcome that came back to take; throws when a process is lost.
    virtual void collect(const std::function<void(int64_t, PortableOutcome&&)>& take) = 0;
    // Units that may be out at once, over all processes.
    virtual int64_t capacity() const = 0;
    // The queue is done: outcomes still out are dropped.
    virtual void end() = 0;
};

}  // namespace tarnwell
