#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace orv::test {

// Whether `marker` (ASCII) is in `bytes`: as it is or in UTF-16, in the streams of a compound
// file, or in any zlib stream found in either, inflated (the .ppt format keeps embedded objects
// compressed), to a few levels.
bool containsMarker(const QByteArray& bytes, const QByteArray& marker);

// The pixels of `colour` (give or take a little, for compression) in the pages of the PDF
// `pdf`, drawn by ghostscript into `folder`; -1 when it cannot be drawn.
int pixelsOfColour(const QString& pdf, const QColor& colour, const QString& folder);

} // namespace orv::test
