#pragma once

#include <QString>

namespace orv {

// Where every value lives: application "Velmora", section "Orvalis".
inline const QString kSettingsApp = QStringLiteral("Velmora");
inline const QString kSettingsSection = QStringLiteral("Orvalis");

// The stored text when the key exists (also when it is empty), otherwise `defaultValue`.
// A store that cannot be read raises a RunError.
QString ReadSetting(const QString& app, const QString& section, const QString& key,
                    const QString& defaultValue);

// Creates or replaces the value and puts it on disk at once; a store that cannot be written
// raises a RunError instead of losing the value.
void WriteSetting(const QString& app, const QString& section, const QString& key,
                  const QString& value);

// The program's own section.
QString readSetting(const QString& key, const QString& defaultValue);
void writeSetting(const QString& key, const QString& value);

// A setting text read as a Boolean: "True"/"False", or a number (non-zero is on).
// Anything else is a type mismatch (error 13).
bool ToBoolean(const QString& text);

// The text form of a Boolean: "True" or "False".
QString booleanText(bool value);

} // namespace orv
