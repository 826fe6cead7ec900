/*
 * Keeps the panel's values, the enable flags derived from them and the observer list behind one
 * mutex. A setter stores the value under the lock, releases it and calls changed, which applies
 * the rules and then notifies the observers. A rule may itself call a setter, so one change can
 * run this path a second time, nested in the first. compute_enable_flags and the flag table touch
 * no panel state, so they need no lock.
 */
#include "shell/panel_model.h"

#include <algorithm>
#include <string_view>

#include "shell/errors.h"
#include "shell/tokens.h"
#include "shell/job_options.h"

namespace tarnwell {

// Starts with every flag off and only turns flags on, so a task or algorithm outside the known
// cases simply leaves its flags off.
EnableFlags compute_enable_flags(int task, int algorithm, int simulation_type, bool single_trial) {
    EnableFlags f{};
    using namespace flag;
    // The output options of a single estimate: all check boxes but the bootstrap plot's.
    constexpr EnableFlag single_estimate[] = {GenotypeErrorScreen,
                                              AlternativeSgAssignments,
                                              NonexcludedHsgs,
                                              NonexcludedParents,
                                              KrtList,
                                              LabelsForPartitionSummary};
    if (algorithm_of_choice(algorithm) == Algorithm::KrtT) f[TripletEnumerationOptions] = true;
    if (algorithm_of_choice(algorithm) == Algorithm::KrtMG) f[KrtAlgorithmOptions] = true;
    switch (task) {
        case 0:
            for (EnableFlag i : single_estimate) f[i] = true;
            break;
        case 1:
            f[BootstrapOptions] = true;
            break;
        case 2:
            f[flag::SimulationType] = true;
            break;
        case 3:
            f[BootstrapOptions] = f[BootstrapPlotXyData] = f[flag::SimulationType] = true;
            break;
        default:
            break;
    }
    // Must follow the switch, which decides whether this task simulates at all. Task 3 with
    // simulation type 2 and a single trial gets the bootstrap and simulation groups, frequency
    // properties, group sizes and all seven output check boxes; task 0 ignores the simulation type
    // and the trial setting.
    if (f[flag::SimulationType]) {
        if (simulation_type == 0) f[SampleFromIndividuals] = true;
        if (simulation_type == 2 || simulation_type == 3)
            f[FrequencyProperties] = f[SiblingGroupSizes] = true;
        if (single_trial)
            for (EnableFlag i : single_estimate) f[i] = true;
    }
    return f;
}

namespace {
// The check-box flags set a check box (its caption is the option table's); the
// others grey a group caption.
struct FlagTarget {
    Opt control;                // Opt::Count_ for a group caption
    std::string_view caption;   // group captions only
};
// Indexed by flag number, so the rows must stay in the order of flag::EnableFlag; row 0 only fills
// the unused index. A new flag needs its row at the same position.
constexpr FlagTarget kFlagTargets[flag::Last + 1] = {
    {Opt::Count_, ""},
    {Opt::Count_, "Bootstrap Options"},
    {Opt::Count_, "KRT Algorithm Options"},
    {Opt::Count_, "Triplet Enumeration Options"},
    {Opt::OutputGenotypeErrorScreen, ""},
    {Opt::OutputAlternativeSgAssignments, ""},
    {Opt::OutputNonexcludedHsgs, ""},
    {Opt::OutputNonexcludedParents, ""},
    {Opt::OutputBootstrapPlotXyData, ""},
    {Opt::OutputKrtList, ""},
    {Opt::UseLabelsForPartitionSummary, ""},
    {Opt::Count_, "Simulation Type"},
    {Opt::Count_, "Sample From Individuals"},
    {Opt::Count_, "Frequency Properties"},
    {Opt::Count_, "Sibling Group Sizes"},
};
}  // namespace

Opt flag_control(int f) {
    return (f >= flag::First && f <= flag::Last) ? kFlagTargets[f].control : Opt::Count_;
}

std::string_view flag_caption(int f) {
    if (f < flag::First || f > flag::Last) return "";
    const FlagTarget& t = kFlagTargets[f];
    // Check boxes take their caption from the option table, so the text is kept in one place.
    return t.control == Opt::Count_ ? t.caption : option_info(t.control).caption;
}

bool flag_is_group(int f) {
    return f >= flag::First && f <= flag::Last && kFlagTargets[f].control == Opt::Count_;
}

PanelModel::PanelModel() {
    for (const auto& info : option_table()) {
        Value& v = values_[static_cast<int>(info.id)];
        switch (info.kind) {
            case OptKind::Check:
                v.checked = info.default_text == "1";
                break;
            case OptKind::Choice:
                // Reads a single digit, so a default index can only be 0 to 9.
                v.index = info.default_text.empty() ? 0 : info.default_text[0] - '0';
                break;
            default:
                v.text = std::string(info.default_text);
                break;
        }
    }
    // The loop above writes the values directly, without the setters, so no rule has run yet and
    // the first flags have to be computed here.
    flags_ = compute_enable_flags(values_[int(Opt::Task)].index,
                                  values_[int(Opt::SelectEnumerationAlgorithm)].index,
                                  values_[int(Opt::SimulationType)].index,
                                  values_[int(Opt::SingleTrial)].checked);
}

std::string PanelModel::text(Opt id) const {
    std::lock_guard lock(mutex_);
    return values_[static_cast<int>(id)].text;
}

void PanelModel::set_text(Opt id, const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        auto& v = values_[static_cast<int>(id)];
        // Besides sparing observers a needless call, this lets an observer write back the same
        // value without starting an endless round.
        if (v.text == text) return;
        v.text = text;
    }
    // Runs after the block has released the lock: the mutex is not recursive, and changed locks it
    // again.
    changed(id);
}

bool PanelModel::checked(Opt id) const {
    std::lock_guard lock(mutex_);
    return values_[static_cast<int>(id)].checked;
}

void PanelModel::set_checked(Opt id, bool on) {
    {
        std::lock_guard lock(mutex_);
        auto& v = values_[static_cast<int>(id)];
        if (v.checked == on) return;
        v.checked = on;
    }
    changed(id);
}

int PanelModel::choice(Opt id) const {
    std::lock_guard lock(mutex_);
    return values_[static_cast<int>(id)].index;
}

void PanelModel::set_choice(Opt id, int index) {
    {
        std::lock_guard lock(mutex_);
        auto& v = values_[static_cast<int>(id)];
        if (v.index == index) return;
        v.index = index;
    }
    changed(id);
}

int PanelModel::spin_value(Opt id) const {
    // Goes through text(), which takes the lock and returns a copy, so the parsing runs unlocked.
    std::string t = text(id);
    try {
        return str_to_int(t);
    } catch (const EConvertError&) {
        return option_info(id).min;
    }
}

void PanelModel::set_spin_value(Opt id, int value) {
    // As the spin edit does: a value set is held within its range.
    const OptionInfo& info = option_info(id);
    // A row whose max is not above its min, such as the default 0 and 0, has no range and takes
    // the value as given. With a range of 1 to 10, 15 is stored as 10.
    if (info.max > info.min) value = std::clamp(value, info.min, info.max);
    set_text(id, std::to_string(value));
}

EnableFlags PanelModel::enable_flags() const {
    std::lock_guard lock(mutex_);
    return flags_;
}

bool PanelModel::enabled(Opt id) const {
    std::lock_guard lock(mutex_);
    // Only check-box flags are searched, so a control in a greyed group falls through to true.
    for (int f = flag::FirstCheckBox; f <= flag::LastCheckBox; ++f)
        if (kFlagTargets[f].control == id) return flags_[f];
    return true;
}

bool PanelModel::group_enabled(std::string_view group) const {
    std::lock_guard lock(mutex_);
    // The flag_is_group test skips the check-box rows, whose caption is empty; without it an empty
    // group name would match the first of them.
    for (int f = flag::First; f <= flag::Last; ++f)
        if (flag_is_group(f) && kFlagTargets[f].caption == group) return flags_[f];
    return true;
}

void PanelModel::add_observer(Observer o) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(o));
}

void PanelModel::changed(Opt id) {
    // The rules come first, so that observers already see the flags that belong to the new value.
    apply_rules(id);
    std::vector<Observer> obs;
    {
        std::lock_guard lock(mutex_);
        // Observers are called from a copy with the lock released, so one may read or set values,
        // or add another observer, without deadlock. An observer added meanwhile is first called
        // on the next change.
        obs = observers_;
    }
    for (auto& o : obs) o(id);
}

void PanelModel::apply_rules(Opt id) {
    switch (id) {
        case Opt::Task:
        case Opt::SelectEnumerationAlgorithm:
        case Opt::SimulationType:
        case Opt::SingleTrial: {
            // All four inputs are read and the flags stored under one lock, so a reader never gets
            // flags made from a half-updated set.
            std::lock_guard lock(mutex_);
            flags_ = compute_enable_flags(values_[int(Opt::Task)].index,
                                          values_[int(Opt::SelectEnumerationAlgorithm)].index,
                                          values_[int(Opt::SimulationType)].index,
                                          values_[int(Opt::SingleTrial)].checked);
            break;
        }
        case Opt::ConditionOnAlleles:
        case Opt::ConditionOnGenotypes:
        case Opt::UnconditionalBootstrap: {
            bool turn_on = false;
            {
                std::lock_guard lock(mutex_);
                // Keeps at least one bootstrap mode checked. Clearing ConditionOnGenotypes while
                // the other two are off turns ConditionOnAlleles on.
                turn_on = !values_[int(Opt::ConditionOnGenotypes)].checked &&
                          !values_[int(Opt::UnconditionalBootstrap)].checked &&
                          !values_[int(Opt::ConditionOnAlleles)].checked;
            }
            // Called with the lock released, since set_checked takes it. The nested call finds a
            // mode checked and stops there; its observers hear of ConditionOnAlleles before those
            // of the change that caused it.
            if (turn_on) set_checked(Opt::ConditionOnAlleles, true);
            break;
        }
        default:
            break;
    }
}

}  // namespace tarnwell
