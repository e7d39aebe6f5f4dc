#pragma once

#include "engine/EngineDocuments.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace orv {

class Engine;

// What a check of a converted file compares of one shape of a slide. Shapes inside groups are
// taken one by one; groups themselves are not compared.
struct ShapeFacts {
    enum class Kind { Shape, Picture, Chart, Object, Table };
    enum class Fill { None, Solid, Gradient, Pattern, Picture };
    Kind kind = Kind::Shape;
    // The text as a person reads it, white space collapsed; fields (slide numbers, dates) are
    // left out when the comparison must not see them, as they render differently in each
    // format. A table's cells, one after another.
    QString text;
    Fill fill = Fill::None;
    QRect rect; // in 1/100 mm on the slide
};

struct SlideFacts {
    QList<ShapeFacts> shapes;
    QString notes; // as `text` above
};

using DeckFacts = QList<SlideFacts>;

// How texts are read: as the engine shows them, fields included, or without their fields.
enum class FieldTexts { Kept, LeftOut };

// Reads what is compared of every slide of a loaded presentation. Throws RunError when the
// engine fails, and uno::Exception.
DeckFacts readDeckFacts(Engine& engine, const css::uno::Reference<css::lang::XComponent>& document,
                        const QString& failure, FieldTexts fields = FieldTexts::LeftOut);

// What the result lacks against the source, each for a person to read, e.g. "slide 1: the text
// of 1 shape became part of a picture"; empty when nothing was lost.
QStringList describeLosses(const DeckFacts& source, const DeckFacts& result);

// Opens `savedFile` (the file `source` was just saved as) in the same engine and compares it
// with `source`, which stays open. Fails with RunError 440 when the result cannot be opened
// again; a comparison that cannot be completed is reported as its one entry.
QStringList verifySavedPresentation(Engine& engine, const LoadedPresentation& source,
                                    const QString& savedFile);

} // namespace orv
