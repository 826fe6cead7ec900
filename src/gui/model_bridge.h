// Carries the workspace's change notifications to the window. Models tell
// their observers on the thread that made the change; this re-posts them to
// the UI thread, where the widgets live.
#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/option_table.h"

namespace tarnwell {

class GridModel;
class Workspace;

class ModelBridge : public QObject {
    Q_OBJECT

  public:
    explicit ModelBridge(Workspace& ws, QObject* parent = nullptr);
    ~ModelBridge() override;

    Workspace& workspace() const { return ws_; }

    // The grids a view may follow; each change of one reaches gridChanged.
    void watch_grid(GridModel& grid);

  signals:
    // A panel value changed: delivered at once on the UI thread, queued from
    // any other.
    void optionChanged(tarnwell::Opt id);
    // Memo lines in the order they were appended; a clear comes in its place.
    void memoCleared();
    void memoLinesAppended(const QStringList& lines);
    // Coalesced: one signal for any number of changes since the last one.
    void gridChanged(tarnwell::GridModel* grid);

  private:
    struct Relay;
    void flush_memo();

    Workspace& ws_;
    std::shared_ptr<Relay> relay_;
    std::vector<GridModel*> watched_;
};

}  // namespace tarnwell

Q_DECLARE_METATYPE(tarnwell::Opt)
