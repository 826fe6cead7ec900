// The progress panel: five rows, six bars. Plain atomics, so a hot loop can
// set a position for the price of a store; the window samples them on a timer.
#pragma once
#include <array>
#include <atomic>

namespace tarnwell {

enum class Bar { KrtListConstruction, KrtListTrim, PartitionLeft, PartitionRight,
                 BootstrapReplications, SimulationTrials };
enum class ProgressRow { KrtListConstruction, KrtListTrim, Partition, BootstrapReplications,
                         SimulationTrials };

class ProgressModel {
public:
    static constexpr int kBars = 6;
    static constexpr int kRows = 5;

    ProgressModel();
    // Like a progress bar: a position is kept within min..max.
    void set_bar(Bar b, int min, int max, int step, int position);
    void set_position(Bar b, int position) {
        auto& s = bars_[idx(b)];
        int lo = s.min.load(std::memory_order_relaxed), hi = s.max.load(std::memory_order_relaxed);
        if (position > hi) position = hi;
        if (position < lo) position = lo;
        s.position.store(position, std::memory_order_relaxed);
    }
    // One step; like a progress bar, past the maximum it starts over at the minimum.
    void step_it(Bar b);
    int position(Bar b) const { return bars_[idx(b)].position.load(std::memory_order_relaxed); }
    int min(Bar b) const { return bars_[idx(b)].min.load(std::memory_order_relaxed); }
    int max(Bar b) const { return bars_[idx(b)].max.load(std::memory_order_relaxed); }
    int step(Bar b) const { return bars_[idx(b)].step.load(std::memory_order_relaxed); }

    // The rows' "On" boxes; the panel model mirrors its check boxes here.
    bool on(ProgressRow r) const { return on_[static_cast<int>(r)].load(std::memory_order_relaxed); }
    void set_on(ProgressRow r, bool v) { on_[static_cast<int>(r)].store(v, std::memory_order_relaxed); }

    // Every bar to position 0 (the task drivers' reset).
    void reset_positions();

private:
    static int idx(Bar b) { return static_cast<int>(b); }
    struct BarState {
        std::atomic<int> min{0}, max{100}, step{1}, position{0};
    };
    std::array<BarState, kBars> bars_;
    std::array<std::atomic<bool>, kRows> on_;
};

}  // namespace tarnwell
