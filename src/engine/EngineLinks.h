#pragma once

#include "engine/Engine.h"

#include <QString>
#include <com/sun/star/lang/XComponent.hpp>

namespace orv {

// The engine's own layer against decks that name files: in an opened presentation, an object
// linked to a file is replaced by the picture the deck stores for it, and a picture linked to a
// file is taken out, so that no linked content is written into a result. Runs on every slide,
// master and notes page, inside groups too. Throws RunError when the engine fails or overruns
// (`failure` begins the message), UNO exceptions as they come.
void cutLinks(Engine& engine, const css::uno::Reference<css::lang::XComponent>& document,
              const QString& failure);

} // namespace orv
