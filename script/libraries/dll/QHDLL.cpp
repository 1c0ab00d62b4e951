// Unit QHDLL: loading shared libraries, declaring their functions and
// calling them.

#include <dlfcn.h>

#include <string>

#include "script/libraries/dll/DLLCall.h"
#include "script/libraries/dll/vsQHExtLibModule.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"

namespace vindral::dlllib {

using namespace qhlib;

// Fills the unit with the class TDLLFunc and the global functions. The lambdas that load, free and
// declare each hold their own copy of the shared pointer, so the library table lives as long as
// one of them does.
void DeclareDLL(TvsUnit& U, const std::shared_ptr<TvsQHExtLib::TLibraries>& ALibraries) {
  U.AddForward("TDLLFunc");
  TvsClass& C = U.AddClass("TDLLFunc");
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
    // An object already there is kept: DeclareDLLFunc hands over a filled one, and a plain Create
    // from a script starts with an empty one.
    if (!E) E = TExternalObject::Owned(new TDLLFunc);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) {
    E.Ref<TDLLFunc>();
    E.Reset();
  });
  for (int N = 0; N <= 12; ++N) {
    std::vector<TvsParam> AParams;
    for (int I = 1; I <= N; ++I) AParams.emplace_back("P" + std::to_string(I), "Variant");
    // N is captured by value because the lambda outlives the loop; the arguments are fetched by
    // the names P1 to PN given above.
    C.AddMethod("Call" + std::to_string(N), AParams, "Boolean", [N](TProgramInfo& I, TExternalObject& E) {
      std::vector<Variant> AArgs;
      for (int K = 1; K <= N; ++K) AArgs.push_back(I.GetValue("P" + std::to_string(K)));
      Result(I, Variant(E.Ref<TDLLFunc>().Call(AArgs)));
    });
  }
  C.AddMethod("Result", {}, "Variant",
              [](TProgramInfo& I, TExternalObject& E) { Result(I, E.Ref<TDLLFunc>().Result); });
  C.AddMethod("VarResult", {{"Index", "Integer"}}, "Variant",
              [](TProgramInfo& I, TExternalObject& E) { Result(I, E.Ref<TDLLFunc>().VarResult(Int(I, "Index"))); });

  U.AddFunction("LoadLibrary", {{"Name", "String"}}, "Integer",
                [ALibraries](TProgramInfo& I) { Result(I, Variant(ALibraries->Load(Str(I, "Name")))); });
  U.AddFunction("FreeLibrary", {{"Handle", "Integer"}}, "", [ALibraries](TProgramInfo& I) {
    // 0 is what a failed LoadLibrary returned, so freeing it does nothing.
    if (const int32_t H = Int(I, "Handle")) ALibraries->Free(H);
  });
  for (int N = 0; N <= 12; ++N) {
    std::vector<TvsParam> AParams = {
        {"Handle", "Integer"}, {"Name", "String"}, {"CallType", "Integer"}, {"ResType", "Integer"}};
    for (int K = 1; K <= N; ++K) AParams.emplace_back("ParType" + std::to_string(K), "Integer");
    U.AddFunction("DeclareDLLFunc" + std::to_string(N), AParams, "TDLLFunc", [N, ALibraries](TProgramInfo& I) {
      auto* F = new TDLLFunc;
      F->Handle = int32_t(uint32_t(uint64_t(int64_t(Int(I, "Handle")))));
      F->Name = Str(I, "Name");
      F->Library = ALibraries->Find(F->Handle);
      // An unknown handle, an empty name or a missing symbol leaves Proc null, and Call then gives
      // False.
      if (F->Library && !F->Name.empty()) F->Proc = ::dlsym(F->Library->Handle, F->Name.c_str());
      F->CallType = uint8_t(Int(I, "CallType"));
      // Slot 0 holds the result type, which leaves slots 1 to 12 for the parameters.
      F->Types[0] = uint8_t(Int(I, "ResType"));
      std::vector<int32_t> ATypes;
      for (int K = 1; K <= N; ++K) ATypes.push_back(Int(I, ("ParType" + std::to_string(K)).c_str()));
      F->DeclareParams(ATypes);
      // Running Create with F as its object wraps F for the script and hands over its ownership.
      IInfoPtr ACreate = I.GetVars("TDLLFunc")->GetConstructor("Create", TExternalObject::Owned(F));
      I.SetResult(ACreate->Call()->Value());
    });
  }
}

}  // namespace vindral::dlllib
