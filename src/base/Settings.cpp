/*
 * Reads and writes string settings in the user's native QSettings store and turns store failures
 * into RunErrors. It also converts setting texts to and from Booleans. Each call opens a fresh
 * QSettings, and each write is synced at once.
 */
#include "base/Settings.h"

#include "base/RunError.h"

#include <QSettings>

namespace orv {

namespace {

// AccessError becomes PermissionDenied and FormatError becomes PathFileAccess, both naming the
// store's file.
void raiseOnFailure(const QSettings& store) {
    switch (store.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw RunError(err::PermissionDenied,
                       QStringLiteral("Permission denied: %1").arg(store.fileName()));
    case QSettings::FormatError:
        throw RunError(err::PathFileAccess,
                       QStringLiteral("The settings file is damaged: %1").arg(store.fileName()));
    }
}

} // namespace

QString ReadSetting(const QString& app, const QString& section, const QString& key,
                    const QString& defaultValue) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, app);
    // The status is checked before the lookup, so an unreadable store raises an error instead of
    // quietly returning the default.
    raiseOnFailure(store);
    store.beginGroup(section);
    if (!store.contains(key))
        return defaultValue;
    return store.value(key).toString();
}

void WriteSetting(const QString& app, const QString& section, const QString& key,
                  const QString& value) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, app);
    store.beginGroup(section);
    store.setValue(key, value);
    // sync() writes to disk now and updates the status, which is why the check comes after it.
    store.sync();
    raiseOnFailure(store);
}

QString readSetting(const QString& key, const QString& defaultValue) {
    return ReadSetting(kSettingsApp, kSettingsSection, key, defaultValue);
}

void writeSetting(const QString& key, const QString& value) {
    WriteSetting(kSettingsApp, kSettingsSection, key, value);
}

// The words are matched after trimming and regardless of case, then any number is tried: " true "
// is true, "0" false, "2.5" true, and "yes" raises a type mismatch.
bool ToBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool numeric = false;
    const double value = t.toDouble(&numeric);
    if (numeric)
        return value != 0.0;
    throw RunError(err::TypeMismatch,
                   QStringLiteral("Type mismatch: \"%1\" is not a Boolean").arg(text));
}

QString booleanText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace orv
