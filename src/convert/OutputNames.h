#pragma once

#include <QHash>
#include <QString>
#include <mutex>

namespace orv {

// The output names handed out during one run. Real archives hold many "Presentation1.pptx" in
// different folders: the first of them gets "Presentation1.ppt", the next ones
// "Presentation1 (2).ppt", "Presentation1 (3).ppt", so that no result of the run replaces another.
// A file that existed before the run is not protected: it is replaced, as a single save would.
// Safe to use from several threads.
class OutputNameClaims {
public:
    struct Claim {
        QString path;
        bool renamed = false;
    };

    // The path `source` is to write instead of `wanted`: `wanted` itself unless another source
    // of this run claimed it, otherwise the first "<base> (k).<ext>", k = 2, 3, ..., that no
    // source claimed. The same source asking again for the same name gets the same answer.
    Claim claim(const QString& source, const QString& wanted);

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_ownerOf;             // claimed path -> source
    QHash<QPair<QString, QString>, Claim> m_given; // (source, wanted) -> claim
};

} // namespace orv
