/*
 * Builds the Control Panel window and keeps its widgets and the workspace's PanelModel in step. An
 * edit goes from a widget through bind to the model, and a change of the model comes back through
 * the bridge to show_option, which holds updating_ above zero so that the widget does not write
 * the value again. Jobs go to the runner: its busy signal locks the pages and starts the timer
 * that samples progress, and its finished signal leads to job_finished, which shows any error.
 * Handlers that start a job or change a chart return at once while the runner is busy.
 */
#include "gui/control_panel.h"

#include "script/job_warnings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "charts/allele_table.h"
#include "charts/chart_files.h"
#include "charts/chart_rules.h"
#include "gui/chart_opening.h"
#include "gui/grid_table_model.h"
#include "gui/grid_view.h"
#include "gui/job_messages.h"
#include "gui/job_runner.h"
#include "gui/model_bridge.h"
#include "gui/plot_view.h"
#include "gui/qimage_canvas.h"
#include "gui/window_settings.h"
#include "jobs/go_command.h"
#include "jobs/workspace.h"
#include "script/script_runner.h"

namespace tarnwell {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

constexpr int kNumberEditWidth = 42;
constexpr int kSeedEditWidth = 82;
// The bars and pictures are sampled ten times a second while a job runs.
constexpr int kProgressMs = 100;
// The top of the Threads box, and the limit a remembered or machine count is clamped to before it
// is shown.
constexpr int kMaxThreads = 256;

// The second edit of a "from, to" pair. build_chart_page puts it on the row of its start and then
// moves to the next row, so a new range needs its end listed here.
bool is_range_end(Opt id) {
    switch (id) {
        case Opt::GenotypesInRowsTo:
        case Opt::GenotypesInColumnsTo:
        case Opt::IndivLabelsInColumnsTo:
        case Opt::GroupLabelsInColumnsTo:
        case Opt::LociInRowsTo:
        case Opt::AlleleFreqInColumnsTo:
            return true;
        default:
            return false;
    }
}

// The options after whose change show_option works out the enable flags again. An option that
// comes to affect those flags must be added here, or the greying would lag behind it.
bool rules_follow(Opt id) {
    return id == Opt::Task || id == Opt::SelectEnumerationAlgorithm || id == Opt::SimulationType ||
           id == Opt::SingleTrial;
}

}  // namespace

// A group of a page: a bold caption (the control that the enable flags grey)
// over a frame of label and control rows. Greying the caption leaves the
// group's controls usable.
struct ControlPanel::Group {
    QString caption;
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    QGridLayout* rows = nullptr;
    // The next free row of the grid. add_option advances it for each row it fills, except for a
    // box that joins the row above.
    int next_row = 0;
};

// The order matters: building the pages and the foot fills controls_, choices_ and bars_, then the
// model's values are shown, and the signals of the bridge and the runner are connected after that.
// A control made later than the loop over the option table would not get its first value here.
ControlPanel::ControlPanel(ModelBridge& bridge, JobRunner& runner, const FileChooser& choose_file,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), bridge_(bridge), runner_(runner), choose_file_(choose_file) {
    setObjectName(QStringLiteral("ControlPanel"));
    setWindowTitle(QStringLiteral("Control Panel"));
    // The close box hides the panel; only the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The pages are laid out for this face and size, as the fixed window asks.
    QFont small = font();
    // Set before the foot is built, because make_progress_bar takes its fixed height from the
    // panel's font metrics.
    small.setPointSize(8);
    setFont(small);

    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("Pages"));
    // A page taller or wider than the window scrolls; the plot pages scroll
    // their pictures themselves.
    const auto scrolled = [](QWidget* page) {
        auto* area = new QScrollArea;
        area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(page);
        return area;
    };
    pages_->addTab(scrolled(build_tasks_page()), QStringLiteral("Single Generation Tasks"));
    pages_->addTab(build_plot_page(QStringLiteral("HistogramImage")),
                   QStringLiteral("Histogram Display"));
    pages_->addTab(build_plot_page(QStringLiteral("CoverageImage")),
                   QStringLiteral("Bootstrap Coverage Display"));
    // The scroll area itself is kept, not the page inside it: it is the widget the tab holds,
    // which setCurrentWidget needs in job_finished, and the one eventFilter compares with.
    genotype_drop_target_ = scrolled(build_chart_page(Page::GenotypeChart));
    // Qt sends no drag or drop events to a widget that does not accept drops, so the filter alone
    // would see nothing.
    genotype_drop_target_->setAcceptDrops(true);
    genotype_drop_target_->installEventFilter(this);
    pages_->addTab(genotype_drop_target_, QStringLiteral("Genotype Chart"));
    pages_->addTab(scrolled(build_chart_page(Page::AlleleChart)), QStringLiteral("Allele Chart"));
    pages_->setCurrentIndex(0);

    // The pages stretch with the window; the foot keeps Go, Cancel and the
    // progress rows in sight.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    layout->addWidget(pages_, 1);
    layout->addWidget(build_bottom());
    resize(kClientWidth, kClientHeight);

    // Options with neither a control nor a radio group are passed over. The Cancel caption is one
    // of these; build_job_buttons has read it already.
    for (const OptionInfo& info : option_table())
        if (controls_[static_cast<size_t>(info.id)] || choices_[static_cast<size_t>(info.id)])
            show_option(info.id);
    // show_option refreshes the flags for a few options alone, so one pass here sets the first
    // state whatever the table holds.
    apply_enabling();

    connect(&bridge_, &ModelBridge::optionChanged, this, &ControlPanel::show_option);
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(kProgressMs);
    connect(progress_timer_, &QTimer::timeout, this, &ControlPanel::sample_progress);
    // The timer runs during jobs only, so the bars need one drawing now to replace Qt's default
    // percentage text.
    sample_progress();
    connect(&runner_, &JobRunner::busyChanged, this, &ControlPanel::set_busy);
    connect(&runner_, &JobRunner::finished, this, &ControlPanel::job_finished);
}

// Defined here, where Group is a complete type, because destroying groups_ deletes the groups it
// owns.
ControlPanel::~ControlPanel() = default;

Workspace& ControlPanel::ws() const {
    return bridge_.workspace();
}

// Null for an option that is not a radio group and for an index that has no button.
QAbstractButton* ControlPanel::choice_item(Opt id, int index) const {
    QButtonGroup* g = choices_[static_cast<size_t>(id)];
    return g ? g->button(index) : nullptr;
}

QLabel* ControlPanel::group_caption(std::string_view group) const {
    for (const auto& g : groups_)
        if (g->caption == qs(group)) return g->label;
    return nullptr;
}

// A flag greys either a group's caption or one option's control. Opt::Count_ stands for a flag
// without a control, and the answer is then null, as it is for a group that was not built.
QWidget* ControlPanel::flag_widget(int f) const {
    if (flag_is_group(f)) return group_caption(flag_caption(f));
    const Opt id = flag_control(f);
    return id == Opt::Count_ ? nullptr : control(id);
}

// Makes an empty group and keeps it in groups_, where group_caption finds it by its caption. The
// caller must put the group's box into a layout; nothing here places it.
ControlPanel::Group* ControlPanel::make_group(std::string_view caption) {
    auto g = std::make_unique<Group>();
    g->caption = qs(caption);
    // Made with the panel as parent, so that it has the panel's face from the start.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setObjectName(g->caption);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(4, 2, 4, 3);
    outer->setSpacing(1);
    g->label = new QLabel(g->caption);
    QFont bold = g->label->font();
    bold.setBold(true);
    g->label->setFont(bold);
    outer->addWidget(g->label);
    g->rows = new QGridLayout;
    g->rows->setContentsMargins(0, 0, 0, 0);
    g->rows->setHorizontalSpacing(4);
    g->rows->setVerticalSpacing(1);
    g->rows->setColumnStretch(0, 1);
    outer->addLayout(g->rows);
    g->box = frame;
    // Groups are allocated singly, so the pointer returned stays valid when the vector grows.
    groups_.push_back(std::move(g));
    return groups_.back().get();
}

// Makes a text, check or spin control, records it and binds it. Other kinds give null; radio
// groups are made by add_option. The new widget has no parent until the caller adds it to a
// layout.
QWidget* ControlPanel::make_control(Opt id) {
    const OptionInfo& info = option_info(id);
    QWidget* w = nullptr;
    switch (info.kind) {
        case OptKind::Text: {
            auto* e = new QLineEdit;
            e->setFixedWidth(kNumberEditWidth);
            w = e;
            break;
        }
        case OptKind::Check: {
            auto* c = new QCheckBox(qs(info.caption));
            if (!info.hint.empty()) c->setToolTip(qs(info.hint));
            w = c;
            break;
        }
        case OptKind::Spin: {
            auto* s = new QSpinBox;
            // The range is set before bind connects the signal. Raising the minimum can move the
            // value, and that move must not be written to the model as if the user had made it.
            s->setRange(info.min, info.max);
            s->setSingleStep(1);
            s->setFixedWidth(kNumberEditWidth + 16);
            w = s;
            break;
        }
        default:
            return nullptr;
    }
    // Recorded before bind, which looks the widget up in this table.
    controls_[static_cast<size_t>(id)] = w;
    bind(id);
    return w;
}

// Adds one option to a group: radio items, a check box across the row, or a
// caption with its edit to the right.
void ControlPanel::add_option(Group& g, Opt id) {
    const OptionInfo& info = option_info(id);
    if (info.kind == OptKind::Choice) {
        auto* group = new QButtonGroup(this);
        // For a choice, max is the number of items. The button ids run from 0 to max - 1 and are
        // the same indexes that the model's choice uses, so the items' order must match the
        // model's.
        for (int i = 0; i < info.max; ++i) {
            auto* r = new QRadioButton(qs(info.items[static_cast<size_t>(i)]));
            group->addButton(r, i);
            g.rows->addWidget(r, g.next_row++, 0, 1, 2);
        }
        // Stored before bind, which tests choices_ first to tell a radio group from a single
        // control.
        choices_[static_cast<size_t>(id)] = group;
        bind(id);
        return;
    }
    QWidget* w = make_control(id);
    if (info.kind == OptKind::Check) {
        g.rows->addWidget(w, g.next_row++, 0, 1, 2);
    } else if (info.caption.empty()) {
        // The seed box, beside the check box above it.
        static_cast<QLineEdit*>(w)->setFixedWidth(kSeedEditWidth);
        // The check box above was laid across both columns. It is taken out and put back in the
        // first column alone, which frees the second for the edit. next_row stays as it is because
        // no new row is used; the option with no caption must therefore follow another in its
        // group.
        if (QLayoutItem* above = g.rows->itemAtPosition(g.next_row - 1, 0);
            above && above->widget()) {
            QWidget* check = above->widget();
            g.rows->removeWidget(check);
            g.rows->addWidget(check, g.next_row - 1, 0);
        }
        g.rows->addWidget(w, g.next_row - 1, 1, Qt::AlignRight);
    } else {
        g.rows->addWidget(new QLabel(qs(info.caption)), g.next_row, 0);
        g.rows->addWidget(w, g.next_row++, 1, Qt::AlignRight);
    }
}

// Each group takes the options of this page whose group name equals its caption, so an option
// under a name missing from these columns gets no control here.
QWidget* ControlPanel::build_tasks_page() {
    // Three columns of groups, in the option table's order within each group.
    const std::vector<std::vector<std::string_view>> columns = {
        {"Task", "Select Enumeration Algorithm", "KRT Algorithm Options",
         "Triplet Enumeration Options", "Randomization"},
        {"Bootstrap Options", "Partition Options", "Genotype Error Iteration", "Likelihood Refinement",
         "Output Options"},
        {"Simulation Type", "Sample From Individuals", "Frequency Properties"},
    };
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("SingleGenerationTasks"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(4);
    for (size_t c = 0; c < columns.size(); ++c) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (std::string_view name : columns[c]) {
            Group* g = make_group(name);
            for (const OptionInfo& info : option_table())
                if (info.page == Page::SingleGenerationTasks && info.group == name)
                    add_option(*g, info.id);
            column->addWidget(g->box);
        }
        if (c == 2) {
            Group* g = make_group("Sibling Group Sizes");
            Workspace& w = ws();
            // The model works directly on the workspace's grid, and the filter keeps a reference
            // to the workspace. Both must outlive the model.
            sibling_model_ = new GridTableModel(
                w.sibling_group_sizes, bridge_,
                [&w](const std::string& text) {
                    return filter_typed_text(w, w.sibling_group_sizes, text);
                },
                this);
            sibling_view_ = new GridView(*sibling_model_, 18);
            sibling_view_->setObjectName(QStringLiteral("SiblingGroupSizes"));
            sibling_view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            sibling_view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Row 0 is free because no option was added to this group.
            g->rows->addWidget(sibling_view_, 0, 0, 1, 2);
            // The grid takes the height left over in the last column. The other columns end in a
            // stretch instead, which keeps their groups at the top.
            column->addWidget(g->box, 1);
        } else {
            column->addStretch(1);
        }
        // The last column takes what is left: its items are the widest.
        row->addLayout(column, c == 2 ? 1 : 0);
    }
    // Laid out to fit the fixed window; a wider face scrolls instead of
    // cutting captions off.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

// Lays the page's options out in one pass over the table, into a grid of ranges and a grid of
// sizes, each with its own row counter. The chart and its buttons stand to their right and take
// the remaining width.
QWidget* ControlPanel::build_chart_page(Page which) {
    auto* page = new QWidget(this);
    page->setObjectName(which == Page::GenotypeChart ? QStringLiteral("GenotypeChartPage")
                                                     : QStringLiteral("AlleleChartPage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(6);

    auto* options = new QVBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(4);
    auto* ranges = new QGridLayout;
    ranges->setContentsMargins(0, 0, 0, 0);
    ranges->setHorizontalSpacing(4);
    ranges->setVerticalSpacing(2);
    // A range start fills columns 0 and 1 and leaves r alone; its end fills columns 2 and 3 and
    // advances r. "Genotypes in columns" from and to thus share one row, which holds only while
    // the table lists an end straight after its start.
    int r = 0;
    // The allele page has no such group, so the table may list "Missing Values" options for the
    // genotype page alone; the loop below uses the pointer without a test.
    auto* missing = which == Page::GenotypeChart ? make_group("Missing Values") : nullptr;
    auto* sizes = new QGridLayout;
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setHorizontalSpacing(4);
    sizes->setVerticalSpacing(2);
    int s = 0;
    for (const OptionInfo& info : option_table()) {
        if (info.page != which) continue;
        if (info.group == "Missing Values") {
            add_option(*missing, info.id);
            continue;
        }
        QWidget* w = make_control(info.id);
        if (is_range_end(info.id)) {
            ranges->addWidget(new QLabel(qs(info.caption)), r, 2);
            ranges->addWidget(w, r++, 3);
        } else if (info.kind == OptKind::Spin) {
            sizes->addWidget(new QLabel(qs(info.caption)), s, 0);
            sizes->addWidget(w, s++, 1);
        } else if (info.kind == OptKind::Check) {
            ranges->addWidget(w, r++, 0, 1, 4);
        } else if (info.id == Opt::GenotypeGridTitle || info.id == Opt::AlleleGridTitle) {
            // make_control gave the edit a fixed width. Lifting both limits lets the title stretch
            // over the three columns beside its caption.
            auto* e = static_cast<QLineEdit*>(w);
            e->setMinimumWidth(0);
            e->setMaximumWidth(QWIDGETSIZE_MAX);
            ranges->addWidget(new QLabel(qs(info.caption)), r, 0);
            ranges->addWidget(e, r++, 1, 1, 3);
        } else {
            ranges->addWidget(new QLabel(qs(info.caption)), r, 0);
            // This option is a single column with no end after it, so it advances the row itself.
            // A start that has an end must not, or the pair would be split over two rows.
            ranges->addWidget(w, info.id == Opt::EstimatedSgLabelsInColumn ? r++ : r, 1);
        }
    }
    ranges->setColumnStretch(0, 1);
    options->addLayout(ranges);
    if (missing) options->addWidget(missing->box);
    options->addLayout(sizes);
    options->addStretch(1);
    row->addLayout(options);

    row->addWidget(build_chart_area(which), 1);
    return page;
}

// The chart's commands over its grid.
QWidget* ControlPanel::build_chart_area(Page which) {
    const bool genotype = which == Page::GenotypeChart;
    ChartPage& c = chart(which);
    Workspace& w = ws();
    GridModel& grid = genotype ? w.genotype_chart : w.allele_chart;
    auto* area = new QWidget;
    area->setObjectName(genotype ? QStringLiteral("GenotypeGridArea")
                                 : QStringLiteral("AlleleGridArea"));
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    struct ButtonInfo {
        const char* caption;
        const char* hint;
        void (ControlPanel::*command)(Page);
    };
    // One row for each command that both charts share. The handlers take the page as an argument,
    // so the same member serves both.
    const ButtonInfo infos[] = {
        {"Open", "Read file into grid", &ControlPanel::open_chart},
        {"Save", "", &ControlPanel::save_chart},
        {"Clear", "", &ControlPanel::clear_chart},
        {"Rotate", "Transpose grid contents", &ControlPanel::rotate_chart},
        {"Relabel", "", &ControlPanel::relabel_chart},
    };
    for (const ButtonInfo& info : infos) {
        auto* b = new QPushButton(QString::fromUtf8(info.caption));
        if (*info.hint) b->setToolTip(QString::fromUtf8(info.hint));
        // The member pointer is copied into the lambda, because the array is gone by the time a
        // button is clicked.
        connect(b, &QPushButton::clicked, this,
                [this, which, command = info.command] { (this->*command)(which); });
        buttons->addWidget(b);
        // Kept so that chart_button can find a button by its caption.
        c.buttons.push_back(b);
    }
    // Estimating fills the allele chart from the genotype chart, so the button belongs to the
    // allele page alone.
    if (!genotype) {
        auto* b = new QPushButton(QStringLiteral("Estimate"));
        b->setToolTip(QStringLiteral("Allele frequencies observed in the Genotype Chart"));
        connect(b, &QPushButton::clicked, this, &ControlPanel::estimate_allele_chart);
        buttons->addWidget(b);
        c.buttons.push_back(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The filter refers to the grid inside the workspace, not to a copy, so the workspace must
    // live as long as the model.
    c.model = new GridTableModel(
        grid, bridge_,
        [&w, &grid](const std::string& text) { return filter_typed_text(w, grid, text); }, this);
    // A pasted block makes the chart as large as it needs, through the size
    // spin edits, whose rules relabel it.
    const Opt rows_spin = genotype ? Opt::GenotypeRows : Opt::AlleleRows;
    const Opt cols_spin = genotype ? Opt::GenotypeColumns : Opt::AlleleColumns;
    // Rows and columns are tested separately and are never made smaller. In a chart of 10 rows and
    // 5 columns, a block that needs 12 rows and 4 columns sets the rows to 12 and leaves the
    // columns at 5.
    c.model->set_grow([&w, rows_spin, cols_spin](int rows, int cols) {
        if (rows > w.panel.spin_value(rows_spin)) w.panel.set_spin_value(rows_spin, rows);
        if (cols > w.panel.spin_value(cols_spin)) w.panel.set_spin_value(cols_spin, cols);
    });
    c.view = new GridView(*c.model);
    c.view->setObjectName(genotype ? QStringLiteral("GenotypeGrid")
                                   : QStringLiteral("AlleleFrequencyGrid"));
    column->addWidget(c.view, 1);
    return area;
}

// Makes the page with an empty scroll area. The picture is put in later by attach_plot_images,
// which finds the area by its object name, so the name built here and the one used there must
// agree.
QWidget* ControlPanel::build_plot_page(const QString& name) {
    auto* page = new QWidget(this);
    page->setObjectName(name + QStringLiteral("Page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The picture is shown at its own size; a page smaller than that scrolls.
    auto* area = new QScrollArea;
    area->setObjectName(name + QStringLiteral("Area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignCenter);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(area);
    return page;
}

// Puts the two pictures into the areas made by build_plot_page, so it can run only after the
// constructor has built the pages. Each view also gets the address of its picture slot in the
// workspace, which must stay where it is while the view lives.
void ControlPanel::attach_plot_images(QImageCanvas& histogram, QImageCanvas& coverage) {
    auto place = [this](QImageCanvas& canvas, const PictureSlot& picture, const QString& area_name,
                        const QString& name) {
        auto* area = findChild<QScrollArea*>(area_name);
        auto* view = new PlotView(canvas, choose_file_, &picture);
        view->setObjectName(name);
        // The scroll area takes ownership of the view and deletes any widget it held before.
        area->setWidget(view);
        return view;
    };
    histogram_view_ = place(histogram, ws().histogram_picture, QStringLiteral("HistogramImageArea"),
                            QStringLiteral("Image2"));
    coverage_view_ = place(coverage, ws().coverage_picture, QStringLiteral("CoverageImageArea"),
                           QStringLiteral("Image1"));
}

// The constructor samples once before the pictures are attached, so both views may still be null.
void ControlPanel::sample_plots() {
    for (PlotView* v : {histogram_view_, coverage_view_})
        if (v) v->sample();
}

// Along the window's foot: the progress panel, the memory limits and the job buttons.
QWidget* ControlPanel::build_bottom() {
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Bottom"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(build_progress_panel(), 1);
    row->addWidget(build_system_group(), 0, Qt::AlignTop);
    row->addLayout(build_job_buttons());
    return bottom;
}

// Five rows, each a caption, its bar(s) and "On".
QWidget* ControlPanel::build_progress_panel() {
    auto* progress = new QFrame(this);
    progress->setObjectName(QStringLiteral("Progress"));
    progress->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(progress);
    grid->setContentsMargins(5, 1, 5, 1);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    struct ProgressRowInfo {
        Opt on;
        Bar first;
        bool two_bars;
    };
    // The partition row is the one with two bars: its first is named here and its second,
    // PartitionRight, is fixed in the loop. The caption of a row is the group name of its "On"
    // option.
    const ProgressRowInfo rows[] = {
        {Opt::OnKrtListConstruction, Bar::KrtListConstruction, false},
        {Opt::OnKrtListTrim, Bar::KrtListTrim, false},
        {Opt::OnPartition, Bar::PartitionLeft, true},
        {Opt::OnBootstrapReplications, Bar::BootstrapReplications, false},
        {Opt::OnSimulationTrials, Bar::SimulationTrials, false},
    };
    int r = 0;
    for (const ProgressRowInfo& p : rows) {
        grid->addWidget(new QLabel(qs(option_info(p.on).group)), r, 0);
        if (p.two_bars) {
            auto* pair = new QHBoxLayout;
            pair->setContentsMargins(0, 0, 0, 0);
            pair->setSpacing(2);
            pair->addWidget(make_progress_bar(p.first));
            pair->addWidget(make_progress_bar(Bar::PartitionRight));
            grid->addLayout(pair, r, 1);
        } else {
            grid->addWidget(make_progress_bar(p.first), r, 1);
        }
        grid->addWidget(make_control(p.on), r++, 2);
    }
    grid->setColumnStretch(1, 1);
    return progress;
}

QProgressBar* ControlPanel::make_progress_bar(Bar b) {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("Bar%1").arg(static_cast<int>(b)));
    // A fixed range of thousandths. sample_progress scales the model's range to it, so the bar's
    // own range does not change when a job sets a new one.
    bar->setRange(0, 1000);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(fontMetrics().height() + 2);
    // Indexed by the Bar value; sample_progress goes through all the bars of ProgressModel and
    // expects each to have been made.
    bars_[static_cast<size_t>(b)] = bar;
    return bar;
}

// "System": the memory limits, read-only, and the next job's thread count.
QWidget* ControlPanel::build_system_group() {
    Group* system = make_group("System");
    for (Opt id : {Opt::TreeMem, Opt::MaxKrt, Opt::MaxPartitionList}) {
        add_option(*system, id);
        // Read-only stops typing but not setText, so the model's values still reach the edit and
        // textChanged still fires.
        static_cast<QLineEdit*>(control(id))->setReadOnly(true);
    }
    // KRT-T's work limit follows the tree memory; the fixed window has no room
    // for a fourth row, so the tree memory's box tells it.
    auto show_work_limit = [this] {
        control(Opt::TreeMem)
            ->setToolTip(QStringLiteral("KRT-T Work Limit: %1")
                             .arg(QString::fromStdString(ws().panel.text(Opt::KrtTWorkLimit))));
    };
    // Called once by hand, because the signal comes only when the text changes. The constructor
    // fills the edit later, and that change refreshes the tool tip.
    show_work_limit();
    connect(static_cast<QLineEdit*>(control(Opt::TreeMem)), &QLineEdit::textChanged, this,
            show_work_limit);
    // The next job's thread count. Off while a job runs, so the count a job
    // started with stays its own.
    threads_ = new QSpinBox;
    threads_->setObjectName(QStringLiteral("Threads"));
    threads_->setRange(1, kMaxThreads);
    threads_->setFixedWidth(kNumberEditWidth + 16);
    // The count the user chose last time, else the machine's.
    ws().threads = std::clamp(window_settings::threads().value_or(ws().threads), 1, kMaxThreads);
    // Set before valueChanged is connected, so restoring the count is not saved as a choice of the
    // user.
    threads_->setValue(ws().threads);
    // On the caption's line: a row of its own would push the bottom taller
    // than the fixed window leaves room for.
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(4);
    auto* outer = static_cast<QVBoxLayout*>(system->box->layout());
    // The label is already in the group's layout. It is taken out first, then put back as part of
    // the new top line, which goes in at index 0 above the option rows.
    outer->removeWidget(system->label);
    head->addWidget(system->label);
    head->addStretch(1);
    head->addWidget(new QLabel(QStringLiteral("Threads")));
    head->addWidget(threads_);
    outer->insertLayout(0, head);
    connect(threads_, &QSpinBox::valueChanged, this, [this](int n) {
        // A change made while a job runs is neither passed to the workspace nor remembered.
        if (runner_.busy()) return;
        ws().threads = n;
        window_settings::set_threads(n);
    });
    return system->box;
}

// The job buttons, in the order Go, Show Main Form, Run Script, Hide
// Control Panel, Cancel.
QLayout* ControlPanel::build_job_buttons() {
    auto* buttons = new QGridLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    go_ = new QPushButton(QStringLiteral("Go"));
    show_main_ = new QPushButton(QStringLiteral("Show Main Form"));
    run_script_ = new QPushButton(QStringLiteral("Run Script"));
    hide_ = new QPushButton(QStringLiteral("Hide Control Panel"));
    // The first caption is read here; later ones arrive through show_option, which handles this
    // option apart because it has no entry among the controls.
    cancel_ = new QPushButton(QString::fromStdString(ws().panel.text(Opt::CancelCaption)));
    cancel_->setObjectName(QStringLiteral("Cancel"));
    buttons->addWidget(go_, 0, 0);
    buttons->addWidget(show_main_, 0, 1);
    buttons->addWidget(run_script_, 1, 0);
    buttons->addWidget(hide_, 1, 1);
    buttons->addWidget(cancel_, 2, 0, 1, 2);
    auto* button_box = new QVBoxLayout;
    button_box->setContentsMargins(0, 0, 0, 0);
    button_box->addLayout(buttons);
    button_box->addStretch(1);

    // F5 starts a job from any window of the program; Esc cancels it while
    // one runs (the pages are read-only then, so no editor needs the key).
    go_->setToolTip(QStringLiteral("Go (F5)"));
    auto* go_key = new QShortcut(QKeySequence(Qt::Key_F5), this);
    go_key->setContext(Qt::ApplicationShortcut);
    // The key clicks the button instead of calling go directly. A disabled button ignores click,
    // so F5 does nothing while set_busy has Go switched off.
    connect(go_key, &QShortcut::activated, go_, &QPushButton::click);
    cancel_->setToolTip(QStringLiteral("Cancel (Esc)"));
    // Unlike F5, this shortcut keeps Qt's default window context and acts when the panel is the
    // active window. It is off until set_busy turns it on, which leaves Esc to other widgets
    // between jobs.
    cancel_key_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel_key_->setEnabled(false);
    connect(cancel_key_, &QShortcut::activated, this, &ControlPanel::cancel);
    connect(go_, &QPushButton::clicked, this, &ControlPanel::go);
    connect(run_script_, &QPushButton::clicked, this, &ControlPanel::run_script);
    connect(cancel_, &QPushButton::clicked, this, &ControlPanel::cancel);
    connect(show_main_, &QPushButton::clicked, this, &ControlPanel::showMainFormRequested);
    connect(hide_, &QPushButton::clicked, this, &QWidget::hide);
    return button_box;
}

// The window writes the model; the model's change comes back through
// show_option, which leaves a control alone when it already shows the value.
void ControlPanel::bind(Opt id) {
    // The lambdas below keep a reference to the model itself, so the workspace must outlive the
    // panel's controls.
    PanelModel& panel = ws().panel;
    const size_t i = static_cast<size_t>(id);
    if (QButtonGroup* g = choices_[i]) {
        connect(g, &QButtonGroup::idToggled, this, [this, &panel, id](int item, bool on) {
            // Changing a radio choice toggles two buttons, the old one off and the new one on. The
            // test on "on" lets the new one alone write to the model.
            if (on && !updating_) panel.set_choice(id, item);
        });
        return;
    }
    QWidget* w = controls_[i];
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        connect(e, &QLineEdit::textChanged, this, [this, &panel, id](const QString& t) {
            if (!updating_) panel.set_text(id, t.toStdString());
        });
    } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
        connect(c, &QCheckBox::toggled, this, [this, &panel, id](bool on) {
            if (!updating_) panel.set_checked(id, on);
        });
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        connect(s, &QSpinBox::valueChanged, this, [this, &panel, id](int v) {
            // A spin box writes its number as text, so 12 goes in as "12", while show_option reads
            // it back with spin_value.
            if (!updating_) panel.set_text(id, std::to_string(v));
        });
    }
}

// Brings one option's widget up to the model's value. An option without a widget falls through
// every branch, since qobject_cast gives null for null.
void ControlPanel::show_option(Opt id) {
    const PanelModel& panel = ws().panel;
    const size_t i = static_cast<size_t>(id);
    // A count, not a flag: if one call leads to another, the inner one's end does not let widgets
    // write to the model before the outer one is done.
    ++updating_;
    if (id == Opt::CancelCaption) {
        cancel_->setText(QString::fromStdString(panel.text(id)));
    } else if (QButtonGroup* g = choices_[i]) {
        // A choice outside the buttons' ids finds no button and leaves the group as it was.
        if (QAbstractButton* b = g->button(panel.choice(id)); b && !b->isChecked())
            b->setChecked(true);
    } else if (auto* e = qobject_cast<QLineEdit*>(controls_[i])) {
        const QString t = QString::fromStdString(panel.text(id));
        // The test matters while the user types: setText moves the cursor to the end and drops the
        // undo history, even when the text is the same.
        if (e->text() != t) e->setText(t);
    } else if (auto* c = qobject_cast<QCheckBox*>(controls_[i])) {
        c->setChecked(panel.checked(id));
    } else if (auto* s = qobject_cast<QSpinBox*>(controls_[i])) {
        const int v = panel.spin_value(id);
        if (s->value() != v) s->setValue(v);
    }
    --updating_;
    if (rules_follow(id)) apply_enabling();
}

// Applies the model's flags to whatever widget each one names and skips flags that have none. It
// changes enabling alone and writes no value to the model.
void ControlPanel::apply_enabling() {
    const EnableFlags flags = ws().panel.enable_flags();
    for (int f = flag::First; f <= flag::Last; ++f)
        if (QWidget* w = flag_widget(f)) w->setEnabled(flags[static_cast<size_t>(f)]);
}

// While a job runs nothing it reads may change: the pages, the buttons that
// start jobs and the Threads box are off; Cancel, the "On" boxes and the page
// tabs stay live.
void ControlPanel::set_busy(bool busy) {
    // The whole page is switched, not its controls. Qt keeps each child's own enabled state, so
    // what apply_enabling greyed is still grey when the page comes back.
    for (int p = 0; p < pages_->count(); ++p) pages_->widget(p)->setEnabled(!busy);
    go_->setEnabled(!busy);
    run_script_->setEnabled(!busy);
    threads_->setEnabled(!busy);
    cancel_key_->setEnabled(busy);
    if (busy) {
        progress_timer_->start();
    } else {
        progress_timer_->stop();
        // One last sample after the timer stops, or the progress and drawing since its last tick
        // would not be shown.
        sample_progress();
    }
}

namespace {

// "1:05" or "2:03:07".
QString clock_text(long long seconds) {
    // The minutes are what remains after whole hours: 3725 seconds give 1 hour, 2 minutes and 5
    // seconds, shown as "1:02:05". Minutes get a leading zero only when hours stand before them.
    const long long h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3")
                       .arg(h)
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(sec, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The time left of a bar, from its pace since its range was last set.
std::optional<long long> ControlPanel::Pace::seconds_left(int position, int hi,
                                                          Clock::time_point now) {
    // A new upper end, or a position behind the starting one, means another run has begun.
    // Measuring restarts from the position seen now, and no time is given until there is progress
    // to measure.
    if (hi != max || position < start_position || !started) {
        max = hi;
        start_position = position;
        start = now;
        started = true;
        return std::nullopt;
    }
    const int done = position - start_position;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    // No progress would divide by zero, and less than a second is too short for a steady pace. A
    // bar at its end has nothing left to tell.
    if (done <= 0 || elapsed < 1.0 || position >= hi) return std::nullopt;
    // Time so far, times steps left, over steps done, rounded to the nearest second. From 0 to 25
    // of 100 in 10 seconds gives 10 * 75 / 25, so 30 seconds are left.
    return static_cast<long long>(elapsed * (hi - position) / done + 0.5);
}

// Copies the job's progress from the workspace to the bars. It runs on each timer tick, once at
// the end of a job and once from the constructor.
void ControlPanel::sample_progress() {
    // A job's pictures show as it draws them, and complete once it ends.
    sample_plots();
    const ProgressModel& progress = ws().progress;
    const auto now = Pace::Clock::now();
    for (int i = 0; i < ProgressModel::kBars; ++i) {
        const Bar b = static_cast<Bar>(i);
        QProgressBar* bar = bars_[static_cast<size_t>(i)];
        // Positions count from the range's lower end: with 0 to 200 and a position of 50, the bar
        // shows 250 thousandths and the text "50 / 200". The scaling below multiplies in long
        // long, since a thousand times a large position would not fit an int.
        const int lo = progress.min(b), hi = progress.max(b), at = progress.position(b);
        // Drawn in thousandths; a bar that moved shows at least 3 %, and an
        // empty range (Qt's busy animation otherwise) shows empty.
        int shown = hi > lo ? static_cast<int>(1000LL * (at - lo) / (hi - lo)) : 0;
        if (at > lo && shown < kLeastShown) shown = kLeastShown;
        // Bars and texts are set only when they differ, which spares needless repaints at ten
        // samples a second.
        if (bar->value() != shown) bar->setValue(shown);
        // A bar no job has moved says nothing, rather than a count of a
        // range nobody set.
        QString text = at == lo && !runner_.busy() && !moved_[static_cast<size_t>(i)]
                           ? QString()
                           : QStringLiteral("%1 / %2").arg(at - lo).arg(hi - lo);
        // Stays set for the life of the panel, so a bar that has once moved goes on showing its
        // count after the job has ended and the position is back at the start.
        if (at > lo) moved_[static_cast<size_t>(i)] = true;
        if (b == Bar::BootstrapReplications || b == Bar::SimulationTrials) {
            const std::optional<long long> left =
                runner_.busy() ? paces_[static_cast<size_t>(i)].seconds_left(at, hi, now)
                               : std::nullopt;
            if (left) text += QStringLiteral(", %1 left").arg(clock_text(*left));
            // Forgets the measurement between jobs. A next job with the same range would otherwise
            // be timed from the start of the last one, idle time included.
            if (!runner_.busy()) paces_[static_cast<size_t>(i)] = Pace{};
        }
        if (bar->format() != text) bar->setFormat(text);
    }
}

void ControlPanel::go() {
    Workspace& w = ws();
    // Tested before the warnings are worked out, so a second Go during a job shows no box.
    if (runner_.busy()) return;
    // Settings that would give misleading numbers, in one box before the job.
    WarningContext context;
    // Any text other than the option's default counts as a seed the user has set.
    context.seed_text_set =
        w.panel.text(Opt::RandomSeedText) != option_info(Opt::RandomSeedText).default_text;
    std::string warnings;
    // Joins the warnings with a blank line between them. What stands before the first ": " of a
    // warning, and the mark itself, are left out, so each text is expected to hold that mark.
    for (const std::string& text : job_warnings(w, context))
        warnings += (warnings.empty() ? "" : "\n\n") + text.substr(text.find(": ") + 2);
    // warn is a callback that may be unset, and the warnings are then not shown. They do not stop
    // the job, which starts either way.
    if (!warnings.empty() && w.warn) w.warn(warnings);
    // The kind is recorded only when the runner has taken the job, for job_finished to read. The
    // namespace is written out because plain go would name this member.
    if (runner_.start([&w] { tarnwell::go(w); })) job_ = JobKind::Go;
}

// An empty path means that no file was chosen; the callers in this class then return without doing
// anything.
QString ControlPanel::ask_file(const FileDialogSpec& spec) {
    return tarnwell::ask_file(choose_file_, this, spec);
}

ControlPanel::ChartPage& ControlPanel::chart(Page page) {
    return page == Page::GenotypeChart ? genotype_page_ : allele_page_;
}

const ControlPanel::ChartPage& ControlPanel::chart(Page page) const {
    return page == Page::GenotypeChart ? genotype_page_ : allele_page_;
}

GridView* ControlPanel::chart_view(Page page) const {
    return chart(page).view;
}

// Compares the visible caption, so renaming a button also changes how it is found. Null when the
// page has no such button, as with "Estimate" on the genotype page.
QPushButton* ControlPanel::chart_button(Page page, const QString& caption) const {
    for (QPushButton* b : chart(page).buttons)
        if (b->text() == caption) return b;
    return nullptr;
}

void ControlPanel::open_chart(Page page) {
    if (runner_.busy()) return;
    FileDialogSpec spec;
    spec.title = QStringLiteral("Open");
    // Each chart has its own key in the dialog settings.
    spec.folder_key =
        page == Page::GenotypeChart ? QStringLiteral("chart") : QStringLiteral("allele_chart");
    const QString path = ask_file(spec);
    if (path.isEmpty()) return;
    if (page == Page::GenotypeChart)
        open_genotype_file(ws(), this, path);
    else
        run_command(this, [&] { open_allele_chart(ws(), path.toStdString()); });
}

// Watches the scroll area of the Genotype Chart tab, on which the constructor installed it. Events
// of other kinds and other objects go on to QWidget.
bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    // A file dropped on the Genotype Chart page opens as File > Open would.
    if (watched == genotype_drop_target_ &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        // One cast serves both events, because Qt's drag-enter event derives from QDropEvent. When
        // several files are dropped, the first alone is looked at.
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        const bool file = !urls.isEmpty() && urls.first().isLocalFile() && !runner_.busy();
        if (!file) return false;
        // The drag-enter must be accepted too, or Qt would never send the drop. The file is opened
        // on the drop alone.
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            open_genotype_file(ws(), this, urls.first().toLocalFile());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ControlPanel::save_chart(Page page) {
    if (runner_.busy()) return;
    const bool genotype = page == Page::GenotypeChart;
    const QString path = ask_file(save_dialog(
        genotype ? QStringLiteral("Save Genotype Chart") : QStringLiteral("Save Allele Chart"),
        kDataFileFilter, 0, QStringLiteral("dat")));
    if (path.isEmpty()) return;
    // The writing runs inside run_command with the panel as parent, as opening does.
    run_command(this, [&] {
        if (genotype)
            save_genotype_chart(ws(), path.toStdString());
        else
            save_allele_chart(ws(), path.toStdString());
    });
}

void ControlPanel::clear_chart(Page page) {
    if (runner_.busy()) return;
    // The names are those that build_chart_area gives the two grid views. The namespace is needed
    // because this member has the same name.
    tarnwell::clear_chart(
        ws(), page == Page::GenotypeChart ? "GenotypeGrid" : "AlleleFrequencyGrid", true);
}

void ControlPanel::rotate_chart(Page page) {
    if (runner_.busy()) return;
    if (page == Page::GenotypeChart)
        rotate_genotype_chart(ws());
    else
        rotate_allele_chart(ws());
}

void ControlPanel::relabel_chart(Page page) {
    if (runner_.busy()) return;
    if (page == Page::GenotypeChart)
        relabel_genotype_chart(ws());
    else
        relabel_allele_chart(ws());
}

void ControlPanel::estimate_allele_chart() {
    if (runner_.busy()) return;
    // Caught here because an exception must not pass out of a slot into Qt's event loop.
    try {
        estimate_allele_frequencies(ws());
    } catch (const std::exception& e) {
        show_error_box(this, QString::fromStdString(e.what()));
    }
}

void ControlPanel::run_script() {
    if (runner_.busy()) return;
    FileDialogSpec spec;
    spec.title = QStringLiteral("Open");
    spec.folder_key = QStringLiteral("script");
    const QString path = ask_file(spec);
    if (!path.isEmpty()) run_script_file(path);
}

// Starts a script as a job and returns at once. True means that it was started, not that it
// succeeded; false means that the runner was busy or did not take it.
bool ControlPanel::run_script_file(const QString& path) {
    if (runner_.busy()) return false;
    // Shared by the job, which fills it in, and the panel, which reads it in job_finished, so it
    // lives until both have let go. The file name is copied into the job for the same reason: this
    // function may return before the job uses it.
    auto outcome = std::make_shared<ScriptOutcome>();
    Workspace& w = ws();
    const std::string file = path.toStdString();
    if (!runner_.start([&w, outcome, file] { *outcome = tarnwell::run_script(w, file); }))
        return false;
    job_ = JobKind::Script;
    script_outcome_ = outcome;
    return true;
}

// Asks the job to stop and returns. The controls come back when the runner reports that it is no
// longer busy.
void ControlPanel::cancel() {
    ws().request_cancel();
}

void ControlPanel::job_finished(const JobEnd& end) {
    // The kind is taken and cleared first, and the script's outcome is dropped before any return
    // below, so nothing of this job is left for the next one.
    const JobKind kind = job_;
    job_ = JobKind::None;
    QString message;
    if (kind == JobKind::Script && script_outcome_ && script_outcome_->end != ScriptEnd::Completed)
        message = QString::fromStdString(script_outcome_->message);
    script_outcome_.reset();
    // A cancel is never an error; a script's jobs log theirs in the memo.
    if (!end.cancelled && !end.error.isEmpty()) message = end.error;
    // Empty after a job without trouble. An error from the runner, unless the job was cancelled,
    // has by now replaced a script's own message.
    if (message.isEmpty()) return;
    const JobErrorView view = explain_job_error(ws(), message);
    if (view.genotype_cell) {
        // The cell the message names, selected where the user can mend it.
        GridView* grid = chart_view(Page::GenotypeChart);
        // The message's cell counts from 1, with x as the column and y as the row, while the table
        // model counts from 0 and takes the row first: x 3 and y 5 become index(4, 2).
        const QModelIndex cell =
            grid->model()->index(view.genotype_cell->y() - 1, view.genotype_cell->x() - 1);
        // A cell outside the present chart gives an invalid index. The page then stays as it is,
        // and the box alone tells of the error.
        if (cell.isValid()) {
            pages_->setCurrentWidget(genotype_drop_target_);
            grid->setCurrentIndex(cell);
            grid->scrollTo(cell);
        }
    }
    show_error_box(this, view.text);
}

}  // namespace tarnwell
