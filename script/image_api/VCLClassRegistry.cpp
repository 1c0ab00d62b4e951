/*
 * Finds classes by name, first in a list of its own and then depth first in the tree of bridge
 * classes. RegisterClass asks GetClass before it adds to the list.
 */
#include "script/image_api/VCLClassRegistry.h"

#include <vector>

#include "script/engine/vsAnsiText.h"
#include "script/image_api/VCLPersistent.h"

namespace vindral::vcl {

namespace {

std::vector<TVCLClass>& Classes() {
  static std::vector<TVCLClass> AClasses;
  return AClasses;
}

TVCLClass FindInTree(const TVCLClassTree& ANode, const std::string& AName) {
  const TVCLClass C = ANode.RegisteredClass().VCLClass();
  // A class that does not descend from TPersistent is not returned, but its children are still
  // searched.
  if (SameText(VCLClassName(C), AName) && C->inherits(&TPersistent::staticMetaObject)) return C;
  for (int K = 0; K < ANode.Count(); ++K)
    if (const TVCLClass Found = FindInTree(ANode.Children(K), AName)) return Found;
  return nullptr;
}

}  // namespace

void RegisterClass(TVCLClass AClass) {
  // Null is ignored, and so is a name already known in either place, so the first registration
  // stays.
  if (!AClass || GetClass(VCLClassName(AClass))) return;
  Classes().push_back(AClass);
}

TVCLClass GetClass(const std::string& AClassName) {
  for (const TVCLClass C : Classes())
    if (SameText(VCLClassName(C), AClassName)) return C;
  return FindInTree(VCLClassTree(), AClassName);
}

}  // namespace vindral::vcl
