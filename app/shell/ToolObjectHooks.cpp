#include "app/shell/ToolObjectHooks.h"

#include "app/shell/Child.h"

namespace vindral {

void ApplyToolObjectInteraction(TVindral_Child& Child, int Tool) {
  (void)Tool;
  // The object layer's interaction set (empty, or object editing for the
  // text tool) comes with object editing; until then the selection is
  // emptied, which is what every tool switch does to it.
  Child.View()->Objects().UnSelAllObjects();
}

void TextToolClick(TVindral_Child& Child, Qt::MouseButton Button, int X, int Y) {
  // Object editing and the text dialog fill this in: the object under the
  // point, a new text object there (left, none under it) or the text popup
  // (right, on an object).
  (void)Child;
  (void)Button;
  (void)X;
  (void)Y;
}

}  // namespace vindral
