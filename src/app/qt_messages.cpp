/*
 * Recognizes one Qt message by its prefix, whatever text follows.
 */
#include "app/qt_messages.h"

#include <QLatin1String>

bool is_runtime_dir_note(const QString& text) {
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}
