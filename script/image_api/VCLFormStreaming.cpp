/*
 * Moves values between a tree of form objects and live Qt objects through their meta-properties,
 * in both directions. Reading goes top down: an object's own properties are set first, then its
 * children are created, named, placed and read in turn, while references to other components wait
 * in a list until the whole tree exists. Writing walks the root's children and keeps the values
 * that differ from a newly made instance of the same class. The two directions have to agree on
 * dotted names such as Items.Strings and on the layout of picture data, so a change to one side
 * needs the matching change in the other.
 */
#include "script/image_api/VCLFormStreaming.h"

#include <QBuffer>
#include <QImage>
#include <QMetaProperty>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <vector>

#include "script/engine/vsAnsiText.h"
#include "script/image_api/VCLClassRegistry.h"
#include "script/image_api/VCLEvents.h"
#include "script/image_api/VCLExtCtrls.h"
#include "script/image_api/VCLStrings.h"
#include "script/image_api/VCLWinControl.h"

namespace vindral::vcl {

namespace {

// Integer constants form files name by identifier (colours, cursors, font
// character sets), as the windowing library's identifier maps give them.
struct TIdentConst {
  const char* Name;
  // Colours hold red in the low byte, then green, then blue, so clRed is 0x0000FF and clBlue is
  // 0xFF0000.
  int Value;
};
// The top bit marks a system colour and the low bits carry its index: clBtnFace is kSys | 15, that
// is $8000000F, or -2147483633 as a signed int.
constexpr int kSys = int(0x80000000u);
// Read from name to value alone, so two names may share a value, as clSilver and clLtGray do. The
// writer does not consult this table; it stores colours, cursors and character sets as plain
// numbers.
const TIdentConst kIdentConsts[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", kSys | 0},
    {"clBackground", kSys | 1},
    {"clActiveCaption", kSys | 2},
    {"clInactiveCaption", kSys | 3},
    {"clMenu", kSys | 4},
    {"clWindow", kSys | 5},
    {"clWindowFrame", kSys | 6},
    {"clMenuText", kSys | 7},
    {"clWindowText", kSys | 8},
    {"clCaptionText", kSys | 9},
    {"clActiveBorder", kSys | 10},
    {"clInactiveBorder", kSys | 11},
    {"clAppWorkSpace", kSys | 12},
    {"clHighlight", kSys | 13},
    {"clHighlightText", kSys | 14},
    {"clBtnFace", kSys | 15},
    {"clBtnShadow", kSys | 16},
    {"clGrayText", kSys | 17},
    {"clBtnText", kSys | 18},
    {"clInactiveCaptionText", kSys | 19},
    {"clBtnHighlight", kSys | 20},
    {"cl3DDkShadow", kSys | 21},
    {"cl3DLight", kSys | 22},
    {"clInfoText", kSys | 23},
    {"clInfoBk", kSys | 24},
    {"clHotLight", kSys | 26},
    {"clGradientActiveCaption", kSys | 27},
    {"clGradientInactiveCaption", kSys | 28},
    {"crDefault", 0},
    {"crNone", -1},
    {"crArrow", -2},
    {"crCross", -3},
    {"crIBeam", -4},
    {"crSizeNESW", -6},
    {"crSizeNS", -7},
    {"crSizeNWSE", -8},
    {"crSizeWE", -9},
    {"crUpArrow", -10},
    {"crHourGlass", -11},
    {"crDrag", -12},
    {"crNoDrop", -13},
    {"crHSplit", -14},
    {"crVSplit", -15},
    {"crMultiDrag", -16},
    {"crSQLWait", -17},
    {"crNo", -18},
    {"crAppStart", -19},
    {"crHelp", -20},
    {"crHandPoint", -21},
    {"crSizeAll", -22},
    {"ANSI_CHARSET", 0},
    {"DEFAULT_CHARSET", 1},
    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},
    {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},
    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},
    {"TURKISH_CHARSET", 162},
    {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},
    {"ARABIC_CHARSET", 178},
    {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},
    {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

const char* const kInvalidValue = "Ungültiger Eigenschaftswert";

// A currency also lives in the Int field but is left out here, because its number is scaled by
// 10000 and must be divided before use.
bool IsInteger(const TFormValue& V) {
  return V.Type == vaInt8 || V.Type == vaInt16 || V.Type == vaInt32 || V.Type == vaInt64;
}

// An identifier keeps its characters in Bytes as well, yet does not count as text: a bare word in
// the form file is refused where a string is wanted.
bool IsText(const TFormValue& V) {
  return V.Type == vaString || V.Type == vaLString || V.Type == vaWString || V.Type == vaUTF8String;
}

// Form files are Windows-1252; UTF-8 is taken where the bytes show it. A
// wide code from 128 to 159 is a Windows-1252 character written as its byte
// ("#128" for the euro sign), never a control character.
QString TextOf(const TFormValue& V) {
  switch (V.Type) {
    case vaWString: {
      QString S;
      for (char16_t C : V.Wide) {
        // Other codes are UTF-16 units and go in unchanged, so the two halves of a surrogate pair
        // stay next to each other.
        if (C >= 0x80 && C <= 0x9F)
          S += QString::fromStdString(AnsiToUtf8(std::string(1, char(C))));
        else
          S += QChar(C);
      }
      return S;
    }
    case vaUTF8String:
      return QString::fromUtf8(V.Bytes.data(), qsizetype(V.Bytes.size()));
    default:
      break;
  }
  // The byte $FC alone is not valid UTF-8 and is converted from the ANSI code page to "ü"; the
  // pair $C3 $BC is valid and is taken as "ü" directly. Plain ASCII gives the same text either
  // way.
  const std::string AUtf8 = IsValidUtf8(V.Bytes) ? V.Bytes : AnsiToUtf8(V.Bytes);
  return QString::fromStdString(AUtf8);
}

// ASCII text as an 8-bit string; any other as a wide string, which the text
// form writes as #-codes of the characters themselves and reads back alike.
TFormValue TextValue(const QString& S) {
  TFormValue V;
  bool AAscii = true;
  for (QChar C : S) AAscii = AAscii && C.unicode() < 128;
  if (AAscii) {
    V.Bytes = S.toStdString();
    // A vaString has a one-byte length in the binary stream, so 255 characters still fit and 256
    // need the long form. The empty string counts as ASCII and becomes an empty vaString.
    V.Type = V.Bytes.size() > 255 ? vaLString : vaString;
  } else {
    V.Type = vaWString;
    V.Wide = S.toStdU16String();
  }
  return V;
}

TFormValue IntegerValue(int64_t I) {
  TFormValue V;
  V.Int = I;
  // Takes the smallest kind that holds the number, testing from narrow to wide: 127 gives vaInt8,
  // 128 gives vaInt16 and 40000 gives vaInt32.
  V.Type = (I >= -128 && I <= 127)              ? vaInt8
           : (I >= -32768 && I <= 32767)        ? vaInt16
           : (I >= INT32_MIN && I <= INT32_MAX) ? vaInt32
                                                : vaInt64;
  return V;
}

bool IsQObjectType(const QMetaProperty& P) {
  return (P.metaType().flags() & QMetaType::PointerToQObject) != 0;
}

// The key of an enumeration or set member, compared without case.
bool EnumValue(const QMetaEnum& E, const std::string& AName, int& AValue) {
  for (int K = 0; K < E.keyCount(); ++K)
    if (SameText(E.key(K), AName)) {
      AValue = E.value(K);
      return true;
    }
  // AValue keeps its old content when no key matches, so a caller has to test the result before
  // using it.
  return false;
}

// Reads one form into one root. FFixups collects references across the whole tree, while FApplied
// covers just the object whose properties are being read.
class TFormReader {
 public:
  explicit TFormReader(QObject& ARoot) : FRoot(ARoot) {}

  void Read(const TFormObject& AForm) {
    // Named before anything is read, because error messages quote the object's name and a
    // reference may name the root itself. A form without a name leaves the root's own name alone.
    if (!AForm.Name.empty()) FRoot.setObjectName(QString::fromStdString(AForm.Name));
    ReadBody(AForm, FRoot);
    // Runs after the complete tree is built, since a property may name a component that stands
    // further down in the file. An unknown name, or a component of a class the property does not
    // accept, fails with the property's full path.
    for (const TFixup& F : FFixups) {
      QObject* ATarget = FindByName(F.Name);
      if (!ATarget || !ATarget->metaObject()->inherits(F.Prop.metaType().metaObject()))
        Fail(*F.Object, F.Path, kInvalidValue);
      // The variant is made with the property's exact pointer type and holds null at first; the
      // target is then put straight into its storage. A variant made from a plain QObject pointer
      // would carry a different type and depend on a conversion when written.
      QVariant APtr(F.Prop.metaType(), nullptr);
      *static_cast<QObject**>(APtr.data()) = ATarget;
      F.Prop.write(F.Object, APtr);
    }
  }

 private:
  // A reference still to be resolved: Object and Prop say where to store it, Name is the component
  // looked for, and Path is the dotted property name for the error message.
  struct TFixup {
    QObject* Object;
    QMetaProperty Prop;
    std::string Name;
    std::string Path;
  };

  QObject* FindByName(const std::string& AName) {
    // The root is tried first, then its direct children. That is enough for nested controls too,
    // because ReadBody makes the root the owner of each component it creates. With duplicate names
    // the first match wins.
    if (SameText(FRoot.objectName().toStdString(), AName)) return &FRoot;
    for (QObject* C : FRoot.children())
      if (qobject_cast<TComponent*>(C) && SameText(C->objectName().toStdString(), AName)) return C;
    return nullptr;
  }

  void ReadBody(const TFormObject& AForm, QObject& AInstance) {
    // The list is shared by the recursive calls, so it has to be empty before this object's values
    // go in. The second pass below must also be finished before the children are read, as their
    // calls clear the list again.
    FApplied.clear();
    for (const TFormProperty& P : AForm.Props) ReadProperty(AInstance, P);
    // A value that depends on one read after it (an item index before its
    // items) did not take; set once more, as a component does when loaded.
    for (const TApplied& A : FApplied)
      if (A.Object && A.Prop.read(A.Object) != A.Value) A.Prop.write(A.Object, A.Value);
    FApplied.clear();
    for (const TFormObject& C : AForm.Children) {
      const TVCLClass AClass = GetClass(C.ClassName);
      if (!AClass) throw EFormError("Klasse " + C.ClassName + " nicht gefunden");
      // The owner is the root at whatever depth the child stands; the enclosing control becomes
      // its visual parent further down. This needs a constructor that takes a QObject pointer and
      // is known to the meta-object, otherwise newInstance returns null.
      QObject* AChild = AClass->newInstance(Q_ARG(QObject*, &FRoot));
      if (!AChild) throw EFormError("Klasse " + C.ClassName + " nicht gefunden");
      // The name comes before the child's own properties so that an error in one of them can say
      // which component it belongs to.
      AChild->setObjectName(QString::fromStdString(C.Name));
      if (auto* AControl = qobject_cast<TControl*>(AChild))
        if (auto* AParent = qobject_cast<TWinControl*>(&AInstance)) AControl->SetParent(AParent);
      // The child already has its owner, name and parent when its properties are set, so setters
      // that look at the parent find it in place.
      ReadBody(C, *AChild);
    }
  }

  [[noreturn]] void Fail(const QObject& AInstance, const std::string& AProp, const std::string& AWhy) const {
    throw EFormError("Fehler beim Lesen von " + AInstance.objectName().toStdString() + "." + AProp + ": " + AWhy);
  }

  // Follows a dotted name one part at a time, with O as the object reached so far. For "Font.Name"
  // the first round looks up Font and moves O to the font object; the second finds Name there and
  // sets it. AInstance stays the component itself, for messages.
  void ReadProperty(QObject& AInstance, const TFormProperty& AProp) {
    QObject* O = &AInstance;
    size_t AStart = 0;
    for (;;) {
      const size_t ADot = AProp.Name.find('.', AStart);
      const std::string APart =
          AProp.Name.substr(AStart, ADot == std::string::npos ? std::string::npos : ADot - AStart);
      const int At = O->metaObject()->indexOfProperty(APart.c_str());
      // One test covers two cases: an unknown name gives -1, and a property that QObject itself
      // declares, such as objectName, has an index below this count. Both are reported as not
      // existing. The lookup is case-sensitive.
      if (At < QObject::staticMetaObject.propertyCount())
        Fail(AInstance, AProp.Name, "Eigenschaft " + APart + " existiert nicht");
      const QMetaProperty P = O->metaObject()->property(At);
      if (ADot == std::string::npos) {
        SetValue(AInstance, *O, P, AProp.Value, AProp.Name);
        return;
      }
      const std::string ARest = AProp.Name.substr(ADot + 1);
      // A string list is stored as its one defined property "Strings".
      if (P.metaType().id() == QMetaType::QStringList && SameText(ARest, "Strings")) {
        SetValue(AInstance, *O, P, AProp.Value, AProp.Name);
        return;
      }
      // With parts of the name left, the property must lead to another object; a plain number or
      // string has nothing inside it to address.
      if (!IsQObjectType(P)) Fail(AInstance, AProp.Name, "Eigenschaft " + ARest + " existiert nicht");
      O = qvariant_cast<QObject*>(P.read(O));
      if (!O) Fail(AInstance, AProp.Name, kInvalidValue);
      if (auto* AStrings = qobject_cast<TStrings*>(O); AStrings && SameText(ARest, "Strings")) {
        // The list object stays the same and takes over the lines, so this also works for a
        // property that cannot be written. These lines are not recorded in FApplied and are not
        // set a second time.
        AStrings->Assign(StringList(AInstance, AProp));
        return;
      }
      if (auto* APicture = qobject_cast<TPicture*>(O); APicture && SameText(ARest, "Data")) {
        if (AProp.Value.Type != vaBinary) Fail(AInstance, AProp.Name, kInvalidValue);
        APicture->SetGraphic(PictureOf(AInstance, AProp));
        return;
      }
      // The next part starts behind the dot: in "Font.Name" the dot is at 4, so the search goes on
      // at 5.
      AStart = ADot + 1;
    }
  }

  // A picture's data: the graphic's class name, then what the graphic
  // writes (a bitmap and a JPEG image their size first).
  QImage PictureOf(const QObject& AInstance, const TFormProperty& AProp) const {
    const std::string& D = AProp.Value.Bytes;
    // The first byte is the length of the class name, so the data must hold that many bytes and
    // the length byte itself. With a length of 7 at least 8 bytes are needed.
    if (D.empty() || size_t(uint8_t(D[0])) + 1 > D.size()) Fail(AInstance, AProp.Name, kInvalidValue);
    // The class name is skipped without being looked at; QImage finds out the format from the data
    // that follow.
    std::string_view ARest = std::string_view(D).substr(size_t(uint8_t(D[0])) + 1);
    if (ARest.size() >= 4) {
      const uint32_t ASize = uint32_t(uint8_t(ARest[0])) | uint32_t(uint8_t(ARest[1])) << 8 |
                             uint32_t(uint8_t(ARest[2])) << 16 | uint32_t(uint8_t(ARest[3])) << 24;
      // The four little-endian bytes count as a size only if they match what follows them. With 74
      // bytes left and a size of 70 they are removed; otherwise they are taken as the start of the
      // image.
      if (ASize == ARest.size() - 4) ARest.remove_prefix(4);
    }
    // Stays a null image when nothing follows the class name, which clears the picture instead of
    // failing.
    QImage AImage;
    if (!ARest.empty() && !AImage.loadFromData(reinterpret_cast<const uchar*>(ARest.data()), int(ARest.size())))
      Fail(AInstance, AProp.Name, "Ungültiges Bild");
    return AImage;
  }

  QStringList StringList(const QObject& AInstance, const TFormProperty& AProp) const {
    if (AProp.Value.Type != vaList) Fail(AInstance, AProp.Name, kInvalidValue);
    QStringList AList;
    for (const TFormValue& E : AProp.Value.List) {
      if (!IsText(E)) Fail(AInstance, AProp.Name, kInvalidValue);
      AList << TextOf(E);
    }
    return AList;
  }

  // Converts V to what the property P of O takes and writes it. The kinds must fit: an enumeration
  // wants an identifier, a set wants a set value, and so on; a mismatch throws before anything is
  // written. AInstance and APath serve the error message.
  void SetValue(QObject& AInstance, QObject& O, const QMetaProperty& P, const TFormValue& V, const std::string& APath) {
    const auto Bad = [&] { Fail(AInstance, APath, kInvalidValue); };
    if (!P.isWritable() && P.metaType().id() != QMetaType::QStringList) Bad();
    QVariant AValue;
    if (IsEventType(P.metaType())) {
      // Methods of the form: a script binds its functions in the events
      // block instead; a form file naming one is refused as the windowing
      // library refuses a method its form lacks.
      if (V.Type != vaNil) Fail(AInstance, APath, "Methode " + V.Bytes + " nicht gefunden");
      return;
    } else if (P.isFlagType()) {
      // Sets are handled ahead of enumerations because Qt reports a flag type as an enumeration
      // type as well; in the other order this branch would never be reached.
      if (V.Type != vaSet) Bad();
      // The members are joined bit by bit, so an empty set gives 0 and a member named twice
      // changes nothing.
      int ABits = 0;
      for (const std::string& S : V.SetNames) {
        int AOne = 0;
        if (!EnumValue(P.enumerator(), S, AOne)) Bad();
        ABits |= AOne;
      }
      AValue = ABits;
    } else if (P.isEnumType()) {
      int AOrdinal = 0;
      if (V.Type != vaIdent || !EnumValue(P.enumerator(), V.Bytes, AOrdinal)) Bad();
      AValue = AOrdinal;
    } else if (IsQObjectType(P)) {
      if (V.Type == vaNil) {
        QVariant APtr(P.metaType(), nullptr);
        P.write(&O, APtr);
        return;
      }
      if (V.Type != vaIdent) Bad();
      // The target may not exist yet, so the reference is noted here and written by Read at the
      // end. An identifier is looked up as a component name; nil above needs no lookup and is
      // written at once.
      FFixups.push_back({&O, P, V.Bytes, APath});
      return;
    } else {
      switch (P.metaType().id()) {
        case QMetaType::Bool:
          if (V.Type != vaTrue && V.Type != vaFalse) Bad();
          AValue = V.Type == vaTrue;
          break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
          if (IsInteger(V)) {
            // Handed over as a 64-bit number whatever the property's own width; the property write
            // does the conversion.
            AValue = QVariant::fromValue<qlonglong>(V.Int);
          } else if (V.Type == vaIdent) {
            const auto It = std::find_if(std::begin(kIdentConsts), std::end(kIdentConsts),
                                         [&](const TIdentConst& C) { return SameText(C.Name, V.Bytes); });
            if (It == std::end(kIdentConsts)) Bad();
            AValue = It->Value;
          } else {
            Bad();
          }
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          // Whole numbers are accepted because form text may give 3 for a floating-point property.
          // A currency is stored times 10000, so 125000 becomes 12.5.
          if (IsInteger(V))
            AValue = double(V.Int);
          else if (V.Type == vaCurrency)
            AValue = double(V.Int) / 10000;
          else if (V.Type == vaExtended || V.Type == vaSingle || V.Type == vaDouble || V.Type == vaDate)
            AValue = double(V.Float);
          else
            Bad();
          break;
        case QMetaType::QString:
        case QMetaType::QChar:
          if (!IsText(V)) Bad();
          AValue = TextOf(V);
          break;
        case QMetaType::QByteArray:
          // Binary data go in byte for byte, while a string is decoded first and stored as UTF-8.
          if (V.Type == vaBinary)
            AValue = QByteArray(V.Bytes.data(), qsizetype(V.Bytes.size()));
          else if (IsText(V))
            AValue = TextOf(V).toUtf8();
          else
            Bad();
          break;
        case QMetaType::QStringList: {
          if (V.Type != vaList) Bad();
          QStringList AList;
          for (const TFormValue& E : V.List) {
            if (!IsText(E)) Bad();
            AList << TextOf(E);
          }
          AValue = AList;
          break;
        }
        case QMetaType::QVariant:
          // The property has no fixed type, so the kind in the file decides what the variant
          // holds. vaNull gives an invalid variant, and identifiers, lists and sets are refused.
          if (IsInteger(V))
            AValue = QVariant::fromValue(QVariant(int(V.Int)));
          else if (V.Type == vaTrue || V.Type == vaFalse)
            AValue = QVariant::fromValue(QVariant(V.Type == vaTrue));
          else if (V.Type == vaExtended || V.Type == vaSingle || V.Type == vaDouble)
            AValue = QVariant::fromValue(QVariant(double(V.Float)));
          else if (IsText(V))
            AValue = QVariant::fromValue(QVariant(TextOf(V)));
          else if (V.Type == vaNull)
            AValue = QVariant::fromValue(QVariant());
          else
            Bad();
          break;
        default:
          Bad();
      }
    }
    if (!P.write(&O, AValue)) Bad();
    // Recorded after a successful write, so that ReadBody can compare and set the value again once
    // the object's other properties are in.
    FApplied.push_back({&O, P, AValue});
  }

  struct TApplied {
    // Becomes null when the object is destroyed, for instance a sub-object replaced by a later
    // property; ReadBody then passes over the entry.
    QPointer<QObject> Object;
    QMetaProperty Prop;
    QVariant Value;
  };
  std::vector<TApplied> FApplied;

  QObject& FRoot;
  std::vector<TFixup> FFixups;
};

// ---- writing ----

class TFormWriter {
 public:
  // The root stays with the caller and is only read; the default instances made for comparison
  // belong to Body.
  explicit TFormWriter(QObject& ARoot) : FRoot(ARoot) {}

  TFormObject Write() {
    TFormObject O = Header(FRoot);
    Body(FRoot, O);
    // Components without a place among the controls follow them.
    for (QObject* C : FRoot.children())
      if (qobject_cast<TComponent*>(C) && !qobject_cast<TControl*>(C)) {
        // These go directly under the root, because a component that is not a control has no
        // enclosing control to be nested in.
        TFormObject AChild = Header(*C);
        Body(*C, AChild);
        O.Children.push_back(std::move(AChild));
      }
    return O;
  }

 private:
  static TFormObject Header(QObject& O) {
    TFormObject F;
    F.ClassName = VCLClassName(O.metaObject());
    F.Name = O.objectName().toStdString();
    return F;
  }

  // Fills F with the properties of O and, by recursion, with the controls inside it. The children
  // come from the root's list and not from O's own, since the root owns them all and the nesting
  // follows from Parent alone.
  void Body(QObject& O, TFormObject& F) {
    // A new instance without an owner supplies the default values and is deleted when this call
    // ends. If the class cannot be made this way the pointer is null, and values are then written
    // without a comparison.
    std::unique_ptr<QObject> AFresh(O.metaObject()->newInstance(Q_ARG(QObject*, nullptr)));
    Properties(O, AFresh.get(), "", F.Props, 0);
    // The controls the root owns that lie in this one, in the order made.
    for (QObject* C : FRoot.children()) {
      auto* AControl = qobject_cast<TControl*>(C);
      if (!AControl || AControl == &O || static_cast<QObject*>(AControl->Parent()) != &O) continue;
      TFormObject AChild = Header(*C);
      Body(*C, AChild);
      F.Children.push_back(std::move(AChild));
    }
  }

  // Appends the properties of O under APrefix. For a part such as a font it calls itself with the
  // prefix "Font." and the matching part of the default instance, so single values like Font.Name
  // are compared. ADepth stops the descent after eight levels, which also ends a chain of parts
  // that leads back to itself.
  void Properties(QObject& O, QObject* AFresh, const std::string& APrefix, std::vector<TFormProperty>& AProps,
                  int ADepth) {
    const QMetaObject* M = O.metaObject();
    // Starting behind QObject's own properties leaves out objectName, which the object header
    // carries as the name.
    for (int K = QObject::staticMetaObject.propertyCount(); K < M->propertyCount(); ++K) {
      const QMetaProperty P = M->property(K);
      const std::string AName = P.name();
      // Name is skipped at the top level because the header already holds it; under a prefix it is
      // a real value, as in Font.Name, and has to stay.
      if (!P.isStored() || IsEventType(P.metaType()) || (APrefix.empty() && AName == "Name")) continue;
      const QVariant V = P.read(&O);
      const QVariant ADefault = AFresh ? P.read(AFresh) : QVariant();
      if (IsQObjectType(P)) {
        QObject* ATarget = qvariant_cast<QObject*>(V);
        // Another component is stored by name and not by content. Without a name, or without a way
        // to write the property, a reader could not restore the link, so nothing is stored.
        if (qobject_cast<TComponent*>(ATarget) || (!P.isWritable() && !ATarget)) {
          if (ATarget && P.isWritable() && !ATarget->objectName().isEmpty()) {
            TFormValue AIdent;
            AIdent.Type = vaIdent;
            AIdent.Bytes = ATarget->objectName().toStdString();
            AProps.push_back({APrefix + AName, std::move(AIdent)});
          }
        } else if (auto* AStrings = qobject_cast<TStrings*>(ATarget)) {
          // A string list stores its lines as its one defined property.
          const QStringList ALines = AStrings->ToList();
          auto* ADefaultStrings = AFresh ? qobject_cast<TStrings*>(qvariant_cast<QObject*>(ADefault)) : nullptr;
          if (ALines.isEmpty() || (ADefaultStrings && ADefaultStrings->ToList() == ALines)) continue;
          TFormValue AList;
          AList.Type = vaList;
          for (const QString& S : ALines) AList.List.push_back(TextValue(S));
          AProps.push_back({APrefix + AName + ".Strings", std::move(AList)});
        } else if (auto* APicture = qobject_cast<TPicture*>(ATarget)) {
          // An empty picture is left out altogether, as is one that cannot be saved as a bitmap.
          if (APicture->Graphic().isNull()) continue;
          QByteArray ABmp;
          QBuffer ABuffer(&ABmp);
          ABuffer.open(QIODevice::WriteOnly);
          if (!APicture->Graphic().save(&ABuffer, "BMP")) continue;
          TFormValue AData;
          AData.Type = vaBinary;
          // The length byte 7 and the seven letters of the class name, eight bytes in all, as
          // PictureOf expects them.
          AData.Bytes = std::string("\x07TBitmap", 8);
          const uint32_t ASize = uint32_t(ABmp.size());
          // The size goes low byte first: 70 bytes of bitmap give 46 00 00 00 in hexadecimal.
          for (int K = 0; K < 4; ++K) AData.Bytes += char((ASize >> (8 * K)) & 0xFF);
          AData.Bytes.append(ABmp.constData(), size_t(ABmp.size()));
          AProps.push_back({APrefix + AName + ".Data", std::move(AData)});
        } else if (ATarget && ADepth < 8) {
          // A persistent part of the object (a font, a pen): its own
          // properties under the dotted name.
          Properties(*ATarget, AFresh ? qvariant_cast<QObject*>(ADefault) : nullptr, APrefix + AName + ".", AProps,
                     ADepth + 1);
        }
        continue;
      }
      if (!P.isWritable() && P.metaType().id() != QMetaType::QStringList) continue;
      // A value equal to the default is left out, since a new instance has it anyway when the form
      // is read.
      if (AFresh && V == ADefault) continue;
      TFormValue AValue;
      if (!ValueOf(P, V, AValue)) continue;
      // ReadProperty accepts this suffix for string list properties and maps it back to the
      // property itself.
      const std::string AFull = APrefix + AName + (P.metaType().id() == QMetaType::QStringList ? ".Strings" : "");
      AProps.push_back({AFull, std::move(AValue)});
    }
  }

  static bool ValueOf(const QMetaProperty& P, const QVariant& V, TFormValue& R) {
    if (P.isFlagType()) {
      R.Type = vaSet;
      const QMetaEnum E = P.enumerator();
      const int ABits = V.toInt();
      // Names each key whose bits are all set. With keys of 1, 2 and 3, the value 3 yields all
      // three names, and joining them on reading gives 3 again. A key of 0 would match any value
      // and is skipped.
      for (int K = 0; K < E.keyCount(); ++K)
        if (E.value(K) != 0 && (ABits & E.value(K)) == E.value(K)) R.SetNames.emplace_back(E.key(K));
      return true;
    }
    if (P.isEnumType()) {
      const char* AKey = P.enumerator().valueToKey(V.toInt());
      // A number without a key has no identifier to write, so the property is left out.
      if (!AKey) return false;
      R.Type = vaIdent;
      R.Bytes = AKey;
      return true;
    }
    switch (P.metaType().id()) {
      case QMetaType::Bool:
        R.Type = V.toBool() ? vaTrue : vaFalse;
        return true;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
        R = IntegerValue(V.toLongLong());
        return true;
      case QMetaType::Double:
      case QMetaType::Float:
        R.Type = vaExtended;
        R.Float = V.toDouble();
        return true;
      case QMetaType::QString:
      case QMetaType::QChar:
        R = TextValue(V.toString());
        return true;
      case QMetaType::QByteArray: {
        const QByteArray B = V.toByteArray();
        R.Type = vaBinary;
        R.Bytes.assign(B.constData(), size_t(B.size()));
        return true;
      }
      case QMetaType::QStringList:
        R.Type = vaList;
        for (const QString& S : V.toStringList()) R.List.push_back(TextValue(S));
        return true;
      case QMetaType::QVariant: {
        const QVariant Inner = V.value<QVariant>();
        // An untyped property is stored by what it holds at the moment. An invalid variant is left
        // out, and types without a case of their own are stored as their text.
        switch (Inner.metaType().id()) {
          case QMetaType::UnknownType:
            return false;
          case QMetaType::Bool:
            R.Type = Inner.toBool() ? vaTrue : vaFalse;
            return true;
          case QMetaType::Int:
          case QMetaType::LongLong:
            R = IntegerValue(Inner.toLongLong());
            return true;
          case QMetaType::Double:
            R.Type = vaExtended;
            R.Float = Inner.toDouble();
            return true;
          default:
            R = TextValue(Inner.toString());
            return true;
        }
      }
      default:
        return false;
    }
  }

  QObject& FRoot;
};

}  // namespace

void ReadComponentFromForm(const TFormObject& AForm, QObject& ARoot) {
  // Has to finish first, references included, so that Loaded sees the complete form. If reading
  // throws, no Loaded call is made.
  TFormReader(ARoot).Read(AForm);
  // Components that settle once read (the multi-edit revalidates) do so now.
  for (QObject* C : ARoot.findChildren<QObject*>())
    if (C->metaObject()->indexOfMethod("Loaded()") >= 0) QMetaObject::invokeMethod(C, "Loaded");
}

TFormObject WriteComponentToForm(QObject& ARoot) {
  return TFormWriter(ARoot).Write();
}

}  // namespace vindral::vcl
