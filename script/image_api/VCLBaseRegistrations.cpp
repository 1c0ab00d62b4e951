#include "script/image_api/VCLBaseRegistrations.h"

#include "script/image_api/VCLWinControl.h"
#include "script/image_api/VCLWrapper.h"

namespace vindral::vcl {

void RegisterVCLBase() {
  // Destroy frees the native object with its script object.
  VCLClassTree().RegisteredClass().AddMethod(std::make_unique<TVCLMethodResponseObj>(TVCLMethodResponseObj{
      "Destroy",
      vmkDestructor,
      2,
      {},
      "",
      [](const TVCLMethodResponseObj&, TProgramInfo&, TExternalObject& AExternal) { AExternal.Reset(); },
      ""}));
  RegisterVCLClass(&TWinControl::staticMetaObject, true);
  RegisterVCLProperty(&TObject::staticMetaObject, "ClassName",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        ResultStr(I, VCLClassName(AExternal.Ref<QObject>().metaObject()));
                      },
                      "String", {});
  RegisterVCLProperty(&TComponent::staticMetaObject, "ComponentCount",
                      [](const TVCLMethodResponseObj&, TProgramInfo& I, TExternalObject& AExternal) {
                        int ACount = 0;
                        for (QObject* C : AExternal.Ref<QObject>().children())
                          if (qobject_cast<TComponent*>(C)) ++ACount;
                        Result(I, Variant(int32_t(ACount)));
                      },
                      "Integer", {});
}

}  // namespace vindral::vcl
