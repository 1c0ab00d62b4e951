/*
 * Converts form descriptions between the binary stream that starts with TPF0 and a tree of
 * TFormObject, and reads or builds the resource header that can precede it. The reader descends
 * from objects to properties to values, which may contain further values or properties, and the
 * writer follows the same layout in the same order. A change to the layout therefore has to be
 * made in both. Malformed or truncated input ends in EFormError, and the caller's limits bound
 * block size, number of values and nesting.
 */
#include "script/image_api/VCLFormBinary.h"

#include <cfloat>
#include <cstring>

namespace vindral::vcl {

// Extended values are copied as raw bytes to and from long double, which works only if both have
// the same layout.
static_assert(LDBL_MANT_DIG == 64, "the stream's extended values are the x87 80-bit format");

namespace {

const char* const kInvalidStream = "Ungültiges Stream-Format";
const char* const kReadError = "Fehler beim Lesen des Streams";

// FPos never passes the end of FData, because Need or Peek checks the remaining bytes before each
// advance. The view does not own its bytes, so they must outlive the reader.
class TBinaryReader {
 public:
  TBinaryReader(std::string_view AData, size_t APos, const TFormLimits& ALimits)
      : FData(AData), FPos(APos), FLimits(ALimits) {}
  size_t Pos() const { return FPos; }

  uint8_t Byte() {
    Need(1);
    return uint8_t(FData[FPos++]);
  }
  uint8_t Peek() {
    Need(1);
    return uint8_t(FData[FPos]);
  }
  // Copies the bytes because a value may start at any address; they are taken in the machine's own
  // byte order.
  template <class T>
  T Fixed() {
    Need(sizeof(T));
    T V;
    std::memcpy(&V, FData.data() + FPos, sizeof(T));
    FPos += sizeof(T);
    return V;
  }
  std::string Chars(size_t ACount) {
    // Tested before the string is built, so a huge length in the stream does not cause a huge
    // allocation.
    if (ACount > FLimits.MaxBlock) throw EFormError(kReadError);
    Need(ACount);
    std::string S(FData.substr(FPos, ACount));
    FPos += ACount;
    return S;
  }
  std::string ShortStr() { return Chars(Byte()); }
  uint32_t Length() { return Fixed<uint32_t>(); }

  // Counts over the whole stream and never goes down: values, collection items, set names and
  // objects all add to it.
  void Count() {
    if (++FValues > FLimits.MaxValues) throw EFormError(kReadError);
  }
  // Bounds the recursion of lists, collections and objects. An exception skips Leave, which does
  // no harm as the reader is then abandoned.
  void Enter() {
    if (++FDepth > FLimits.MaxDepth) throw EFormError(kReadError);
  }
  void Leave() { --FDepth; }

  TFormValue Value() {
    Count();
    TFormValue V;
    V.Type = TValueType(Byte());
    switch (V.Type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaList:
        Enter();
        while (Peek() != vaNull) V.List.push_back(Value());
        // Steps over the end mark that Peek has only looked at.
        ++FPos;
        Leave();
        break;
      case vaInt8:
        V.Int = Fixed<int8_t>();
        break;
      case vaInt16:
        V.Int = Fixed<int16_t>();
        break;
      case vaInt32:
        V.Int = Fixed<int32_t>();
        break;
      case vaInt64:
        V.Int = Fixed<int64_t>();
        break;
      case vaCurrency:
        // Keeps the stored integer as it is, without scaling.
        V.Int = Fixed<int64_t>();
        break;
      case vaExtended: {
        Need(10);
        // Zeroed first because only 10 of its bytes are filled from the stream.
        long double E = 0;
        std::memcpy(&E, FData.data() + FPos, 10);
        FPos += 10;
        V.Float = E;
        break;
      }
      case vaSingle:
        V.Float = Fixed<float>();
        break;
      case vaDate:
      case vaDouble:
        V.Float = Fixed<double>();
        break;
      case vaString:
      case vaIdent:
        V.Bytes = ShortStr();
        break;
      case vaLString:
      case vaBinary:
      case vaUTF8String:
        V.Bytes = Chars(Length());
        break;
      case vaWString: {
        const uint32_t N = Length();
        // The length counts 16-bit units, so it is compared with half the byte limit before being
        // doubled.
        if (N > FLimits.MaxBlock / 2) throw EFormError(kReadError);
        const std::string Raw = Chars(size_t(N) * 2);
        V.Wide.resize(N);
        // Low byte first: the bytes 41 00 give the unit 0x0041.
        for (uint32_t K = 0; K < N; ++K) V.Wide[K] = char16_t(uint8_t(Raw[2 * K]) | uint8_t(Raw[2 * K + 1]) << 8);
        break;
      }
      case vaSet:
        // A set has no count; an empty name ends it.
        for (std::string S = ShortStr(); !S.empty(); S = ShortStr()) {
          Count();
          V.SetNames.push_back(std::move(S));
        }
        break;
      case vaCollection:
        Enter();
        while (Peek() != vaNull) {
          Count();
          TFormItem AItem;
          // The index before an item is optional and is recognised by its integer type; without
          // one the item starts directly with vaList.
          if (const uint8_t T = Peek(); T == vaInt8 || T == vaInt16 || T == vaInt32) {
            AItem.HasIndex = true;
            AItem.Index = Value();
          }
          if (Byte() != vaList) throw EFormError(kInvalidStream);
          AItem.Props = Properties();
          V.Items.push_back(std::move(AItem));
        }
        ++FPos;
        Leave();
        break;
      default:
        throw EFormError(kInvalidStream);
    }
    return V;
  }

  // Reads name and value pairs up to the end mark, which stands where the next name would begin,
  // and consumes the mark.
  std::vector<TFormProperty> Properties() {
    std::vector<TFormProperty> AProps;
    while (Peek() != vaNull) {
      TFormProperty P;
      P.Name = ShortStr();
      P.Value = Value();
      AProps.push_back(std::move(P));
    }
    ++FPos;
    return AProps;
  }

  TFormObject Object() {
    Enter();
    Count();
    TFormObject O;
    // A first byte with the high half F is a flag prefix, so F2 gives flags 2. Any other byte is
    // left in place as the length of the class name.
    if ((Peek() & 0xF0) == 0xF0) {
      O.Flags = Byte() & 0x0F;
      if (O.Flags & ffChildPos) {
        O.ChildPos = Value();
        // The position must be one of the three small integer types.
        if (O.ChildPos.Type != vaInt8 && O.ChildPos.Type != vaInt16 && O.ChildPos.Type != vaInt32)
          throw EFormError(kInvalidStream);
      }
    }
    O.ClassName = ShortStr();
    O.Name = ShortStr();
    O.Props = Properties();
    while (Peek() != vaNull) O.Children.push_back(Object());
    ++FPos;
    Leave();
    return O;
  }

 private:
  void Need(size_t N) {
    // Written as a subtraction because FPos + N could overflow; FPos is never beyond the size, so
    // the difference cannot wrap.
    if (FData.size() - FPos < N) throw EFormError(kReadError);
  }
  std::string_view FData;
  size_t FPos;
  TFormLimits FLimits;
  size_t FValues = 0;
  int FDepth = 0;
};

class TBinaryWriter {
 public:
  std::string Out;

  void ShortStr(const std::string& S) {
    // The length has to fit into one byte; the message quotes only the first 40 bytes.
    if (S.size() > 255) throw EFormError("Name zu lang: " + S.substr(0, 40) + "...");
    Out += char(S.size());
    Out += S;
  }
  template <class T>
  void Fixed(T V) {
    char B[sizeof(T)];
    std::memcpy(B, &V, sizeof(T));
    Out.append(B, sizeof(T));
  }
  // Writes the type byte and then the content in the form TBinaryReader::Value expects. The type
  // decides the width, so an integer must already fit the type it carries.
  void Value(const TFormValue& V) {
    Out += char(V.Type);
    switch (V.Type) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil:
        break;
      case vaList:
        for (const TFormValue& E : V.List) Value(E);
        Out += char(vaNull);
        break;
      case vaInt8:
        Fixed(int8_t(V.Int));
        break;
      case vaInt16:
        Fixed(int16_t(V.Int));
        break;
      case vaInt32:
        Fixed(int32_t(V.Int));
        break;
      case vaInt64:
      case vaCurrency:
        Fixed(int64_t(V.Int));
        break;
      case vaExtended: {
        char B[sizeof(long double)] = {};
        const long double E = V.Float;
        std::memcpy(B, &E, sizeof(E));
        // Only the 10 bytes that hold the number are written; the rest of a long double is
        // padding.
        Out.append(B, 10);
        break;
      }
      case vaSingle:
        Fixed(float(V.Float));
        break;
      case vaDate:
      case vaDouble:
        Fixed(double(V.Float));
        break;
      case vaString:
      case vaIdent:
        ShortStr(V.Bytes);
        break;
      case vaLString:
      case vaBinary:
      case vaUTF8String:
        Fixed(uint32_t(V.Bytes.size()));
        Out += V.Bytes;
        break;
      case vaWString:
        Fixed(uint32_t(V.Wide.size()));
        for (char16_t C : V.Wide) Fixed(uint16_t(C));
        break;
      case vaSet:
        for (const std::string& S : V.SetNames) ShortStr(S);
        // The empty name that ends the set for the reader.
        Out += char(0);
        break;
      case vaCollection:
        for (const TFormItem& I : V.Items) {
          if (I.HasIndex) Value(I.Index);
          Out += char(vaList);
          Properties(I.Props);
        }
        Out += char(vaNull);
        break;
    }
  }
  void Properties(const std::vector<TFormProperty>& AProps) {
    for (const TFormProperty& P : AProps) {
      ShortStr(P.Name);
      Value(P.Value);
    }
    Out += char(vaNull);
  }
  void Object(const TFormObject& O) {
    // Without flags the prefix byte is left out and the object starts with its class name.
    if (O.Flags) {
      Out += char(0xF0 | (O.Flags & 0x0F));
      if (O.Flags & ffChildPos) Value(O.ChildPos);
    }
    ShortStr(O.ClassName);
    ShortStr(O.Name);
    Properties(O.Props);
    for (const TFormObject& C : O.Children) Object(C);
    // Ends the list of children, and is written even if there are none.
    Out += char(vaNull);
  }
};

}  // namespace

// APos moves behind the object only on success, so the caller can read on from there; after an
// error it is unchanged.
TFormObject ReadBinaryForm(std::string_view AData, size_t& APos, const TFormLimits& ALimits) {
  // The position is compared first because substr throws its own exception for a start beyond the
  // end.
  if (APos > AData.size() || AData.substr(APos, 4) != "TPF0") throw EFormError(kInvalidStream);
  TBinaryReader R(AData, APos + 4, ALimits);
  TFormObject O = R.Object();
  APos = R.Pos();
  return O;
}

std::string WriteBinaryForm(const TFormObject& AObject) {
  TBinaryWriter W;
  W.Out = "TPF0";
  W.Object(AObject);
  return std::move(W.Out);
}

void ReadResourceHeader(std::string_view AData, size_t& APos) {
  // A 16-bit resource header: $FF and the type RCDATA (10), the name (an
  // ordinal after $FF, else a zero-terminated string), the memory flags and
  // the size of the data.
  size_t P = APos;
  const auto Byte = [&]() -> uint8_t {
    if (P >= AData.size()) throw EFormError(kInvalidStream);
    return uint8_t(AData[P++]);
  };
  // The calls run from left to right, each taking one byte: the mark FF and then the type 10 as
  // two bytes, low byte first.
  if (Byte() != 0xFF || Byte() != 10 || Byte() != 0) throw EFormError(kInvalidStream);
  if (P < AData.size() && uint8_t(AData[P]) == 0xFF) {
    // Skips the FF mark and the two-byte ordinal; the check below catches a jump past the end.
    P += 3;
  } else {
    while (Byte() != 0) {
    }
  }
  // Two bytes of flags and four of size are skipped, and the size is not handed back.
  P += 2 + 4;
  if (P > AData.size()) throw EFormError(kInvalidStream);
  APos = P;
}

// Builds the header in the layout ReadResourceHeader accepts, with a zero-terminated name in which
// only the letters a to z are raised to upper case.
std::string ResourceHeader(const std::string& AName, uint32_t ADataSize) {
  std::string H = "\xFF\x0A";
  // Appended separately, since a zero byte inside the literal would end the string there.
  H += '\0';
  for (char C : AName) H += (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
  H += '\0';
  H += "\x30\x10";
  // Low byte first: a size of 300 is written as 2C 01 00 00.
  for (int K = 0; K < 4; ++K) H += char((ADataSize >> (8 * K)) & 0xFF);
  return H;
}

}  // namespace vindral::vcl
