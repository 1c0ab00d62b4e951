// Editing text and memo objects where they stand: the edit box or the memo
// editor laid over the object, styled like it, and the text written back
// when the edit ends.
#include <QFontMetrics>
#include <QKeyEvent>

#include "app/shell/PxEdit.h"
#include "app/shell/PxTextEdit.h"
#include "app/shell/RasterVect.h"
#include "app/vector/PxCanvas.h"

namespace vindral {

namespace {

// The fraction is dropped toward zero: 12.9 gives 12 and -3.7 gives -3.
int Trunc(double V) {
  return static_cast<int>(V);
}

}  // namespace

// Both editors are children of the viewport, so their geometry is in viewport pixels and Qt
// deletes them along with it.
void TRasterVect::CreateTextEditors() {
  FTextEdit = new TPxEdit(viewport());
  FMemoEdit = new TPxTextEdit(viewport());
  FTextEdit->OnKeyDown = [this](int& Key, Qt::KeyboardModifiers Shift) { TextEditKey(Key, Shift); };
  QObject::connect(FTextEdit, &QLineEdit::textChanged, this, [this] { TextEditChanged(); });
  FMemoEdit->OnKeyDown = [this](int& Key, Qt::KeyboardModifiers Shift) {
    if (OnTextKeyDown) OnTextKeyDown(FMemoEdit, Key, Shift);
    if (Key == Qt::Key_Escape) {
      Key = 0;
      CancelInteraction();
    }
  };
  FMemoEdit->OnCursorMoved = [this] {
    if (OnTextEditCursorMoved) OnTextEditCursorMoved();
  };
}

// OnTextKeyDown runs before Return and Escape are tested. Return reports a vectorial change after
// the cancel; Escape undoes in the edit box before it.
void TRasterVect::TextEditKey(int& Key, Qt::KeyboardModifiers Shift) {
  if (OnTextKeyDown) OnTextKeyDown(FTextEdit, Key, Shift);
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    Key = 0;
    CancelInteraction();
    FObjects.DoVectorialChanged();
  } else if (Key == Qt::Key_Escape) {
    Key = 0;
    FTextEdit->undo();
    CancelInteraction();
  }
}

void TRasterVect::TextEditChanged() {
  TPxVObject* O = FObjects.GetObj(FObjEditing);
  if (!O || O->Kind != ievkTEXT || !FTextEdit->isVisible() || !O->TextAutoSize) return;
  const QFontMetrics M(FTextEdit->font());
  const int TW = M.horizontalAdvance(FTextEdit->text()), MW = M.horizontalAdvance(QStringLiteral("M"));
  FTextEdit->resize(TW, FTextEdit->height());
  // X2 is in object units, so pixels are divided by the zoom, with room for one more M while
  // typing: text 90, M 10 and zoom 2 give X1 + 50. Update then lays the edit box over the new
  // bounds.
  O->X2 = O->X1 + Trunc((TW + MW) / (ZoomX() > 0 ? ZoomX() : 1.0));
  Update();
}

// FObjEditing must already name the object. If that object is gone, not editable or of another
// kind, the index goes back to -1, which means no edit is running.
void TRasterVect::StartTextEdit() {
  TPxVObject* O = FObjects.GetObj(FObjEditing);
  if (!O || !O->TextEditable || (O->Kind != ievkTEXT && O->Kind != ievkMEMO)) {
    FObjEditing = -1;
    return;
  }
  if (O->Kind == ievkTEXT) {
    // Signals are blocked so that loading the text does not reach TextEditChanged as if it had
    // been typed.
    FTextEdit->blockSignals(true);
    FTextEdit->SetAnsiText(O->Text);
    FTextEdit->blockSignals(false);
    UpdateTextEditor();
    FTextEdit->show();
    FTextEdit->setFocus();
  } else {
    FMemoEdit->SetViewBackBuffer(&BackBuffer().Image());
    // Font, margins and zoom go into the memo layout before the content does.
    UpdateTextEditor();
    FMemoEdit->SetContent(O->Text, O->CharFormats, O->CharFormatIndex);
    FMemoEdit->Initialise();
    FMemoEdit->show();
    FMemoEdit->setFocus();
  }
  Invalidate();
  if (OnActivateTextEdit) OnActivateTextEdit();
}

void TRasterVect::EndTextEdit() {
  if (FObjEditing < 0) return;
  TPxVObject* O = FObjects.GetObj(FObjEditing);
  // Cleared before anything is hidden or called back, so a nested EndTextEdit returns at once and
  // the setFocus below does not make focusInEvent hand the focus back to an editor.
  FObjEditing = -1;
  const double ZX = ZoomX() > 0 ? ZoomX() : 1.0, ZY = ZoomY() > 0 ? ZoomY() : 1.0;
  if (FTextEdit && FTextEdit->isVisible()) {
    if (O) {
      O->Text = FTextEdit->AnsiText();
      // The spare M from typing is dropped here: text 90 pixels wide at zoom 2 ends at X1 + 45.
      if (O->TextAutoSize && !FDestroying)
        O->X2 = O->X1 + Trunc(QFontMetrics(FTextEdit->font()).horizontalAdvance(FTextEdit->text()) / ZX);
    }
    FTextEdit->hide();
    if (OnDeactivateTextEdit) OnDeactivateTextEdit();
  } else if (FMemoEdit && FMemoEdit->isVisible()) {
    // Formats are compacted before the text, the formats and their index are read, so the object
    // receives one matching set.
    FMemoEdit->CompactFormats();
    if (O) {
      if (O->TextAutoSize && !FDestroying) O->Y2 = O->Y1 + Trunc(FMemoEdit->height() / ZY);
      O->Text = FMemoEdit->Text();
      O->CharFormats = FMemoEdit->Formats();
      O->CharFormatIndex = FMemoEdit->FormatIndex();
    }
    FMemoEdit->SetViewBackBuffer(nullptr);
    FMemoEdit->hide();
    if (OnDeactivateTextEdit) OnDeactivateTextEdit();
  }
  // During destruction the text is still written back, but focus, change notice and repaint are
  // skipped.
  if (FDestroying) return;
  setFocus();
  FObjects.DoVectorialChanged();
  Invalidate();
}

void TRasterVect::UpdateTextEditor() {
  const TPxVObject* O = FObjects.GetObj(FObjEditing);
  if (FObjEditing < 0 || !O) return;
  // R is an edge on screen, while H is already a height.
  const int L = XBmp2Scr(O->X1), T = YBmp2Scr(O->Y1), R = XBmp2Scr(O->X2), H = YBmp2Scr(O->Y2) - T;
  const TLogFontA LF = O->Font ? *O->Font : FObjects.Template().Font.value_or(TLogFontA{});
  if (O->Kind == ievkTEXT) {
    FTextEdit->setGeometry(L, T, std::max(R - L, 1), std::max(H, 1));
    QPalette P = FTextEdit->palette();
    P.setColor(QPalette::Text, ToQColor(O->PenColor));
    P.setColor(QPalette::Base, ToQColor(O->BrushStyle != bsSolid ? Background() : O->BrushColor));
    FTextEdit->setPalette(P);
    // A font height is scaled by the zoom, so -12 at 1.5 gives -18. Zero means fit the box: 20
    // pixels high gives -20, negative being character height in a LOGFONT.
    const int Height = LF.lfHeight != 0 ? Trunc(LF.lfHeight * ZoomY()) : -std::max(H, 1);
    FTextEdit->setFont(FontFromLogFont(LF, Height, 0));
  } else if (O->Kind == ievkMEMO) {
    // The memo covers its right and bottom edge pixels too: edges 10 and 110 give a width of 101,
    // where the text box gets 100.
    FMemoEdit->setGeometry(L, T, std::max(R - L + 1, 1), std::max(H + 1, 1));
    TPxTextControl& C = FMemoEdit->Layout();
    C.Margins = O->MemoMargins;
    C.Font = LF;
    C.FontColor = O->PenColor;
    C.CharBrushColor = O->BrushColor;
    C.CharBrushStyle = O->MemoCharBrushStyle;
    C.Alignment = O->TextAlign;
    C.BoxBrushColor = O->BrushColor;
    C.BoxBrushStyle = O->BrushStyle;
    C.LineSpacing = O->MemoLineSpacing;
    C.FramePenColor = O->MemoBorderColor;
    C.FramePenStyle = O->MemoBorderStyle;
    C.FixedHeight = O->MemoFixedHeight;
    C.Zoom = Zoom() / 100.0;
    FMemoEdit->AutoSize = O->TextAutoSize;
    FMemoEdit->SetSingleFont(O->MemoSingleFont);
  }
}

void TRasterVect::Update() {
  VUvidaZaDaze::Update();
  UpdateTextEditor();
}

// Position and font size of the editor both depend on the view, so a running edit is laid out
// again.
void TRasterVect::ViewChanged(TPxViewChange Change) {
  VUvidaZaDaze::ViewChanged(Change);
  if (FObjEditing >= 0) UpdateTextEditor();
}

void TRasterVect::resizeEvent(QResizeEvent* Event) {
  VUvidaZaDaze::resizeEvent(Event);
  if (FObjEditing >= 0) {
    CancelInteraction();
    Update();
  }
}

// While an edit runs, focus given to the canvas is passed on to the visible editor, so typing
// continues there.
void TRasterVect::focusInEvent(QFocusEvent* Event) {
  VUvidaZaDaze::focusInEvent(Event);
  if (FObjEditing >= 0) {
    QWidget* E = FTextEdit->isVisible() ? static_cast<QWidget*>(FTextEdit) : FMemoEdit;
    if (E->isVisible() && E->isEnabled()) E->setFocus();
  }
  viewport()->update();
}

void TRasterVect::focusOutEvent(QFocusEvent* Event) {
  VUvidaZaDaze::focusOutEvent(Event);
  viewport()->update();
}

}  // namespace vindral
