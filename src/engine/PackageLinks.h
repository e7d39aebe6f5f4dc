#pragma once

#include <QString>

namespace orv {

// Whether the deck at `path` may name a place outside itself: true unless it is an Office Open
// XML package none of whose relationships has an external target. Linked objects, pictures,
// fills and themes of such a deck are all external relationships, so a deck told false here needs
// no walk over its shapes to cut links. Anything unreadable or unusual counts as true.
bool packageMayLinkOutside(const QString& path);

} // namespace orv
