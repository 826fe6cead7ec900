/*
 * Keeps the window's remembered state in QSettings under fixed keys. A QSettings is made within
 * each call, so nothing is cached here and a getter reads what is stored at that moment. Folders
 * and geometries get one key per dialog or window name.
 */
#include "gui/window_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace tarnwell::window_settings {

namespace {
const QString kRecent = QStringLiteral("recent_files");
}  // namespace

QStringList recent_files() {
    QStringList out;
    for (const QString& path : QSettings().value(kRecent).toStringList())
        if (QFileInfo::exists(path)) out << path;
    return out;
}

void add_recent_file(const QString& path) {
    // The stored list is compared by absolute path, so a relative and a full name for one file
    // share an entry, which moves to the front.
    const QString full = QFileInfo(path).absoluteFilePath();
    QSettings settings;
    QStringList list = settings.value(kRecent).toStringList();
    list.removeAll(full);
    list.prepend(full);
    while (list.size() > kRecentFiles) list.removeLast();
    settings.setValue(kRecent, list);
}

QString last_folder(const QString& dialog) {
    return QSettings().value(QStringLiteral("folders/") + dialog).toString();
}

void set_last_folder(const QString& dialog, const QString& folder) {
    QSettings().setValue(QStringLiteral("folders/") + dialog, folder);
}

QByteArray geometry(const QString& window) {
    return QSettings().value(QStringLiteral("geometry/") + window).toByteArray();
}

void set_geometry(const QString& window, const QByteArray& geometry) {
    QSettings().setValue(QStringLiteral("geometry/") + window, geometry);
}

std::optional<int> threads() {
    bool ok = false;
    const int n = QSettings().value(QStringLiteral("threads")).toInt(&ok);
    // A key not yet stored fails the conversion, so it gives nullopt just as 0 does.
    if (!ok || n < 1) return std::nullopt;
    return n;
}

void set_threads(int threads) {
    QSettings().setValue(QStringLiteral("threads"), threads);
}

}  // namespace tarnwell::window_settings
