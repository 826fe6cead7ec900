#include "jobs/estimate_queue.h"

#include <algorithm>

#include "jobs/workspace.h"
#include "shell/errors.h"
#include "shell/memory_settings.h"
#include "shell/parallel.h"

namespace tarnwell {

EstimateQueue::EstimateQueue(Workspace& ws, const JobOptions& settings)
    : ws_(ws),
      settings_(settings),
      remote_(ws.remote),
      // A pool that got fewer threads than asked for may have only one.
      serial_(!ws.remote && (!runs_in_parallel(settings.threads) || !runs_in_parallel(ws.pool().threads()))) {
    if (serial_)
        own_context_ = std::make_unique<EstimatorContext>(settings_, &ws_);
    else {
        contexts_.resize(static_cast<size_t>(ws_.pool().threads()));
        job_memory_ = std::make_unique<JobMemory>(job_total_bytes(ws_.limits), estimate_memory_bytes(ws_.limits));
    }
    if (remote_) remote_->begin(settings_, ws_.limits.tree_memory);
}

EstimateQueue::~EstimateQueue() {
    if (serial_) return;
    abort_.store(true);
    if (remote_) {
        // What is still out elsewhere is dropped; nothing waits for it.
        remote_->end();
        for (auto& unit : units_)
            if (unit->remote && !unit->ran.load()) {
                unit->ran.store(true);
                ran_count_.fetch_add(1);
            }
    }
    const int64_t submitted = submitted_;
    ws_.pool().help_until([this, submitted] { return ran_count_.load() == submitted; });
}

void EstimateQueue::collect_remote() {
    if (!remote_) return;
    remote_->collect([this](int64_t u, PortableOutcome&& outcome) {
        Unit& unit = this->unit(u);
        unit.lines = std::move(outcome.lines);
        try {
            rethrow_outcome(outcome);
            if (unit.apply) unit.apply(std::move(outcome.answer));
        } catch (const Cancelled&) {
            unit.cancelled = true;
        } catch (...) {
            unit.error = std::current_exception();
        }
        unit.apply = nullptr;
        unit.ran.store(true, std::memory_order_release);
        ran_count_.fetch_add(1);
    });
}

void EstimateQueue::help_until(const std::function<bool()>& done) {
    if (!remote_) {
        ws_.pool().help_until(done);
        return;
    }
    ws_.pool().help_until([this, &done] {
        collect_remote();
        return done();
    });
}

int64_t EstimateQueue::not_run() const {
    return submitted_ - ran_count_.load();
}

void EstimateQueue::drop_taken() {
    while (first_ < taken_) {
        units_.pop_front();
        ++first_;
    }
}

void EstimateQueue::run_on_worker(Unit& unit, int worker) {
    auto& ctx = contexts_[static_cast<size_t>(worker)];
    try {
        if (abort_.load()) throw Cancelled();
        if (!ctx) {
            ctx = std::make_unique<EstimatorContext>(settings_, ws_.limits.tree_memory);
            ctx->term_cache = term_cache_;
            ctx->cancel_request = &ws_.cancel_request();
            ctx->abort_request = &abort_;
            ctx->memory.job = job_memory_.get();
            ctx->memory.poll = [c = ctx.get()] { c->cancel_check(); };
        }
        ctx->memory.ticket = unit.number;
        ctx->held_lines = &unit.lines;
        unit.work(*ctx);
    } catch (const Cancelled&) {
        unit.cancelled = true;
    } catch (...) {
        unit.error = std::current_exception();
    }
    if (ctx) {
        ctx->held_lines = nullptr;
        // Large tables go, so that their room goes to whichever unit is
        // oldest; small ones stay for the next unit on this thread, as making
        // them again costs more than they hold.
        constexpr uint64_t kKeptTables = uint64_t{16} << 20;
        if (ctx->memory.held() > kKeptTables)
            ctx->release_tables();
        else
            ctx->memory.release_all();
    }
    job_memory_->end(unit.number);
    unit.work = nullptr;  // frees the unit's tables now
    unit.ran.store(true, std::memory_order_release);
    ran_count_.fetch_add(1);
}

void EstimateQueue::stop_cancelled(uint32_t seed) {
    ws_.random.random_seed = seed;
    abort_.store(true);
    ws_.cancel_check();  // writes ">Task Cancelled" and throws
    throw Cancelled();   // the request was taken back meanwhile: stop all the same
}

void EstimateQueue::check_after_take_up(bool at_end) {
    if (!check_pending_) return;
    // The serial run makes this check once the next unit's draws are made:
    // a unit that ran and was taken up before the next was drawn waits for it,
    // or a cancel would leave the generator before those draws.
    if (!serial_ && !at_end && taken_ == submitted_) return;
    check_pending_ = false;
    if (serial_) {
        ws_.cancel_check();
        return;
    }
    if (ws_.process_events) ws_.process_events();
    if (ws_.cancel_pending()) {
        const bool next_drawn = taken_ < submitted_;
        stop_cancelled(next_drawn ? unit(taken_).seed : ws_.random.random_seed);
    }
}

void EstimateQueue::take_up_ready() {
    collect_remote();
    while (taken_ < submitted_) {
        Unit& u = unit(taken_);
        if (!u.ran.load(std::memory_order_acquire)) return;
        // The check owed after the previous unit: this unit's draws are made.
        check_after_take_up();
        for (const std::string& line : u.lines) ws_.append_line(line);
        u.lines.clear();
        if (u.error) {
            ws_.random.random_seed = u.seed;
            abort_.store(true);
            std::rethrow_exception(u.error);
        }
        if (u.cancelled) stop_cancelled(u.seed);
        ++taken_;
        const Done done = std::move(u.done);
        drop_taken();
        if (done) done();
        check_pending_ = true;
    }
}

int64_t EstimateQueue::submit(std::shared_ptr<const PortableUnit> unit, Apply apply, Done done,
                              bool urgent) {
    Work here = [unit, apply](EstimatorContext& ctx) {
        PortableAnswer answer = run_portable(ctx, *unit);
        apply(std::move(answer));
    };
    // An urgent unit is waited for at once: it goes first here rather than
    // behind what another process already holds.
    if (serial_ || !remote_ || urgent) return submit(std::move(here), std::move(done), urgent);
    if (!remote_->offer(submitted_, *unit))
        return submit(std::move(here), std::move(done), urgent);
    auto u = std::make_unique<Unit>();
    u->seed = ws_.random.random_seed;
    u->done = std::move(done);
    u->apply = std::move(apply);
    u->remote = true;
    return queue_unit(std::move(u), urgent);
}

int64_t EstimateQueue::submit(Work work, Done done, bool urgent) {
    auto unit = std::make_unique<Unit>();
    unit->seed = ws_.random.random_seed;
    unit->work = std::move(work);
    unit->done = std::move(done);
    if (!serial_) return queue_unit(std::move(unit), urgent);
    units_.push_back(std::move(unit));
    const int64_t number = submitted_++;
    check_after_take_up();
    Unit& u = *units_.back();
    u.work(*own_context_);
    u.work = nullptr;
    ++taken_;
    ran_count_.fetch_add(1);
    const Done taken = std::move(u.done);
    drop_taken();
    if (taken) taken();
    check_pending_ = true;
    return number;
}

int64_t EstimateQueue::queue_unit(std::unique_ptr<Unit> unit, bool urgent) {
    unit->number = submitted_;
    units_.push_back(std::move(unit));
    const int64_t number = submitted_++;
    // Every estimate empties the Output Grid first; workers have no workspace,
    // so the job's thread does it for them before the first one.
    if (number == 0) ws_.output_grid.clear_all();
    Unit* u = units_.back().get();
    // Counted from now, so that the room kept for the oldest is kept for it
    // even before a thread takes it up.
    if (!u->remote) job_memory_->begin(number);
    if (!u->remote) ws_.pool().submit([this, u](int worker) { run_on_worker(*u, worker); }, urgent);
    take_up_ready();
    check_after_take_up();
    return number;
}

void EstimateQueue::wait_run(int64_t u) {
    if (serial_ || u < taken_) return;
    Unit& waited = unit(u);
    help_until([&waited] { return waited.ran.load(std::memory_order_acquire); });
    if (waited.error || waited.cancelled) {
        // It must be taken up to report its failure, after every unit before it.
        help_until([this, u] {
            for (int64_t k = taken_; k <= u; ++k)
                if (!unit(k).ran.load(std::memory_order_acquire)) return false;
            return true;
        });
    }
    take_up_ready();
}

void EstimateQueue::throttle() {
    if (serial_) return;
    const int64_t limit =
        kQueuedPerThread * static_cast<int64_t>(ws_.pool().threads()) + (remote_ ? remote_->capacity() : 0);
    if (not_run() < limit) {
        take_up_ready();
        return;
    }
    help_until([this, limit] { return not_run() < limit; });
    take_up_ready();
}

void EstimateQueue::drain() {
    if (!serial_) {
        const int64_t submitted = submitted_;
        help_until([this, submitted] { return ran_count_.load() == submitted; });
        take_up_ready();
    }
    check_after_take_up(true);
}

}  // namespace tarnwell
