// Form files: the text form description and the binary form stream against
// Free Pascal's Classes unit, the reader's bounds, the events block, and the
// façades read from and written to form files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestControls.h"
#include "platform/testing/TestSupport.h"
#include "script/image_api/VCLFormBinary.h"
#include "script/image_api/VCLFormStreaming.h"
#include "script/image_api/VCLFormText.h"
#include "script/image_api/vsQHVCLLibFuncs.h"

using namespace vindral;
using namespace vindral::vcl;
namespace fs = std::filesystem;
namespace vt = vindral::testing;

namespace {

// Form texts as Free Pascal's binary-to-text conversion lays them out, one
// kind of content each.
const struct TFormCase {
  const char* Name;
  // Spelled byte for byte as the conversion writes it, including the blank before positive floats
  // and the two blanks after "<" and after an item's "end", because the round trip compares whole
  // texts. The integers sit on both sides of the width limits, such as -128 and -129 or 32767 and
  // 32768.
  const char* Text;
} kFormCases[] = {
    {"integers of every width",
     "object Form1: TForm1\n  Left = 10\n  Top = -200\n  Width = 70000\n  A = -128\n  B = -129\n  C = 32767\n"
     "  D = 32768\n  E = -2147483648\n  F = 2147483648\n  G = 9223372036854775807\n  H = 0\nend\n"},
    {"floats",
     "object X: TY\n  F =  1.50000000000000000000E+0000\n  G = -1.50000000000000000000E+0010\n"
     "  H =  1.00000000000000000001E-0001\n  I =  0.00000000000000000000E+0000\nend\n"},
    {"quoted and #-coded strings",
     "object X: TY\n  Caption = 'It''s a #test'#13#10'x'\n  Empty = ''\n  Codes = #0'a'#127'b'\n"
     "  Wide = 'Gr'#246#223'e'#8364\n  Quote = ''''\n  Tab = #9\nend\n"},
    {"long string",
     "object X: TY\n  Long = "
     "'0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789'\n"
     "end\n"},
    {"identifiers, booleans and nil",
     "object X: TY\n  Align = alClient\n  Dotted = Form1.Button1\n  B = True\n  C = False\n  N = nil\nend\n"},
    {"sets", "object X: TY\n  Anchors = [akLeft, akTop]\n  None = []\n  One = [fsBold]\nend\n"},
    {"lists",
     "object X: TY\n  Items.Strings = (\n    'a'\n    'b'\n  )\n  Mixed = (\n    1\n    'x'\n    (\n      2\n"
     "    )\n  )\n  Empty = (  )\nend\n"},
    {"binary data",
     "object X: TY\n  Data = {\n    0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20\n"
     "    2122232425262728292A2B2C2D2E2F30\n  }\n  Empty = {\n  }\nend\n"},
    {"collections",
     "object X: TY\n  Panels = <  \n    item\n      Width = 5\n      Text = 'a'\n    end  \n    item\n"
     "    end>\n  None = <>\nend\n"},
    {"nested objects and flags",
     "object Form1: TForm1\n  Caption = 'F'\n  object Panel1: TPanel\n    Left = 8\n    object Button1: TButton\n"
     "      OnClick = Button1Click\n    end\n  end\n  inherited Edit1: TEdit\n  end\n  inline P1: TPanel[2]\n  end\n"
     "  object TTimer\n  end\nend\n"},
};

// Builds a small converter around Free Pascal's Classes unit before each test and runs it through
// Convert, which gives an independent answer to compare with. Without the compiler, or if the
// build fails, the test body does not run.
class FreePascal : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string AFpc = vt::ToolPath("fpc");
    if (AFpc.empty()) GTEST_SKIP() << "fpc is not installed (scripts/setup installs it): no independent converter";
    FDir = vt::TestFolder() / "fpc";
    fs::create_directories(FDir);
    // Building from a copy keeps the compiler's products out of the source tree. copy_file refuses
    // an existing target, so the folder has to be fresh for each test.
    fs::copy_file(fs::path(VINDRAL_TEST_SOURCE_DIR) / "tools" / "formconv.pas", FDir / "formconv.pas");
    const vt::ProcessResult R = vt::RunProcess(
        {AFpc, "-O1", "-FU" + FDir.string(), "-o" + (FDir / "formconv").string(), (FDir / "formconv.pas").string()});
    ASSERT_EQ(R.ExitCode, 0) << R.Output << R.Errors;
  }

  // Free Pascal's conversion of AInput, or "FAILED: ..." with its message.
  std::string Convert(const char* AMode, const std::string& AInput) {
    // The names "in" and "out" are reused by each call, so the result is read back before
    // returning. Both are handled as bytes, since binary forms contain zeros and line ends that
    // must not change.
    vt::WriteFileBytes(FDir / "in", AInput);
    const vt::ProcessResult R =
        vt::RunProcess({(FDir / "formconv").string(), AMode, (FDir / "in").string(), (FDir / "out").string()});
    // The failure comes back as a value instead of stopping the test, so a comparison with our own
    // result fails and prints the converter's message.
    if (R.ExitCode != 0) return "FAILED: " + R.Errors;
    return vt::ReadFileBytes(FDir / "out");
  }

  fs::path FDir;
};

}  // namespace

TEST_F(FreePascal, ConvertsEveryFormTextToTheSameBytesBothWays) {
  for (const TFormCase& C : kFormCases) {
    SCOPED_TRACE(C.Name);
    const std::string AFpcBinary = Convert("txt2bin", C.Text);
    // rfind with position 0 looks only at the start of the string. This is an ASSERT because each
    // step below takes this binary as its input.
    ASSERT_EQ(AFpcBinary.rfind("FAILED", 0), std::string::npos) << AFpcBinary;
    EXPECT_EQ(ObjectTextToBinary(C.Text), AFpcBinary);
    // Our reader gets Free Pascal's binary and not our own, so an error in our writer cannot be
    // hidden by a matching one in our reader.
    EXPECT_EQ(ObjectBinaryToText(AFpcBinary), Convert("bin2txt", AFpcBinary));
    // The cases are written as the conversion writes them: the text comes
    // back unchanged.
    EXPECT_EQ(ObjectBinaryToText(AFpcBinary), C.Text);
    const std::string AFpcResource = Convert("bin2res", AFpcBinary);
    // A form resource is a header followed by the unchanged binary form; the header records the
    // form's size, so it can only be made once the binary is known.
    EXPECT_EQ(ResourceHeader("", uint32_t(AFpcBinary.size())) + AFpcBinary, AFpcResource);
    EXPECT_EQ(ObjectResourceToText(AFpcResource), Convert("res2txt", AFpcResource));
  }
}

// These texts use a string joined over two lines, a hexadecimal number, a float with a type
// suffix, keywords in capitals and hex digits in mixed case. They do not come back as written, so
// both directions are compared with Free Pascal and not with the source text.
TEST_F(FreePascal, ReadsTheFormsWeWrite) {
  // Texts in our own spelling (no layout of the conversion): Free Pascal
  // reads our binary form of them back to the same text as ours.
  const char* const kTexts[] = {
      "object F: TForm\n  Caption = 'x' +\n    'y'\n  Hex = $FF\n  S = 2.5s\n  U = 'a'#1234\nend",
      "OBJECT F: TForm\n  B = TRUE\n  Data = {0A0b}\nEND",
  };
  for (const char* T : kTexts) {
    SCOPED_TRACE(T);
    const std::string ABinary = ObjectTextToBinary(T);
    EXPECT_EQ(ABinary, Convert("txt2bin", T));
    EXPECT_EQ(Convert("bin2txt", ABinary), ObjectBinaryToText(ABinary));
  }
}

TEST(FormText, ReadingStopsRightAfterTheFinalEnd) {
  const std::string AText = "object F: TForm\n  object B: TButton\n  end\nend  \r\n{ EVENTS\nB.OnClick=Go\n}\n";
  size_t APos = 0;
  // APos goes in as the start of the form and comes out directly behind the final "end", so the
  // blanks and the events block remain for the caller.
  const TFormObject O = ReadTextForm(AText, APos);
  EXPECT_EQ(O.Children.size(), 1u);
  EXPECT_EQ(AText.substr(APos), "  \r\n{ EVENTS\nB.OnClick=Go\n}\n");
  // Text behind the final "end" that is no form text does not matter.
  APos = 0;
  // The open quote and the control character would be errors if they were read as a token, so the
  // reader must not look ahead beyond "end".
  EXPECT_NO_THROW(ReadTextForm("object F: TForm\nend garbage ' \x01", APos));
}

TEST(FormText, RefusesBrokenAndBoundlessInput) {
  // Limits low enough for short inputs to pass them: 20 levels against 8, 200 values against 100,
  // and a string or data block of 100 bytes against 64.
  const TFormLimits kSmall{.MaxDepth = 8, .MaxValues = 100, .MaxBlock = 64};
  std::string ADeep = "object F: TForm\n  L = ";
  for (int K = 0; K < 20; ++K) ADeep += "(";
  std::string ADeepObjects;
  for (int K = 0; K < 20; ++K) ADeepObjects += "object A: TB\n";
  // This text is well formed to its last "end", so nothing but the limit on values can refuse it.
  std::string AMany = "object F: TForm\n";
  for (int K = 0; K < 200; ++K) AMany += "  P" + std::to_string(K) + " = 1\n";
  AMany += "end\n";
  // Apart from plain syntax errors, these include an odd number of hex digits, an integer beyond
  // 64 bits, a character code above 65535, and a name of 300 characters, which the one-byte length
  // of the binary form could not hold.
  const std::string kBroken[] = {
      "",
      "object",
      "object F: TForm\n  A = \nend",
      "object F: TForm\n  A = 'open\nend",
      "object F: TForm\n  A = {0}\nend",
      "object F: TForm\n  A = {XY}\nend",
      "object F: TForm\n  A = 99999999999999999999\nend",
      "object F: TForm\n  A = #70000\nend",
      "object F: TForm\n  A = <\n    thing\n    end>\nend",
      "object F: TForm\n  A = [a b]\nend",
      ADeep,
      ADeepObjects,
      AMany,
      "object F: TForm\n  A = '" + std::string(100, 'x') + "'\nend",
      "object F: TForm\n  A = {" + std::string(200, 'A') + "}\nend",
      "object F: TForm\n  " + std::string(300, 'N') + " = 1\nend",
  };
  for (const std::string& T : kBroken) {
    SCOPED_TRACE(T.substr(0, 60));
    size_t APos = 0;
    EXPECT_THROW(ReadTextForm(T, APos, kSmall), EFormError);
  }
}

TEST(FormBinary, RefusesBrokenAndBoundlessInput) {
  const TFormLimits kSmall{.MaxDepth = 8, .MaxValues = 100, .MaxBlock = 64};
  // The signature, then class name "TY" and object name "X", each behind its length byte: 4 + 3 +
  // 2 = 9 bytes. The property list follows directly, so the cases append a property to it.
  const std::string kHead = std::string("TPF0\x02TY\x01X", 9);
  // After the property name "L" each further byte 1 opens a list inside the last one, 20 levels
  // against the 8 allowed.
  std::string ADeep = kHead + "\x01L";
  for (int K = 0; K < 20; ++K) ADeep += '\x01';
  // The literals are split after \x01 because "\x01A" would be read as the one character \x1A, and
  // lengths are given because zero bytes would end the string early. The block that claims 16
  // bytes is below MaxBlock, so it has to be refused for having only three left.
  const std::string kBroken[] = {
      "",
      "TPF",
      "XXXX\x02TY\x01X\x00\x00",
      kHead,
      kHead + std::string("\x01"
                          "A\x0c\xff\xff\xff\x7f",
                          7),  // a long string claiming 2 GB
      kHead + std::string("\x01"
                          "A\x12\xff\xff\xff\xff",
                          7),  // a wide string claiming 8 GB
      kHead + std::string("\x01"
                          "A\x0a\x10\x00\x00\x00"
                          "abc",
                          10),
      kHead + std::string("\x01"
                          "A\x63",
                          3),  // no such value kind
      ADeep,
  };
  for (const std::string& B : kBroken) {
    SCOPED_TRACE(std::to_string(B.size()) + " bytes");
    size_t APos = 0;
    EXPECT_THROW(ReadBinaryForm(B, APos, kSmall), EFormError);
  }
  size_t APos = 0;
  // The first header has a wrong leading byte. The second starts correctly but breaks off inside
  // its name, with no terminating zero and no size behind it.
  EXPECT_THROW(ReadResourceHeader(std::string("\xfe\x0a\x00\x00", 4), APos), EFormError);
  APos = 0;
  EXPECT_THROW(ReadResourceHeader(std::string("\xff\x0a\x00"
                                              "ABC",
                                              6),
                                  APos),
               EFormError);
}

// A block counts only if its first line is exactly "{ EVENTS" and its last exactly "}"; otherwise
// nothing in it is bound. Inside the block the reader is lenient: blanks, quotes and a parameter
// list are dropped, so "Button1 . OnClick = 'Klick' (Sender)" gives Button1.OnClick=Klick, and a
// line lacking component, event or function is skipped without harming the others.
TEST(FormEvents, TheBlockCountsOnlyBetweenExactMarkerLines) {
  struct TCase {
    const char* Rest;
    std::vector<std::string> Expected;  // component.event=function
  } const kCases[] = {
      {"{ EVENTS\nButton1.OnClick=Klick\n}\n", {"Button1.OnClick=Klick"}},
      {"{ EVENTS\r\n  Button1 . OnClick = 'Klick' (Sender)  \r\nForm1.OnShow=Zeige\r\n}",
       {"Button1.OnClick=Klick", "Form1.OnShow=Zeige"}},
      // Only the two marker lines: nothing to bind.
      {"{ EVENTS\n}\n", {}},
      // A last line of blanks, a marker with a leading blank or in other case.
      {"{ EVENTS\nB.OnClick=K\n}\n   ", {}},
      {" { EVENTS\nB.OnClick=K\n}\n", {}},
      {"{ events\nB.OnClick=K\n}\n", {}},
      {"{ EVENTS\nB.OnClick=K\n} \n", {}},
      {"{ EVENTS \nB.OnClick=K\n}\n", {}},
      // Lines that bind nothing are left out.
      {"{ EVENTS\nnodot=K\nB.nothing\n.OnClick=K\nB.=K\nB.OnClick=\nB.OnClick=''\nB.OnClick=()\nB.OnKey=K\n}",
       {"B.OnKey=K"}},
      {"", {}},
  };
  for (const TCase& C : kCases) {
    SCOPED_TRACE(C.Rest);
    std::vector<std::string> AGot;
    // Joining the three parts lets one vector comparison check content, number and order of the
    // lines.
    for (const TFormEventLine& L : ReadFormEvents(C.Rest))
      AGot.push_back(L.Component + "." + L.Event + "=" + L.Function);
    EXPECT_EQ(AGot, C.Expected);
  }
}

namespace {

// A root with a control of each kind of the tests' façades.
void RegisterTestClasses() {
  // The streaming tests each call this themselves, so that either can run alone. Classes named
  // inside a form are found through this registration, while the root's class is passed to the
  // loader directly.
  RegisterVCLClass(&TButton::staticMetaObject, true);
  RegisterVCLClass(&TEdit::staticMetaObject, true);
  RegisterVCLClass(&TKinds::staticMetaObject, true);
}

}  // namespace

TEST(FormStreaming, SavedBinaryLoadsBackWithEveryProperty) {
  RegisterTestClasses();
  TWinControl ARoot;
  ARoot.SetName("Form1");
  ARoot.SetLeft(12);
  ARoot.SetAlign(TControl::alClient);
  auto* AButton = new TButton(&ARoot);
  AButton->SetName("Button1");
  AButton->SetParent(&ARoot);
  // The text form has to double the quotes and write the other characters as codes; the euro sign
  // lies outside Latin-1, so one byte per character would lose it.
  AButton->SetCaption("Größe 'x' \u20ac");
  AButton->SetVisible(false);
  // Too large for 16 bits, and negative, so width and sign both have to survive.
  AButton->SetTag(-70000);
  auto* AEdit = new TEdit(&ARoot);
  AEdit->SetName("Edit1");
  AEdit->SetParent(&ARoot);
  // Longer than the 255 characters a one-byte length can express, so the long string form is
  // needed.
  AEdit->SetHint(QString(300, 'h'));
  // Owned by the root but given no parent, unlike the button and the edit: saving has to follow
  // ownership to include it.
  auto* AKinds = new TKinds(&ARoot);
  AKinds->SetName("Kinds1");
  AKinds->SetI(-5);
  AKinds->SetB(true);
  AKinds->SetE(TKinds::frPlum);
  // 0.1 has no exact binary value, and the check below compares without tolerance, so the text
  // form must write enough digits to restore the same double.
  AKinds->SetF(0.1);
  AKinds->SetS("s\r\n");
  AKinds->SetSet(TKinds::TFruits(TKinds::fsApple | TKinds::fsPlum));
  AKinds->SetV(QVariant(7));

  for (const bool AsText : {false, true}) {
    SCOPED_TRACE(AsText ? "text" : "binary");
    const std::string AData = SaveFormToData(ARoot, AsText);
    size_t AEnd = 0;
    // The unique_ptr takes over the loaded root. AEnd reports where the form ended and must equal
    // the size of the data, which shows that nothing was left unread.
    std::unique_ptr<QObject> ALoaded(LoadFormFromStream(AData, &TWinControl::staticMetaObject, nullptr, AEnd));
    ASSERT_TRUE(ALoaded);
    EXPECT_EQ(AEnd, AData.size());
    auto* R = qobject_cast<TWinControl*>(ALoaded.get());
    EXPECT_EQ(R->Name(), "Form1");
    EXPECT_EQ(R->Left(), 12);
    EXPECT_EQ(R->Align(), TControl::alClient);
    // Saved as "Button1" and looked up as "button1": component names are found regardless of case.
    auto* B = qobject_cast<TButton*>(FindOwnedComponent(*R, "button1"));
    ASSERT_TRUE(B);
    EXPECT_EQ(B->Caption(), AButton->Caption());
    EXPECT_FALSE(B->Visible());
    EXPECT_EQ(B->Tag(), -70000);
    // The parent has to be the newly loaded root, not the ARoot that was saved.
    EXPECT_EQ(static_cast<QObject*>(B->Parent()), R);
    auto* E = qobject_cast<TEdit*>(FindOwnedComponent(*R, "Edit1"));
    ASSERT_TRUE(E);
    EXPECT_EQ(E->Hint(), QString(300, 'h'));
    auto* K = qobject_cast<TKinds*>(FindOwnedComponent(*R, "Kinds1"));
    ASSERT_TRUE(K);
    EXPECT_EQ(K->I(), -5);
    EXPECT_TRUE(K->B());
    EXPECT_EQ(K->E(), TKinds::frPlum);
    EXPECT_EQ(K->F(), 0.1);
    EXPECT_EQ(K->S(), "s\r\n");
    EXPECT_EQ(int(K->Set()), TKinds::fsApple | TKinds::fsPlum);
    EXPECT_EQ(K->V(), QVariant(7));
    // Saved again, the loaded form gives the same file.
    EXPECT_EQ(SaveFormToData(*R, AsText), AData);
  }
}

// Each text has a single fault: an unknown class, property, enumeration name or set member, a
// string for an integer, an integer for a Boolean, or an event handler given as a property. The
// loader answers with a null pointer, whereas the readers tested above throw EFormError.
TEST(FormStreaming, RefusesWhatTheFaçadesCannotTake) {
  RegisterTestClasses();
  const char* const kTexts[] = {
      "object F: TWinControl\n  object X: TNirgends\n  end\nend",
      "object F: TWinControl\n  Unbekannt = 1\nend",
      "object F: TWinControl\n  Left = 'x'\nend",
      "object F: TWinControl\n  Align = alNirgends\nend",
      "object F: TWinControl\n  Visible = 1\nend",
      "object F: TWinControl\n  OnClick = Button1Click\nend",
      "object F: TWinControl\n  object K: TKinds\n    ASet = [fsBanana]\n  end\nend",
  };
  for (const char* T : kTexts) {
    SCOPED_TRACE(T);
    size_t AEnd = 0;
    EXPECT_EQ(LoadFormFromStream(T, &TWinControl::staticMetaObject, nullptr, AEnd), nullptr);
  }
  // Colours, cursors and character sets are named by identifiers.
  size_t AEnd = 0;
  // Tag is a plain integer property, so the identifier has to be turned into its number on
  // loading.
  std::unique_ptr<QObject> F(LoadFormFromStream("object F: TWinControl\n  Tag = clBtnFace\nend",
                                                &TWinControl::staticMetaObject, nullptr, AEnd));
  ASSERT_TRUE(F);
  // The top bit marks a system colour and 15 is the index of the button face; as a signed 32-bit
  // integer the value is -2147483633.
  EXPECT_EQ(qobject_cast<TComponent*>(F.get())->Tag(), int(0x8000000F));
}
