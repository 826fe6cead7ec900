// Chart grid commands and the rules that run when chart controls change.
#pragma once
#include <string>

#include "shell/option_table.h"

namespace tarnwell {

class Workspace;
class GridModel;

// Hooks the size rules and the range-box rule onto the panel model.
void install_chart_rules(Workspace& ws);

void relabel_genotype_chart(Workspace& ws);
void relabel_allele_chart(Workspace& ws);
// grid_name "GenotypeGrid" or "AlleleFrequencyGrid"; with confirmation the
// question goes through ws.confirm.
void clear_chart(Workspace& ws, const std::string& grid_name, bool with_confirmation);
void rotate_genotype_chart(Workspace& ws);
void rotate_allele_chart(Workspace& ws);

// Typed-text filters the window applies to each edit.
std::string digits_filter(const std::string& text);
std::string number_filter(const std::string& text);
// The filter that applies to text typed into a cell of grid (one of the
// workspace's three chart grids); other grids leave the text as typed.
std::string filter_typed_text(const Workspace& ws, const GridModel& grid, const std::string& text);

// The rule of one size spin edit (GenotypeRows ... AlleleColWidth), as its
// change notification runs it; other ids do nothing.
void apply_size_rule(Workspace& ws, Opt spin);
// Sets a spin edit's value as the control would: held within its range; the
// size rule runs even when the text already showed that value.
void set_spin_value_and_apply(Workspace& ws, Opt spin, int value);

}  // namespace tarnwell
