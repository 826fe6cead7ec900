#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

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
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!spec.filter.isEmpty()) {
        const QStringList filters = spec.filter.split(QStringLiteral(";;"));
        dialog.setNameFilters(filters);
        if (spec.selected_filter >= 0 && spec.selected_filter < filters.size())
            dialog.selectNameFilter(filters[spec.selected_filter]);
    }
    if (spec.save) dialog.setDefaultSuffix(spec.default_suffix);
    if (spec.save && spec.suffix_follows_filter) {
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, &spec](const QString& filter) {
                static const QRegularExpression one(QStringLiteral(R"(\(\*\.(\w+)\))"));
                const QRegularExpressionMatch m = one.match(filter);
                dialog.setDefaultSuffix(m.hasMatch() ? m.captured(1) : spec.default_suffix);
            });
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    if (spec.chosen_filter)
        *spec.chosen_filter = std::max(
            0, static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())));
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString ask_file(const FileChooser& chooser, QWidget* parent, const FileDialogSpec& spec) {
    return chooser ? chooser(parent, spec) : run_file_dialog(parent, spec);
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
