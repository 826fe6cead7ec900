#include "gui/model_bridge.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <map>

#include "jobs/workspace.h"

namespace tarnwell {

// Shared with the observers, which outlive the bridge: once the bridge is
// gone they post nothing. The memo queue keeps the job's lines in order.
struct ModelBridge::Relay {
    std::mutex mutex;
    ModelBridge* target = nullptr;
    bool memo_cleared = false;
    bool memo_posted = false;
    QStringList memo_lines;
    std::map<GridModel*, bool> grid_posted;
};

ModelBridge::ModelBridge(Workspace& ws, QObject* parent)
    : QObject(parent), ws_(ws), relay_(std::make_shared<Relay>()) {
    qRegisterMetaType<tarnwell::Opt>();
    relay_->target = this;
    std::weak_ptr<Relay> weak = relay_;

    ws_.panel.add_observer([weak](Opt id) {
        auto relay = weak.lock();
        if (!relay) return;
        std::unique_lock lock(relay->mutex);
        ModelBridge* target = relay->target;
        if (!target) return;
        if (QThread::currentThread() == target->thread()) {
            lock.unlock();
            emit target->optionChanged(id);
        } else {
            QMetaObject::invokeMethod(
                target, [target, id] { emit target->optionChanged(id); }, Qt::QueuedConnection);
        }
    });

    auto queue_memo = [weak](auto&& change) {
        auto relay = weak.lock();
        if (!relay) return;
        bool flush_now = false;
        {
            std::lock_guard lock(relay->mutex);
            if (!relay->target) return;
            change(*relay);
            if (QThread::currentThread() == relay->target->thread()) {
                flush_now = true;
            } else if (!relay->memo_posted) {
                relay->memo_posted = true;
                ModelBridge* target = relay->target;
                QMetaObject::invokeMethod(
                    target, [target] { target->flush_memo(); }, Qt::QueuedConnection);
            }
        }
        // On the UI thread the queue (with any lines a job left in it) goes
        // out at once, so the view is never behind its own changes.
        if (flush_now) relay->target->flush_memo();
    };
    ws_.memo.add_observer(
        [queue_memo](const std::string& line) {
            queue_memo([&line](Relay& r) { r.memo_lines.push_back(QString::fromStdString(line)); });
        },
        [queue_memo] {
            queue_memo([](Relay& r) {
                r.memo_lines.clear();
                r.memo_cleared = true;
            });
        });
}

ModelBridge::~ModelBridge() {
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

void ModelBridge::flush_memo() {
    bool cleared = false;
    QStringList lines;
    {
        std::lock_guard lock(relay_->mutex);
        cleared = relay_->memo_cleared;
        lines.swap(relay_->memo_lines);
        relay_->memo_cleared = false;
        relay_->memo_posted = false;
    }
    if (cleared) emit memoCleared();
    if (!lines.isEmpty()) emit memoLinesAppended(lines);
}

void ModelBridge::watch_grid(GridModel& grid) {
    if (std::find(watched_.begin(), watched_.end(), &grid) != watched_.end()) return;
    watched_.push_back(&grid);
    std::weak_ptr<Relay> weak = relay_;
    GridModel* g = &grid;
    grid.add_observer([weak, g] {
        auto relay = weak.lock();
        if (!relay) return;
        std::lock_guard lock(relay->mutex);
        ModelBridge* target = relay->target;
        if (!target || relay->grid_posted[g]) return;
        relay->grid_posted[g] = true;
        QMetaObject::invokeMethod(
            target,
            [target, g, weak] {
                if (auto r = weak.lock()) {
                    std::lock_guard inner(r->mutex);
                    r->grid_posted[g] = false;
                }
                emit target->gridChanged(g);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tarnwell
