#pragma once
// Where the tools meet the object editing of the view: the interaction a
// tool switch leaves on the object layer, and the text tool's click.

#include <Qt>

namespace vindral {

class TVindral_Child;

// A tool switch: no object interaction, or object editing for the text
// tool (Tool 17); the object selection is emptied.
void ApplyToolObjectInteraction(TVindral_Child& Child, int Tool);
// A click of the text tool at client (X, Y): on empty image the left button
// creates a text object there.
void TextToolClick(TVindral_Child& Child, Qt::MouseButton Button, int X, int Y);

}  // namespace vindral
