#pragma once

#include "engine/EngineOptions.h"
#include "mkdeck/DeckDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv {
class Engine;
}

namespace orv::test {

// Engine options for tests: profiles and the record in the test home that CTest sets up, the
// record of its own for each test program.
EngineOptions testEngineOptions();

// The fixtures of the conversion tests, made through the engine into `folder`.
struct DeckFixtures {
    QString deck;            // title slide, bullets, a picture and a table (.pptx)
    QByteArray pictureBytes; // the PNG embedded in `deck`
    QString linkedDeck;      // `deck` with its picture linked to `outsidePicture`
    QString outsidePicture;
    QByteArray outsideBytes;
    QString passwordDeck; // an encrypted .pptx
    QString wordDocument; // a word-processor document named .pptx
    QString emptyFile;    // zero bytes, named .pptx
    QString corruptZip;   // the first half of `deck`
    QString drawing;      // a PDF of `deck`: the engine opens it as a drawing
};

mkdeck::DeckDescription fixtureDeckDescription();
// Two slides of shapes whose fills the .ppt format does not keep as they are: a pattern (slide
// 1: the shape and its text are drawn into a picture) and a picture in an ellipse (slide 2: a
// solid colour instead); beside them a plain shape and a gradient, which it keeps.
mkdeck::DeckDescription lossyFillsDeckDescription();
// What the format keeps: plain text, bullets, tables, notes ending in a slide-number field,
// grouped shapes, pictures and charts.
mkdeck::DeckDescription keptContentDeckDescription();
DeckFixtures makeDeckFixtures(Engine& engine, const QString& folder);

// The texts of each slide read back through the engine: titles, body text and table cells, one
// entry per line, sorted within each slide.
QList<QStringList> slideTexts(Engine& engine, const QString& path);

// Running processes (zombies excluded) that `parentPid` started, and those of them that are
// engines (soffice.bin).
QList<qint64> childProcessesOf(qint64 parentPid);
QList<qint64> engineProcessesOf(qint64 parentPid);
// The work folder of the engine process `enginePid` (see WorkCopy), from its command line.
QString engineWorkFolder(qint64 enginePid);
// True while `pid` is a process that has not ended (a zombie has ended).
bool processRuns(qint64 pid);

// The names in a folder (hidden ones included), sorted.
QStringList folderListing(const QString& folder);

QByteArray readAll(const QString& path);

} // namespace orv::test
