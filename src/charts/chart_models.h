// The models the chart commands act on: the panel, the two charts, the
// Sibling Group Sizes grid and the memo their commands write to. The
// workspace is one; a front end that only reads charts makes its own.
#pragma once
#include <functional>
#include <string>

#include "shell/grid_model.h"
#include "shell/memo_model.h"
#include "shell/panel_model.h"

namespace tarnwell {

class ChartModels {
public:
    // Hooks the chart rules onto the panel and lays out the charts and the
    // Sibling Group Sizes headers as the program starts with them.
    ChartModels();
    ChartModels(const ChartModels&) = delete;
    ChartModels& operator=(const ChartModels&) = delete;

    PanelModel panel;
    GridModel genotype_chart{9, 11};
    GridModel allele_chart{9, 11};
    GridModel sibling_group_sizes{7, 101, 34};
    MemoModel memo;

    // Set by the window: asks a Yes/No question; no asker means No.
    std::function<bool(const std::string&)> confirm;

    void append_line(const std::string& line) { memo.append(line); }
};

}  // namespace tarnwell
