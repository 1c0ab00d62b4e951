/*
 * Defines class infos by name whose factories return null instead of a graphic.
 */
#include "imaging/secondary/GraphicKit.h"
namespace vindral {
#define PENDING(N) const TGraphicClassInfo N##Class{#N, [] { return std::unique_ptr<TGraphic>(); }};
PENDING(TRLAGraphic)
PENDING(TSGIGraphic) PENDING(TPSDGraphic) PENDING(TAutodeskGraphic)
PENDING(TCUTGraphic)
}
