// What the window remembers between runs, in the platform's place for
// settings: the recent chart files, the last folder of each file dialog,
// window geometry and the Threads box. The panel's options are not kept
// here; Save Options writes them to a script the user names.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tarnwell::window_settings {

inline constexpr int kRecentFiles = 8;

// Most recent first, without files that have gone.
QStringList recent_files();
void add_recent_file(const QString& path);

// "" when the dialog has not been used yet.
QString last_folder(const QString& dialog);
void set_last_folder(const QString& dialog, const QString& folder);

QByteArray geometry(const QString& window);
void set_geometry(const QString& window, const QByteArray& geometry);

std::optional<int> threads();
void set_threads(int threads);

}  // namespace tarnwell::window_settings
