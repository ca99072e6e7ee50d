#pragma once

#include "CatalogueView.h"
#include "Text.h"

#include <QStringList>

// The titles as the server sends them on a connection in `charset`.
inline TitleBatch batchOf(const QStringList &titles, Charset charset)
{
    TitleBatch batch;
    for (const QString &title : titles)
        batch.append(encodeText(title, charset));
    return batch;
}
