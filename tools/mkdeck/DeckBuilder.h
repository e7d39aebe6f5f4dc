#pragma once

#include "mkdeck/DeckDescription.h"
#include "mkdeck/ZipWriter.h"

#include <QByteArray>
#include <QString>
#include <map>

namespace orv {
class Engine;
}

namespace orv::mkdeck {

// The picture a description describes, as PNG bytes: its file, or one drawn here from its style and
// seed (the same bytes on every build).
QByteArray pictureBytes(const PictureDescription& description);

// Builds the deck in the engine and writes it to `fileName` in the format its extension names
// (.pptx, .ppt, .odp, ...). With a password the file is encrypted (OOXML and ODF formats only).
// Throws RunError.
void buildDeck(Engine& engine, const DeckDescription& description, const QString& fileName,
               const QString& password = QString());

// A word-processor document (a minimal .docx package) under `fileName`, whatever its extension.
void writeWordDocument(const QString& fileName, const QString& text);

// The parts of a ZIP package (an OOXML or ODF document) by name, read through the engine.
std::map<QString, QByteArray> readPackage(Engine& engine, const QString& fileName);
// Writes `parts` as a ZIP package, [Content_Types].xml first as OOXML wants it.
void writePackage(const std::map<QString, QByteArray>& parts, const QString& fileName,
                  ZipWriter::Method method = ZipWriter::Method::Stored);

// Rewrites the OOXML deck `deck` so that its pictures are linked to `linkedFile` (relationships
// with TargetMode="External") instead of embedded, and writes the result to `fileName`. The
// engine writes linked pictures embedded, so the package is rewritten here.
void writeLinkedPictureDeck(Engine& engine, const QString& deck, const QString& linkedFile,
                            const QString& fileName);

} // namespace orv::mkdeck
