#pragma once

#include <QChar>
#include <QFontMetrics>
#include <QString>

namespace orv {

// `path` shortened to fit `width` pixels in `metrics`, so that the file name stays whole: the
// folders give way in their middle ("/home/…/Reports/q3.pptx"). Only a file name that does not
// fit by itself is shortened, in its middle, keeping its extension. A path that fits is
// returned as it is.
QString elidePath(const QString& path, const QFontMetrics& metrics, int width,
                  QChar separator = QLatin1Char('/'));

} // namespace orv
