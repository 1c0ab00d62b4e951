#pragma once
// The registrations every script sees in "ClassWrapper": TObject to
// TWinControl with Destroy, Create, ClassName, the component list and
// Parent.

namespace vindral::vcl {

void RegisterVCLBase();

}  // namespace vindral::vcl
