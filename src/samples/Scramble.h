#pragma once

#include <QString>

namespace orv {

// The key of the sample-file record. The record only lists the shipped example files; the
// scramble keeps it from being edited by hand, it protects no secret.
inline const QString kScrambleKey = QStringLiteral("quorvine");

// Scrambles the UTF-8 bytes of `text` with `key`: each byte b (1..255) becomes b + k, wrapped
// into 1..255, where k cycles through the key's codes. The result has one character per byte,
// carrying its value. Yields to pending events once per byte.
QString ScrambleText(const QString& text, const QString& key);

// The inverse of ScrambleText: for every text t, UnscrambleText(ScrambleText(t, k), k) == t.
QString UnscrambleText(const QString& text, const QString& key);

} // namespace orv
