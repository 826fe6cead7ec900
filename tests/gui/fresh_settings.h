// The window's remembered settings go to a folder of the test run's own,
// empty at its start, never to the user's.
#pragma once
#include <QSettings>
#include <QTemporaryDir>

namespace {
struct FreshSettings {
    QTemporaryDir dir;
    FreshSettings() {
        for (QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(f, QSettings::UserScope, dir.path());
    }
};
const FreshSettings fresh_settings;
}  // namespace
