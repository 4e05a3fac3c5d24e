// The live preview module's one entry point, which the window looks up by name on the first F12.
#include "LivePreview.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT Preview* quorvel_create_preview(Preview::PageSource page, Preview::SizeSource size,
                                                         QObject* parent)
{
    return createLivePreview(std::move(page), std::move(size), parent);
}
