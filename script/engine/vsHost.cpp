#include "script/engine/vsHost.h"

namespace vindral {

void AddFunctions(TvsUnit& AUnit, const std::vector<TFuncDecl>& ADecls) {
  for (const TFuncDecl& D : ADecls) AUnit.AddFunction(D.Name, D.Params, D.ResultType, D.OnEval);
}

}  // namespace vindral
