#pragma once
// Types shared by the foundation's controls: the alignments, bevels and event
// signatures that the dialogs of the program set and assign.

#include <QChar>
#include <QColor>
#include <QObject>
#include <functional>

#include "foundation/system/Colors.h"

namespace vindral {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBevelStyle { bsLowered, bsRaised };
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// Sender is the control (or, for the button edit, the button) that fired.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// Key is a Qt key code; setting it to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
// Key is the typed character; setting it to 0 swallows it.
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;

}  // namespace vindral
