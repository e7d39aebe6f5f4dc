#pragma once

#include "engine/Engine.h"

#include <QString>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <memory>

namespace orv {

class WorkCopy;

// A presentation loaded in an engine, and the file it came from (never written).
struct LoadedPresentation {
    css::uno::Reference<css::lang::XComponent> document;
    QString sourcePath; // absolute
    // The copy the engine opened, kept while the document may still read from it.
    std::shared_ptr<WorkCopy> workCopy;
};

// Opens `fileName` in the engine hidden and read-only, with macros never run, links never
// updated and every question of the engine answered with "abort". The engine opens a copy in
// its work folder (see WorkCopy), and the links of the opened deck are cut (see cutLinks). Fails
// with RunError 440
// ("Cannot open <file>: ...") for a missing, empty or unreadable file, a password-protected
// deck, a damaged package, a document that is not a presentation, and an engine that stops or
// overruns the open limit.
// What a deck is opened with: hidden, read-only, its macros never run and its links never
// updated, every question answered by `handler`. On 7.4 the engine's own defaults for an open
// through the API already hold the macros back; these say so whatever a later engine defaults to.
css::uno::Sequence<css::beans::PropertyValue>
openArguments(const css::uno::Reference<css::task::XInteractionHandler>& handler);

LoadedPresentation openPresentation(Engine& engine, const QString& fileName);

// Writes the presentation to `fileName` in the format its extension names. The engine writes
// into its work folder; the result is copied into a private folder of ours inside the target
// folder (see SaveFolder) and renamed over the target only when complete; the folder goes on every
// path, so a failed save leaves neither a partial file, nor the engine's own temporary files, nor a
// damaged existing one. The source file is never written. `extraArgs` go to the export with the
// filter (a password, say). Fails with RunError 440 ("Cannot save <file>: ..."); a full disk is
// "the disk is full".
void savePresentation(Engine& engine, const LoadedPresentation& presentation,
                      const QString& fileName,
                      const css::uno::Sequence<css::beans::PropertyValue>& extraArgs = {});

// Closes a document, quietly and within the engine's call limit.
void closeDocument(Engine& engine,
                   const css::uno::Reference<css::lang::XComponent>& document) noexcept;

// The engine's export filter for a file-name extension (without the dot, any letter case):
// "ppt" gives "MS PowerPoint 97". Empty when the extension names no presentation format.
QString filterForExtension(const QString& extension);

// The extensions filterForExtension knows, for messages.
QString knownSaveExtensions();

} // namespace orv
