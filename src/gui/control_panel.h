// "Control Panel": the job's options on five pages, the job buttons, the
// "System" box and the progress panel. Every option control shows the
// workspace's panel model and writes to it; the model's rules (enabling,
// bootstrap modes, chart sizes) act whoever made the change.
#pragma once
#include <QWidget>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/dialogs.h"
#include "shell/option_table.h"
#include "shell/progress_model.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace tarnwell {

class GridTableModel;
class GridView;
class JobRunner;
class ModelBridge;
class PlotView;
class QImageCanvas;
class Workspace;
struct JobEnd;
struct ScriptOutcome;

class ControlPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 823;
    static constexpr int kClientHeight = 584;

    ControlPanel(ModelBridge& bridge, JobRunner& runner, const FileChooser& choose_file,
                 QWidget* parent = nullptr);
    ~ControlPanel() override;

    QTabWidget* pages() const { return pages_; }
    // The edit, check box or spin edit of an option (nullptr for choices).
    QWidget* control(Opt id) const { return controls_[static_cast<size_t>(id)]; }
    // Item index (zero-based) of a choice.
    QAbstractButton* choice_item(Opt id, int index) const;
    // The bold caption of a group of the pages ("Bootstrap Options", ...).
    QLabel* group_caption(std::string_view group) const;
    // The control whose enabled state enable flag f (1..14) sets.
    QWidget* flag_widget(int f) const;
    QProgressBar* bar(Bar b) const { return bars_[static_cast<size_t>(b)]; }
    GridView* sibling_group_sizes() const { return sibling_view_; }
    QPushButton* go_button() const { return go_; }
    QPushButton* show_main_form_button() const { return show_main_; }
    QPushButton* run_script_button() const { return run_script_; }
    QPushButton* hide_button() const { return hide_; }
    QPushButton* cancel_button() const { return cancel_; }
    // "Threads" in the System box: the thread count of the next job.
    QSpinBox* threads_box() const { return threads_; }

    // The chart pages (Page::GenotypeChart, Page::AlleleChart): the grid and
    // the buttons by caption ("Open", "Save", "Clear", "Rotate", "Relabel").
    GridView* chart_view(Page page) const;
    QPushButton* chart_button(Page page, const QString& caption) const;
    // The plot pages' pictures, once attach_plot_images has made them.
    PlotView* histogram_view() const { return histogram_view_; }
    PlotView* coverage_view() const { return coverage_view_; }
    // Puts the workspace's two plot images on their pages.
    void attach_plot_images(QImageCanvas& histogram, QImageCanvas& coverage);

    // The job buttons' commands.
    void go();
    void run_script();
    // Runs the script file as a job, as Run Script does after its dialog.
    bool run_script_file(const QString& path);
    void cancel();
    // Shows the progress model's positions, counts and times left (on a
    // timer while a job runs).
    void sample_progress();
    // What a bar's text says of the time left.
    struct Pace {
        using Clock = std::chrono::steady_clock;
        bool started = false;
        int max = 0;
        int start_position = 0;
        Clock::time_point start{};
        std::optional<long long> seconds_left(int position, int hi, Clock::time_point now);
    };
    static constexpr int kLeastShown = 30;  // thousandths
    // The chart pages' buttons.
    void open_chart(Page page);
    void save_chart(Page page);
    void clear_chart(Page page);
    void rotate_chart(Page page);
    void relabel_chart(Page page);
    // The Allele Chart's "Estimate": frequencies from the Genotype Chart.
    void estimate_allele_chart();

  signals:
    void showMainFormRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Group;
    struct ChartPage {
        GridTableModel* model = nullptr;
        GridView* view = nullptr;
        std::vector<QPushButton*> buttons;
    };
    ChartPage& chart(Page page);
    const ChartPage& chart(Page page) const;
    QWidget* build_chart_area(Page page);
    QString ask_file(const FileDialogSpec& spec);
    void sample_plots();
    Workspace& ws() const;
    QWidget* build_tasks_page();
    QWidget* build_chart_page(Page page);
    QWidget* build_plot_page(const QString& name);
    QWidget* build_bottom();
    QWidget* build_progress_panel();
    QProgressBar* make_progress_bar(Bar b);
    QWidget* build_system_group();
    QLayout* build_job_buttons();
    Group* make_group(std::string_view caption);
    void add_option(Group& g, Opt id);
    QWidget* make_control(Opt id);
    void bind(Opt id);
    void show_option(Opt id);
    void apply_enabling();
    void set_busy(bool busy);
    void job_finished(const JobEnd& end);

    ModelBridge& bridge_;
    JobRunner& runner_;
    const FileChooser& choose_file_;
    QTabWidget* pages_ = nullptr;
    std::array<QWidget*, kOptionCount> controls_{};
    std::array<QButtonGroup*, kOptionCount> choices_{};
    std::vector<std::unique_ptr<Group>> groups_;
    std::array<QProgressBar*, ProgressModel::kBars> bars_{};
    std::array<Pace, ProgressModel::kBars> paces_{};
    std::array<bool, ProgressModel::kBars> moved_{};  // by any job since start
    ChartPage genotype_page_;
    ChartPage allele_page_;
    PlotView* histogram_view_ = nullptr;
    PlotView* coverage_view_ = nullptr;
    GridTableModel* sibling_model_ = nullptr;
    GridView* sibling_view_ = nullptr;
    QPushButton* go_ = nullptr;
    QPushButton* show_main_ = nullptr;
    QPushButton* run_script_ = nullptr;
    QPushButton* hide_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QSpinBox* threads_ = nullptr;
    QShortcut* cancel_key_ = nullptr;
    QWidget* genotype_drop_target_ = nullptr;  // the Genotype Chart page
    QTimer* progress_timer_ = nullptr;
    int updating_ = 0;  // > 0 while the window shows a model value
    // What the running job is, for its ending.
    enum class JobKind { None, Go, Script };
    JobKind job_ = JobKind::None;
    std::shared_ptr<ScriptOutcome> script_outcome_;
};

}  // namespace tarnwell
