// Chart grid commands and the rules that run when chart controls change.
#pragma once
#include <string>

#include "shell/option_table.h"

namespace tarnwell {

class ChartModels;
class GridModel;

// Hooks the size rules and the range-box rule onto the panel model.
void install_chart_rules(ChartModels& charts);

void relabel_genotype_chart(ChartModels& charts);
void relabel_allele_chart(ChartModels& charts);
// grid_name "GenotypeGrid" or "AlleleFrequencyGrid"; with confirmation the
// question goes through charts.confirm.
void clear_chart(ChartModels& charts, const std::string& grid_name, bool with_confirmation);
void rotate_genotype_chart(ChartModels& charts);
void rotate_allele_chart(ChartModels& charts);

// Typed-text filters the window applies to each edit.
std::string digits_filter(const std::string& text);
std::string number_filter(const std::string& text);
// The filter that applies to text typed into a cell of grid (one of the
// three chart grids of charts); other grids leave the text as typed.
std::string filter_typed_text(const ChartModels& charts, const GridModel& grid, const std::string& text);

// The rule of one size spin edit (GenotypeRows ... AlleleColWidth), as its
// change notification runs it; other ids do nothing.
void apply_size_rule(ChartModels& charts, Opt spin);
// Sets a spin edit's value as the control would: held within its range; the
// size rule runs even when the text already showed that value.
void set_spin_value_and_apply(ChartModels& charts, Opt spin, int value);

}  // namespace tarnwell
