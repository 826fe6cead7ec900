/*
 * Message boxes all go through one helper that blocks until the user answers. File dialogs have
 * two layers: ask_file settles the starting folder and stores the one the answer came from, while
 * run_file_dialog turns the spec into a Qt dialog and runs it. An empty path stands for no choice
 * in both layers.
 */
#include "gui/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "gui/window_settings.h"

namespace tarnwell {

namespace {
const QString kTitle = QStringLiteral("Tarnwell");

int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& text,
             QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, kTitle, text, buttons, parent);
    return box.exec();
}
}  // namespace

QString run_file_dialog(QWidget* parent, const FileDialogSpec& spec) {
    QFileDialog dialog(parent, spec.title);
    if (!spec.directory.isEmpty()) dialog.setDirectory(spec.directory);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!spec.filter.isEmpty()) {
        const QStringList filters = spec.filter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        // An index outside the list leaves the dialog's own first choice selected.
        if (spec.selected_filter >= 0 && spec.selected_filter < filters.size())
            dialog.selectNameFilter(filters[spec.selected_filter]);
    }
    if (spec.save) dialog.setDefaultSuffix(spec.default_suffix);
    if (spec.save && spec.suffix_follows_filter) {
        // Capturing by reference works because the dialog runs and ends inside this function,
        // while spec is still alive.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, &spec](const QString& filter) {
                // Matches only a filter with a single plain extension: "PNG (*.png)" gives "png",
                // while "All (*)" or a list of patterns falls back to the default suffix.
                static const QRegularExpression one(QStringLiteral(R"(\(\*\.(\w+)\))"));
                const QRegularExpressionMatch m = one.match(filter);
                dialog.setDefaultSuffix(m.hasMatch() ? m.captured(1) : spec.default_suffix);
            });
    }
    // Cancelling returns before chosen_filter is written, so the caller's value stays as it was.
    if (dialog.exec() != QDialog::Accepted) return {};
    // indexOf gives -1 for a filter not in the list; that is reported as 0.
    if (spec.chosen_filter)
        *spec.chosen_filter = std::max(
            0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString ask_file(const FileChooser& chooser, QWidget* parent, const FileDialogSpec& asked) {
    FileDialogSpec spec = asked;
    const QString key = spec.folder_key.isEmpty() ? spec.title : spec.folder_key;
    // A directory set by the caller wins over the remembered folder.
    if (spec.directory.isEmpty()) spec.directory = window_settings::last_folder(key);
    const QString path = chooser ? chooser(parent, spec) : run_file_dialog(parent, spec);
    // The folder is stored only for a real answer, so cancelling keeps the earlier one.
    if (!path.isEmpty()) window_settings::set_last_folder(key, QFileInfo(path).absolutePath());
    return path;
}

void show_error_box(QWidget* parent, const QString& message) {
    show_box(parent, QMessageBox::Critical, message, QMessageBox::Ok);
}

void show_warning_box(QWidget* parent, const QString& message) {
    show_box(parent, QMessageBox::Warning, message, QMessageBox::Ok);
}

bool ask_yes_no(QWidget* parent, const QString& question) {
    return show_box(parent, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

}  // namespace tarnwell
