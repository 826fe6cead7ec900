/*
 * Runs one replicate or trial estimate and turns its input, its result and the job's settings into
 * bytes and back. A unit passes from encode_unit through decode_unit to run_portable; the answer,
 * or the failure caught by outcome_of_current_exception, returns through encode_outcome and
 * decode_outcome, and rethrow_outcome raises it again. The byte streams carry no field names, so
 * each decoder must read exactly the fields its encoder wrote, in the same order and with the same
 * types. Decoders throw on leftover bytes, which exposes a mismatch in length.
 */
#include "resample/portable_unit.h"

#include <new>

#include "shell/wire.h"
#include "partition/partition_distance.h"
#include "charts/allele_table.h"
#include "shell/errors.h"
#include "shell/job_options.h"
#include "sibgroups/estimator_context.h"
#include "sibgroups/pipeline.h"

namespace tarnwell {

PortableAnswer run_portable(EstimatorContext& ctx, const PortableUnit& unit) {
    // The unit is const but its table is not: the estimates below work on the shared table in
    // place, and whoever else holds it sees the changes.
    dna_type& table = *unit.table;
    if (unit.needs_index) rebuild_genotype_index(table);
    const IntegerArray everyone = all_individuals(table.individual_count);
    PortableAnswer answer;
    partition_type estimate(1);
    estimate_partition(ctx, table, everyone, false, estimate);
    // A replicate needs one estimate only. Its partition is moved into the answer after the
    // distance has been measured, since the move empties the local one.
    if (unit.kind == PortableUnit::Kind::Replicate) {
        answer.distance = partition_distance(estimate, *unit.reference);
        if (unit.return_estimate) answer.estimate = std::move(estimate);
        return answer;
    }
    answer.distance = partition_distance(*unit.reference, estimate);
    // Each mode estimates the data again as the last estimate left it.
    for (int32_t k = 0; k < unit.further_estimates; ++k) {
        // The new element is filled through a reference that the next emplace_back may invalidate,
        // so each estimate has to finish before another entry is added.
        partition_type& e = answer.further.emplace_back(1);
        estimate_partition(ctx, table, everyone, false, e);
    }
    if (unit.return_table) answer.table_after = table.table;
    return answer;
}

// The bare throw raises the active exception again so that the handlers can sort it by type; with
// no active exception it would end the program. Handlers are tried from top to bottom, so the
// specific types must stay above std::exception, which is a base of std::bad_alloc and would
// otherwise report it as Other.
PortableOutcome outcome_of_current_exception() {
    PortableOutcome o;
    try {
        throw;
    } catch (const Cancelled&) {
        o.failure = PortableFailure::Cancelled;
    } catch (const UserError& e) {
        o.failure = PortableFailure::UserError;
        o.message = e.what();
    } catch (const EConvertError& e) {
        o.failure = PortableFailure::ConvertError;
        o.message = e.what();
    } catch (const std::bad_alloc&) {
        // No message is kept here, because rethrow_outcome builds a plain std::bad_alloc that
        // takes none.
        o.failure = PortableFailure::NoMemory;
    } catch (const std::exception& e) {
        o.failure = PortableFailure::Other;
        o.message = e.what();
    } catch (...) {
        o.failure = PortableFailure::Other;
        o.message = "unknown error";
    }
    return o;
}

// Only the category and the message survive the trip: an exception recorded as Other comes back as
// std::runtime_error, whatever its first type was. A new PortableFailure value needs a case here
// and a handler above.
void rethrow_outcome(const PortableOutcome& o) {
    switch (o.failure) {
        case PortableFailure::None: return;
        case PortableFailure::Cancelled: throw Cancelled();
        case PortableFailure::UserError: throw UserError(o.message);
        case PortableFailure::ConvertError: throw EConvertError(o.message);
        case PortableFailure::NoMemory: throw std::bad_alloc();
        case PortableFailure::Other: throw std::runtime_error(o.message);
    }
}

namespace {

// Writes the group count, then score and members for each group. Element 0 is not sent;
// get_partition creates it anew.
void put_partition(WireWriter& w, const partition_type& p) {
    w.put<int32_t>(high(p));
    for (int32_t g = 1; g <= high(p); ++g) {
        w.put<long double>(p[g].score);
        w.put(p[g].members);
    }
}

partition_type get_partition(WireReader& r) {
    const auto groups = r.get<int32_t>();
    if (groups < 0) throw std::runtime_error("a cluster message holds a bad partition");
    // Starting with the unused element 0 makes the first emplace_back land at index 1, so group g
    // is again p[g].
    partition_type p(1);
    for (int32_t g = 1; g <= groups; ++g) {
        partitionunit& u = p.emplace_back();
        u.score = r.get<long double>();
        u.members = r.get_list<int32_t>();
    }
    return p;
}

}  // namespace

// needs_index and return_table are not sent, because decode_unit sets them itself. The genotype
// index stays behind too and is rebuilt by run_portable.
std::vector<char> encode_unit(const PortableUnit& unit) {
    WireWriter w;
    w.put<uint8_t>(static_cast<uint8_t>(unit.kind));
    w.put<int32_t>(unit.further_estimates);
    w.put<uint8_t>(unit.return_estimate);
    const dna_type& t = *unit.table;
    w.put<int32_t>(t.individual_count);
    w.put<int32_t>(t.locus_count);
    for (int32_t i = 1; i <= t.individual_count; ++i) w.put(t.table[static_cast<size_t>(i)]);
    put_partition(w, *unit.reference);
    return w.take();
}

PortableUnit decode_unit(const std::vector<char>& bytes) {
    WireReader r(bytes);
    PortableUnit unit;
    unit.kind = static_cast<PortableUnit::Kind>(r.get<uint8_t>());
    unit.further_estimates = r.get<int32_t>();
    unit.return_estimate = r.get<uint8_t>() != 0;
    auto t = std::make_shared<dna_type>();
    t->individual_count = r.get<int32_t>();
    t->locus_count = r.get<int32_t>();
    if (t->individual_count < 0 || t->locus_count < 0) throw std::runtime_error("a cluster message holds a bad table");
    // Row 0 is not sent, so it is made here, and its width then serves as the measure for the
    // received rows. With 3 loci each row must have 7 elements: the unused one and two per locus.
    t->table.assign(1, IntegerArray(2 * static_cast<size_t>(t->locus_count) + 1, 0));
    for (int32_t i = 1; i <= t->individual_count; ++i) {
        t->table.push_back(r.get_list<int32_t>());
        if (t->table.back().size() != t->table[0].size())
            throw std::runtime_error("a cluster message holds a bad table");
    }
    unit.table = std::move(t);
    unit.needs_index = true;
    // The estimates change the receiver's copy of the table, not the sender's, so a trial with
    // further estimates has to send its table back.
    unit.return_table = unit.kind == PortableUnit::Kind::Trial && unit.further_estimates > 0;
    unit.reference = std::make_shared<const partition_type>(get_partition(r));
    if (!r.at_end()) throw std::runtime_error("a cluster message is too long");
    return unit;
}

// Failure and answer are both written whatever the outcome, so a failed unit simply carries the
// answer's current, usually default, values and the layout stays the same.
std::vector<char> encode_outcome(const PortableOutcome& o) {
    WireWriter w;
    w.put<uint8_t>(static_cast<uint8_t>(o.failure));
    w.put(o.message);
    w.put<uint64_t>(o.lines.size());
    for (const std::string& line : o.lines) w.put(line);
    w.put<int32_t>(o.answer.distance);
    w.put<uint64_t>(o.answer.further.size());
    for (const partition_type& p : o.answer.further) put_partition(w, p);
    w.put<uint64_t>(o.answer.table_after.size());
    for (const IntegerArray& row : o.answer.table_after) w.put(row);
    // An empty partition is sent as a zero flag alone. This keeps it empty on arrival, whereas
    // get_partition would return one holding element 0.
    w.put<uint8_t>(!o.answer.estimate.empty());
    if (!o.answer.estimate.empty()) put_partition(w, o.answer.estimate);
    return w.take();
}

PortableOutcome decode_outcome(const std::vector<char>& bytes) {
    WireReader r(bytes);
    PortableOutcome o;
    const auto failure = r.get<uint8_t>();
    // The range check relies on Other being the last enumerator; a failure kind added after it
    // would be rejected here.
    if (failure > static_cast<uint8_t>(PortableFailure::Other)) throw std::runtime_error("a cluster message holds a bad outcome");
    o.failure = static_cast<PortableFailure>(failure);
    o.message = r.get_string();
    const auto lines = r.get<uint64_t>();
    for (uint64_t k = 0; k < lines; ++k) o.lines.push_back(r.get_string());
    o.answer.distance = r.get<int32_t>();
    const auto further = r.get<uint64_t>();
    for (uint64_t k = 0; k < further; ++k) o.answer.further.push_back(get_partition(r));
    const auto rows = r.get<uint64_t>();
    for (uint64_t k = 0; k < rows; ++k) o.answer.table_after.push_back(r.get_list<int32_t>());
    if (r.get<uint8_t>()) o.answer.estimate = get_partition(r);
    if (!r.at_end()) throw std::runtime_error("a cluster message is too long");
    return o;
}

namespace {

// Encoder and decoder both walk this one list, so its order is the wire order and the two cannot
// drift apart. An option added here crosses in both directions at once.
template <class F>
void each_int_option(JobOptions& o, F f) {
    for (IntOption* x : {&o.bootstrap_replications, &o.maximum_partition_list_size,
                         &o.max_sib_size_for_full_search, &o.number_of_error_iterations,
                         &o.maximum_errors_per_locus, &o.minimum_krt_size, &o.number_of_krt_iterations,
                         &o.min_krt_size_increment, &o.maximum_triplet_iterations, &o.repeated_trials,
                         &o.sample_size, &o.number_of_loci, &o.alleles_per_locus, &o.missing_value_code})
        f(*x);
}

// Does for the bool options what each_int_option does for the numbers; each flag takes one byte.
template <class F>
void each_flag(JobOptions& o, F f) {
    for (bool* x : {&o.use_suggested_settings, &o.unlimited_triplet_iterations,
                    &o.outputs.genotype_error_screen, &o.outputs.alternative_sg_assignments,
                    &o.outputs.nonexcluded_hsgs, &o.outputs.nonexcluded_parents,
                    &o.outputs.bootstrap_plot_xy_data, &o.outputs.krt_list,
                    &o.outputs.labels_for_partition_summary, &o.single_trial, &o.use_missing_value,
                    &o.refine_by_likelihood, &o.use_allele_chart_frequencies,
                    &o.outputs.family_support})
        f(*x);
}

// Fixes the order of the mode flags, one per mode, for both encode_settings and decode_settings.
constexpr bootstrap_mode kAllModes[] = {bootstrap_mode::condition_on_alleles,
                                        bootstrap_mode::condition_on_genotypes,
                                        bootstrap_mode::unconditional_bootstrap};

}  // namespace

// Every field of the record crosses; a record that grows must grow here too.
static_assert(sizeof(JobOptions) == 1184,
              "a new job option must cross to other processes: add it to encode_settings and decode_settings");

std::vector<char> encode_settings(const JobOptions& options, int32_t tree_memory) {
    // The list walkers take a mutable JobOptions because decoding writes through them, so encoding
    // works on a copy.
    JobOptions o = options;
    WireWriter w;
    w.put<int32_t>(tree_memory);
    w.put<int32_t>(static_cast<int32_t>(o.task));
    w.put<int32_t>(static_cast<int32_t>(o.algorithm));
    w.put<int32_t>(o.threads);
    w.put<int32_t>(o.limits.tree_memory);
    w.put<int32_t>(o.limits.max_krt);
    w.put<int32_t>(o.limits.max_partition);
    w.put<int32_t>(o.limits.job_memory);
    // The presence flag is followed by a value even when there is no seed. A seed of 0 thus stays
    // distinct from none, and the reader takes the same number of fields either way.
    w.put<uint8_t>(o.seed.has_value());
    w.put<int32_t>(o.seed.value_or(0));
    for (bootstrap_mode m : kAllModes) w.put<uint8_t>(o.bootstrap_modes.contains(m));
    w.put<int32_t>(o.reduced_search_deletion);
    w.put<int32_t>(static_cast<int32_t>(o.simulation_type));
    // Integer options cross as their text, and the decoder builds each IntOption from that text
    // again.
    each_int_option(o, [&w](IntOption& x) { w.put(x.text()); });
    each_flag(o, [&w](bool& x) { w.put<uint8_t>(x); });
    w.put<long double>(o.genotype_error_rate);
    w.put<long double>(o.refine_threshold);
    // Codes and frequencies follow only when a table is set, each with its own count, so the flag
    // decides whether the reader goes on.
    w.put<uint8_t>(o.refine_frequencies != nullptr);
    if (o.refine_frequencies) {
        const AlleleFrequencyTable& f = *o.refine_frequencies;
        w.put<uint64_t>(f.codes.size());
        for (const IntegerArray& c : f.codes) w.put(c);
        w.put<uint64_t>(f.frequencies.size());
        for (const frequency_type& q : f.frequencies) w.put(q);
    }
    return w.take();
}

// Fields are assigned as they are read, so if a read or the final length check throws, o and
// tree_memory are already partly overwritten and should not be used.
void decode_settings(const std::vector<char>& bytes, JobOptions& o, int32_t& tree_memory) {
    WireReader r(bytes);
    tree_memory = r.get<int32_t>();
    o.task = static_cast<Task>(r.get<int32_t>());
    o.algorithm = static_cast<Algorithm>(r.get<int32_t>());
    o.threads = r.get<int32_t>();
    o.limits.tree_memory = r.get<int32_t>();
    o.limits.max_krt = r.get<int32_t>();
    o.limits.max_partition = r.get<int32_t>();
    o.limits.job_memory = r.get<int32_t>();
    const bool seeded = r.get<uint8_t>() != 0;
    const auto seed = r.get<int32_t>();
    o.seed = seeded ? std::optional<int32_t>(seed) : std::nullopt;
    // Cleared first because only the set modes are inserted; modes already in the caller's options
    // would otherwise remain.
    o.bootstrap_modes = BootstrapModes{};
    for (bootstrap_mode m : kAllModes)
        if (r.get<uint8_t>()) o.bootstrap_modes.insert(m);
    o.reduced_search_deletion = r.get<int32_t>();
    o.simulation_type = static_cast<SimulationType>(r.get<int32_t>());
    each_int_option(o, [&r](IntOption& x) { x = IntOption(r.get_string()); });
    each_flag(o, [&r](bool& x) { x = r.get<uint8_t>() != 0; });
    o.genotype_error_rate = r.get<long double>();
    o.refine_threshold = r.get<long double>();
    // Reset for the same reason: without a table in the message, an earlier one must not stay in
    // force.
    o.refine_frequencies = nullptr;
    if (r.get<uint8_t>()) {
        auto f = std::make_shared<AlleleFrequencyTable>();
        const auto loci = r.get<uint64_t>();
        for (uint64_t k = 0; k < loci; ++k) f->codes.push_back(r.get_list<int32_t>());
        const auto lists = r.get<uint64_t>();
        for (uint64_t k = 0; k < lists; ++k) f->frequencies.push_back(r.get_list<double>());
        o.refine_frequencies = std::move(f);
    }
    if (!r.at_end()) throw std::runtime_error("a cluster message is too long");
}

}  // namespace tarnwell
