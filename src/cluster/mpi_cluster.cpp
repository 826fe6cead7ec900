/*
 * Spreads the units of a job over MPI processes and brings their outcomes back. On rank 0, offer()
 * queues an encoded unit in outbox_, a courier thread sends it, and the outcome travels back
 * through inbox_ to collect(). On the other ranks, serve() carries messages on its own thread,
 * hands units to a pool and posts their outcomes to rank 0. Both sides send beats and give up on a
 * peer that stays silent too long. start() comes first, then connect() on rank 0 or serve()
 * elsewhere; finish() or leave() closes MPI.
 */
#include "cluster/mpi_cluster.h"

#include <mpi.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/wire.h"
#include "shell/errors.h"
#include "shell/worker_pool.h"
#include "sibgroups/estimator_context.h"

namespace tarnwell::cluster {

namespace {

using Clock = std::chrono::steady_clock;

// Both sides read the same tags. Hello, outcome and bye go to rank 0; job, unit, end and stop come
// from it; beats go both ways.
enum Tag : int { kHello = 1, kJob, kUnit, kEnd, kStop, kOutcome, kBeat, kBye };

// Until start() succeeds these describe a plain run: rank 0 of 1, so connect() gives null and
// finish() just hands back its status.
bool g_started = false;
int g_rank = 0;
int g_size = 1;

// A rank that says nothing for this long is taken for lost; every rank says
// something twice a second while it runs.
std::chrono::milliseconds rank_timeout() {
    if (const char* text = std::getenv("TARNWELL_RANK_TIMEOUT")) {
        // atof gives 0 for text that is not a number, so such text falls back to 30 seconds, as
        // zero and negatives do. "2.5" becomes 2500 ms. The value has to stay well above the half
        // second between beats, or a healthy rank would count as lost.
        const double s = std::atof(text);
        if (s > 0) return std::chrono::milliseconds(static_cast<int64_t>(s * 1000));
    }
    return std::chrono::seconds(30);
}
constexpr auto kBeatEvery = std::chrono::milliseconds(500);

// Sends that may still be in flight, their bytes kept until MPI is done with them.
class Sends {
public:
    void send(int dest, int tag, std::vector<char> bytes) {
        // The entry goes into the list before the send starts, because MPI reads the buffer and
        // fills in the request at this address. List nodes stay put while others are added or
        // erased.
        Pending& p = pending_.emplace_back();
        p.bytes = std::move(bytes);
        MPI_Isend(p.bytes.data(), static_cast<int>(p.bytes.size()), MPI_BYTE, dest, tag, MPI_COMM_WORLD,
                  &p.request);
    }
    void progress() {
        for (auto it = pending_.begin(); it != pending_.end();) {
            int done = 0;
            // MPI_Test doesn't wait. Once it reports done, MPI no longer needs the buffer and the
            // entry can be freed.
            MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
            it = done ? pending_.erase(it) : std::next(it);
        }
    }
    bool empty() const { return pending_.empty(); }

private:
    struct Pending {
        MPI_Request request = MPI_REQUEST_NULL;
        std::vector<char> bytes;
    };
    std::list<Pending> pending_;
};

struct Message {
    int from = 0;
    int tag = 0;
    std::vector<char> bytes;
};

// Takes one waiting message, or returns false at once if there is none. The probe gives the size
// before the receive, and the receive names the probed source and tag so that it gets that same
// message. This holds because one thread at a time makes the MPI calls.
bool receive(int source, Message& m) {
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(source, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, &status);
    if (!flag) return false;
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    m.from = status.MPI_SOURCE;
    m.tag = status.MPI_TAG;
    m.bytes.resize(static_cast<size_t>(count));
    MPI_Recv(m.bytes.data(), count, MPI_BYTE, m.from, m.tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return true;
}

// Layout shared by jobs, units, ends and outcomes: job number, unit number, then the body.
// Messages about a whole job carry 0 as the unit, and readers must take the fields in this order.
std::vector<char> numbered(int64_t job, int64_t unit, const std::vector<char>& body) {
    WireWriter w;
    w.put<int64_t>(job);
    w.put<int64_t>(unit);
    w.put(body);
    return w.take();
}

// Rank 0's side. One courier thread makes every MPI call, so that the ranks
// are heard from while the job's thread computes.
class Remote final : public RemoteEstimates {
public:
    // Makes its MPI calls on the calling thread, which is allowed because the courier starts only
    // at the end, once each rank has said hello.
    Remote() : timeout_(rank_timeout()) {
        for (int r = 1; r < g_size; ++r) workers_.push_back(Worker{r});
        // Each rank says how many units it runs at once.
        const auto deadline = Clock::now() + timeout_;
        int heard = 0;
        Message m;
        while (heard < g_size - 1) {
            if (receive(MPI_ANY_SOURCE, m)) {
                if (m.tag != kHello) continue;
                WireReader r(m.bytes);
                Worker& w = workers_[static_cast<size_t>(m.from - 1)];
                // Twice the rank's thread count, at least 2. With 4 threads a rank may hold 8
                // units, 4 running and 4 queued, so a free thread finds work without waiting for a
                // round trip. After this loop slots no longer changes, which lets capacity() read
                // it without the lock.
                w.slots = 2 * std::max(1, r.get<int32_t>());
                w.heard = Clock::now();
                ++heard;
                continue;
            }
            // One deadline covers all the hellos. A rank whose slots are still 0 has not reported,
            // and the first such rank ends the run.
            if (Clock::now() > deadline)
                for (const Worker& w : workers_)
                    if (w.slots == 0) lost(w.rank);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        courier_ = std::thread([this] { carry(); });
    }
    ~Remote() override {
        // The courier must be joined before the members it uses go away. Messages for the ranks,
        // such as the stops, have to be queued and sent before this.
        quit_.store(true);
        if (courier_.joinable()) courier_.join();
    }

    void begin(const JobOptions& settings, int32_t tree_memory) override {
        const std::vector<char> bytes = encode_settings(settings, tree_memory);
        std::lock_guard<std::mutex> lock(mutex_);
        // Numbers start at 1 and grow with each job, so a late outcome can be told from one of the
        // current job. The job message is queued ahead of its units, and MPI keeps the order
        // between two ranks.
        ++job_;
        open_ = true;
        for (const Worker& w : workers_) outbox_.push_back({w.rank, kJob, numbered(job_, 0, bytes)});
    }

    bool offer(int64_t u, const PortableUnit& unit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Worker* best = nullptr;
        // Picks the rank with the fewest units out among those with a free slot; on a tie the
        // lower rank wins. With 3 and 5 out of 8 each, the first gets the unit. False means that
        // no rank has room, or no job is open, and the unit stays with the caller.
        for (Worker& w : workers_)
            if (w.out < w.slots && (!best || w.out < best->out)) best = &w;
        if (!best || !open_) return false;
        ++best->out;
        outbox_.push_back({best->rank, kUnit, numbered(job_, u, encode_unit(unit))});
        return true;
    }

    void collect(const std::function<void(int64_t, PortableOutcome&&)>& take) override {
        std::deque<std::pair<int64_t, std::vector<char>>> ready;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Swapped out under the lock, then decoded and handed over without it, so the courier
            // is not held up and take may call offer(), which locks the same mutex.
            ready.swap(inbox_);
        }
        for (auto& [u, bytes] : ready) take(u, decode_outcome(bytes));
    }

    int64_t capacity() const override {
        int64_t n = 0;
        for (const Worker& w : workers_) n += w.slots;
        return n;
    }

    void end() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Outcomes that arrive from now on are dropped by the courier, but they still lower the
        // rank's count of units out.
        open_ = false;
        inbox_.clear();
        for (const Worker& w : workers_) outbox_.push_back({w.rank, kEnd, numbered(job_, 0, {})});
    }

    // Asks every rank to stop and waits a little for each to say goodbye.
    bool stop_ranks() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set together with queuing the stops, so the courier no longer takes silence for a
            // loss while the ranks are leaving.
            stopping_ = true;
            for (const Worker& w : workers_) outbox_.push_back({w.rank, kStop, {}});
        }
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                bool all = true;
                for (const Worker& w : workers_) all = all && w.bye;
                if (all) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    struct Worker {
        int rank = 0;
        int slots = 0;
        int out = 0;
        bool bye = false;
        Clock::time_point heard = Clock::now();
    };
    struct Outgoing {
        int dest;
        int tag;
        std::vector<char> bytes;
    };

    // Does not return, so the courier may call it with the mutex held. The streams are flushed by
    // hand because _exit skips the usual flushing.
    [[noreturn]] void lost(int rank) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "tarnwell: rank %d of %d stopped answering (it ended or was killed); the run stops\n",
                     rank, g_size);
        std::fflush(stderr);
        // Ends every rank still there, and the launcher with status 1.
        MPI_Abort(MPI_COMM_WORLD, 1);
        _exit(1);
    }

    void carry() {
        Sends sends;
        auto last_beat = Clock::now();
        while (!quit_.load()) {
            bool busy = false;
            std::deque<Outgoing> out;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Takes the whole queue in one swap, so begin(), offer() and end() never wait on
                // MPI.
                out.swap(outbox_);
            }
            for (Outgoing& o : out) sends.send(o.dest, o.tag, std::move(o.bytes));
            busy = !out.empty();
            sends.progress();

            Message m;
            while (receive(MPI_ANY_SOURCE, m)) {
                busy = true;
                if (m.from < 1 || m.from >= g_size) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                Worker& w = workers_[static_cast<size_t>(m.from - 1)];
                w.heard = Clock::now();
                if (m.tag == kBye) {
                    w.bye = true;
                } else if (m.tag == kOutcome) {
                    WireReader r(m.bytes);
                    const auto job = r.get<int64_t>();
                    const auto unit = r.get<int64_t>();
                    // Lowered for outcomes of ended jobs too, since the unit held a slot on that
                    // rank whichever job it belonged to. Without this the slot would stay taken
                    // for the rest of the run.
                    --w.out;
                    if (job == job_ && open_) inbox_.emplace_back(unit, r.get_list<char>());
                }
            }

            const auto now = Clock::now();
            if (now - last_beat >= kBeatEvery) {
                last_beat = now;
                // Read without the lock because bye is written on this thread alone.
                for (const Worker& w : workers_)
                    if (!w.bye) sends.send(w.rank, kBeat, {});
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Worker& w : workers_)
                    if (!w.bye && !stopping_ && now - w.heard > timeout_) lost(w.rank);
            }
            if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Let the last sends (the stops) leave before MPI goes.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (!sends.empty() && Clock::now() < deadline) {
            sends.progress();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const std::chrono::milliseconds timeout_;
    std::vector<Worker> workers_;
    std::mutex mutex_;
    std::deque<Outgoing> outbox_;
    std::deque<std::pair<int64_t, std::vector<char>>> inbox_;
    int64_t job_ = 0;
    bool open_ = false;
    bool stopping_ = false;
    std::atomic<bool> quit_{false};
    std::thread courier_;
};

std::unique_ptr<Remote> g_remote;

// The job a serving rank runs units of.
struct JobState {
    int64_t id = 0;
    JobOptions settings;
    int32_t tree_memory = 0;
    std::atomic<bool> abort{false};
};

}  // namespace

bool start(int& argc, char**& argv) {
    // Only a launcher's child joins a run; a plain start never touches MPI.
    const bool launched = std::getenv("OMPI_COMM_WORLD_SIZE") || std::getenv("PMIX_RANK") ||
                          std::getenv("PMI_RANK") || std::getenv("PMI_SIZE");
    if (!launched) return false;
    // MPI starts threads of its own. With SIGINT and SIGTERM blocked in them,
    // rank 0's batch run gets the cancel signals on the thread that waits for
    // them, and the other ranks on their first thread (see serve).
    sigset_t cancels;
    sigemptyset(&cancels);
    sigaddset(&cancels, SIGINT);
    sigaddset(&cancels, SIGTERM);
    // Threads inherit the signal mask of the one that makes them, so this has to come before
    // MPI_Init_thread.
    pthread_sigmask(SIG_BLOCK, &cancels, nullptr);
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
    // Serialized is enough: the calls move from this thread to the courier and, after the join,
    // back again, and never overlap.
    if (provided < MPI_THREAD_SERIALIZED) {
        std::fprintf(stderr, "tarnwell: this MPI cannot serve calls from a thread other than the first\n");
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    MPI_Comm_rank(MPI_COMM_WORLD, &g_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &g_size);
    g_started = true;
    return true;
}

bool started() { return g_started; }
int rank() { return g_rank; }
int size() { return g_size; }

RemoteEstimates* connect() {
    // Rank 0's beats begin with the Remote made here, so the call has to come before the serving
    // ranks' timeout runs out. Later calls return the same object.
    if (!g_started || g_size < 2 || g_rank != 0) return nullptr;
    if (!g_remote) g_remote = std::make_unique<Remote>();
    return g_remote.get();
}

int finish(int status) {
    if (!g_started) return status;
    // The other ranks wait for this one even when the run never got to a job.
    if (!g_remote && g_rank == 0 && g_size > 1) g_remote = std::make_unique<Remote>();
    bool all_stopped = true;
    if (g_remote) {
        all_stopped = g_remote->stop_ranks();
        // Joins the courier, after which this thread may make MPI calls again.
        g_remote.reset();
    }
    if (!all_stopped) {
        // A rank that is gone would keep MPI_Finalize waiting.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    MPI_Finalize();
    return status;
}

namespace {

// The cancel signals end this process as they would without MPI.
void unblock_cancels() {
    sigset_t cancels;
    sigemptyset(&cancels);
    sigaddset(&cancels, SIGINT);
    sigaddset(&cancels, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &cancels, nullptr);
}

}  // namespace

void leave() {
    if (g_started) MPI_Finalize();
    // A later finish() then returns its status without touching MPI.
    g_started = false;
    unblock_cancels();
}

int serve(int threads) {
    // A cancel (mpirun passes SIGINT and SIGTERM on to every rank) stops the
    // units running here; rank 0 then writes its report and stops this rank,
    // which so never ends before rank 0 has had its say.
    sigset_t cancels;
    sigemptyset(&cancels);
    sigaddset(&cancels, SIGINT);
    sigaddset(&cancels, SIGTERM);
    const timespec no_wait{0, 0};
    bool cancelled = false;
    threads = std::max(1, threads);
    const auto timeout = rank_timeout();
    Sends sends;
    {
        WireWriter w;
        w.put<int32_t>(threads);
        sends.send(0, kHello, w.take());
    }
    // threads workers; this thread only carries messages.
    WorkerPool pool(threads + 1);
    struct Slot {
        std::shared_ptr<JobState> job;
        std::unique_ptr<EstimatorContext> context;
    };
    // One slot per pool index, used without a lock. A slot keeps its estimator from unit to unit,
    // so a context is built once per thread and job rather than for each unit.
    std::vector<Slot> slots(static_cast<size_t>(threads) + 1);
    const std::atomic<bool> never{false};
    std::shared_ptr<JobState> job;
    std::deque<Message> backlog;
    std::mutex done_mutex;
    std::deque<std::vector<char>> done;
    std::atomic<int> running{0};
    bool stopping = false;
    auto heard = Clock::now();
    auto last_beat = heard;

    for (;;) {
        bool busy = false;
        // A poll that takes a pending signal without waiting; it relies on start() having blocked
        // both. The flag stays set, so jobs that arrive later are aborted as well.
        if (sigtimedwait(&cancels, nullptr, &no_wait) > 0) cancelled = true;
        if (cancelled && job) job->abort.store(true);
        Message m;
        while (receive(0, m)) {
            busy = true;
            heard = Clock::now();
            if (m.tag == kBeat) continue;
            // Units still running stop at their next cancel check.
            if (m.tag == kStop && job) job->abort.store(true);
            if (m.tag == kEnd && job) {
                WireReader r(m.bytes);
                if (r.get<int64_t>() == job->id) job->abort.store(true);
            }
            backlog.push_back(std::move(m));
        }
        // Handled strictly in order of arrival. A new job waits here until the running units are
        // done, while aborts were already applied on receipt above, which keeps that wait short.
        while (!backlog.empty() && !stopping) {
            Message& next = backlog.front();
            WireReader r(next.bytes);
            if (next.tag == kJob) {
                if (running.load() > 0) break;  // the contexts are still in use
                auto state = std::make_shared<JobState>();
                state->id = r.get<int64_t>();
                // The unit number, which is 0 in a job message, is read only to get past it.
                r.get<int64_t>();
                decode_settings(r.get_list<char>(), state->settings, state->tree_memory);
                job = std::move(state);
            } else if (next.tag == kUnit) {
                const auto id = r.get<int64_t>();
                const auto unit = r.get<int64_t>();
                std::shared_ptr<JobState> of = job && job->id == id ? job : nullptr;
                // Counted before the submit, so a unit still queued in the pool also holds back
                // the next job and the exit.
                running.fetch_add(1);
                pool.submit([&, of, id, unit, bytes = r.get_list<char>()](int index) {
                    PortableOutcome o;
                    Slot& slot = slots[static_cast<size_t>(index)];
                    try {
                        // A unit of an aborted or replaced job still gets an outcome, a cancelled
                        // one, because rank 0 frees the slot only when it hears back.
                        if (!of || of->abort.load()) throw Cancelled();
                        if (slot.job != of) {
                            // The old context goes first, so two never take memory at once and
                            // none outlives the job it points to. slot.job is set last: if
                            // building the context throws, the next unit tries again.
                            slot.context.reset();
                            slot.context = std::make_unique<EstimatorContext>(of->settings, of->tree_memory);
                            slot.context->cancel_request = &never;
                            slot.context->abort_request = &of->abort;
                            slot.job = of;
                        }
                        slot.context->held_lines = &o.lines;
                        o.answer = run_portable(*slot.context, decode_unit(bytes));
                    } catch (...) {
                        // The assignment below replaces the whole outcome, so the lines written
                        // before the failure are set aside and put back.
                        std::vector<std::string> lines = std::move(o.lines);
                        o = outcome_of_current_exception();
                        o.lines = std::move(lines);
                    }
                    // The lines belong to this unit's local outcome, so the pointer must not
                    // outlast it. The context is null if it was never built.
                    if (slot.context) slot.context->held_lines = nullptr;
                    std::vector<char> message = numbered(id, unit, encode_outcome(o));
                    {
                        std::lock_guard<std::mutex> lock(done_mutex);
                        done.push_back(std::move(message));
                    }
                    // Must stay the last step: at zero, serve() may return and destroy the slots,
                    // queue and mutex that this task refers to.
                    running.fetch_sub(1);
                });
            } else if (next.tag == kStop) {
                stopping = true;
            }
            backlog.pop_front();
        }
        {
            std::deque<std::vector<char>> ready;
            {
                std::lock_guard<std::mutex> lock(done_mutex);
                ready.swap(done);
            }
            busy = busy || !ready.empty();
            for (auto& message : ready) sends.send(0, kOutcome, std::move(message));
        }
        sends.progress();
        const auto now = Clock::now();
        if (now - last_beat >= kBeatEvery) {
            last_beat = now;
            sends.send(0, kBeat, {});
        }
        // Rank 0 gone: nobody is left to answer to.
        if (now - heard > timeout) _exit(1);
        if (stopping && running.load() == 0) break;
        if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sent after the outcomes already posted, so rank 0 receives it behind them. finish() waits
    // for this before it enters MPI_Finalize.
    sends.send(0, kBye, {});
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!sends.empty() && Clock::now() < deadline) {
        sends.progress();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MPI_Finalize();
    return 0;
}

}  // namespace tarnwell::cluster
