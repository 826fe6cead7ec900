// The message boxes and file dialogs of the window, titled "Tarnwell".
#pragma once
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace tarnwell {

// What a file dialog asks for. The filter is in Qt's form ("A (*.a);;B (*)").
struct FileDialogSpec {
    bool save = false;
    QString title;
    QString filter;
    int selected_filter = 0;  // zero-based
    QString default_suffix;   // save dialogs only
    // A save dialog whose filter names one extension ("PNG (*.png)") adds
    // that one to a bare name instead of the default suffix.
    bool suffix_follows_filter = false;
    // When set, receives the filter the user left selected (zero-based).
    int* chosen_filter = nullptr;
    // The dialogs sharing a key start in the folder the last of them was
    // left in (remembered between runs); none: the title is the key.
    QString folder_key;
    // Where the dialog starts; filled from the key when empty.
    QString directory;
};

// A save dialog: title, filter, the filter selected and the default suffix.
inline FileDialogSpec save_dialog(QString title, QString filter, int selected, QString suffix) {
    FileDialogSpec spec;
    spec.save = true;
    spec.title = std::move(title);
    spec.filter = std::move(filter);
    spec.selected_filter = selected;
    spec.default_suffix = std::move(suffix);
    return spec;
}

// The save dialog of the main window and of the chart pages.
inline const QString kDataFileFilter =
    QStringLiteral("Data File (*.dat);;Text File (*.txt);;All (*)");

// The import dialog: one filter per format, then all files (read by name).
inline const QString kImportFilter =
    QStringLiteral("GENEPOP (*.gen *.txt);;Table (*.csv *.tsv *.txt);;SNP matrix (*.raw *.txt);;"
                   "COLONY (*.dat *.DAT);;All (*)");

// Shows the dialog (a save dialog asks before overwriting a file); the chosen
// file, or an empty text when the user cancelled.
QString run_file_dialog(QWidget* parent, const FileDialogSpec& spec);

// Returns the chosen file; tests put their own in place of run_file_dialog.
using FileChooser = std::function<QString(QWidget* parent, const FileDialogSpec& spec)>;

// The chooser's answer, or the platform's dialog where no chooser is set;
// starts in the dialog's last folder and remembers the new one.
QString ask_file(const FileChooser& chooser, QWidget* parent, const FileDialogSpec& spec);

// Modal boxes with one OK button.
void show_error_box(QWidget* parent, const QString& message);

// Runs a menu or button command; a failure is shown in the error box and
// leaves the window as it was. True when the command completed.
template <class F>
bool run_command(QWidget* parent, F&& command) {
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        show_error_box(parent, QString::fromStdString(e.what()));
        return false;
    }
}
void show_warning_box(QWidget* parent, const QString& message);
// Yes and No buttons; true for Yes.
bool ask_yes_no(QWidget* parent, const QString& question);

}  // namespace tarnwell
