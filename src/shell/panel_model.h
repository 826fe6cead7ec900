// The control panel's values as the controls hold them: texts as typed, check
// states, zero-based choice indices, spin texts. Runs the enabling rule and the
// bootstrap-mode rule on every change, whoever made it, and tells observers.
#pragma once
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/option_table.h"

namespace tarnwell {

// The enable flags, named for what each one enables. Plain enumerators, so
// that they index EnableFlags and the code that walks all fourteen can count.
namespace flag {
enum EnableFlag : int {
    BootstrapOptions = 1,
    KrtAlgorithmOptions,
    TripletEnumerationOptions,
    GenotypeErrorScreen,  // the output check boxes, up to LabelsForPartitionSummary
    AlternativeSgAssignments,
    NonexcludedHsgs,
    NonexcludedParents,
    BootstrapPlotXyData,
    KrtList,
    LabelsForPartitionSummary,
    SimulationType,
    SampleFromIndividuals,
    FrequencyProperties,
    SiblingGroupSizes,
    First = BootstrapOptions,
    Last = SiblingGroupSizes,
    FirstCheckBox = GenotypeErrorScreen,
    LastCheckBox = LabelsForPartitionSummary,
};
}  // namespace flag

// Indexed by flag::EnableFlag; element 0 unused.
using EnableFlags = std::array<bool, flag::Last + 1>;

// task, algorithm and simulation_type are zero-based choice indices.
EnableFlags compute_enable_flags(int task, int algorithm, int simulation_type, bool single_trial);

// The control whose enabled state flag f sets: the check-box flags set a
// check box; the others grey a group caption only (Opt::Count_ for those).
Opt flag_control(int f);
// The caption flag f greys: the group caption, or the check box's caption for
// the check-box flags; "" outside flag::First..flag::Last.
std::string_view flag_caption(int f);
// True for the flags that grey a group caption rather than a control.
bool flag_is_group(int f);

class PanelModel {
public:
    PanelModel();

    std::string text(Opt id) const;
    void set_text(Opt id, const std::string& text);
    bool checked(Opt id) const;
    void set_checked(Opt id, bool on);
    int choice(Opt id) const;
    void set_choice(Opt id, int index);
    // A spin edit's value: its text as an integer, or its minimum when the
    // text is not an integer. Setting one holds it within the spin's range.
    int spin_value(Opt id) const;
    void set_spin_value(Opt id, int value);

    EnableFlags enable_flags() const;
    // False only for the seven output check boxes whose flag is
    // off; controls inside a greyed group stay usable.
    bool enabled(Opt id) const;
    // Whether a group caption ("Bootstrap Options", ...) is shown enabled;
    // true for captions that no flag governs.
    bool group_enabled(std::string_view group) const;

    // Called after each change of one value, on the thread that made it,
    // with no lock held. Unchanged values do not notify.
    using Observer = std::function<void(Opt)>;
    void add_observer(Observer o);

private:
    struct Value {
        std::string text;
        bool checked = false;
        int index = 0;
    };
    void changed(Opt id);
    void apply_rules(Opt id);

    mutable std::mutex mutex_;
    std::array<Value, kOptionCount> values_;
    EnableFlags flags_{};
    std::vector<Observer> observers_;
};

}  // namespace tarnwell
