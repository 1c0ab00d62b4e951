#include "imaging/secondary/GraphicKit.h"
namespace vindral {
#define PENDING(N) const TGraphicClassInfo N##Class{#N, [] { return std::unique_ptr<TGraphic>(); }};
PENDING(TTargaGraphic) PENDING(TPCXGraphic) PENDING(TRLAGraphic)
PENDING(TSGIGraphic) PENDING(TPSDGraphic) PENDING(TPPMGraphic) PENDING(TAutodeskGraphic)
PENDING(TCUTGraphic)
}
