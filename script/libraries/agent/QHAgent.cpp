// Unit QHAgent: the class TAgent over the animated character.

#include <string>

#include "script/libraries/agent/Agent.h"
#include "script/libraries/agent/vsQHAgentLib.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"

namespace vindral::agentlib {

using namespace qhlib;

namespace {

using THandler = void (*)(TProgramInfo&, TvsAgent&);

// Wraps to 16 bits: 70000 becomes 4464.
int16_t Cut(int32_t V) {
  return int16_t(uint16_t(uint32_t(V)));
}

// A form control argument's screen place; false when there is none.
bool ControlArg(TProgramInfo& I, TAgentRect& R) {
  // The argument is fetched by its name, so this works only in methods declared with the parameter
  // "Control".
  const Variant AControl = I.GetValue("Control");
  return TvsAgent::ControlRect && TvsAgent::ControlRect(AControl, R);
}

// Gives 0 when no character is loaded.
int32_t Prop(TvsAgent& A, const char* AName) {
  return A.Property(AName, Variant(int32_t(0))).AsInteger();
}

}  // namespace

// Registers TAgent in the unit: constructor and destructor, then the methods, then the properties
// with their accessor methods. Handlers fetch their arguments by name, so each name in a parameter
// list has to match the one its handler asks for.
void DeclareAgent(TvsUnit& U) {
  TvsClass& C = U.AddClass("TAgent");
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) {
    // An agent is made only when the script object has none yet, so calling Create on an existing
    // object keeps its agent and the loaded character.
    if (!E) E = TExternalObject::Owned(new TvsAgent);
  });
  C.AddDestructor("Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); });
  // THandler is a plain function pointer, so the handlers below must be lambdas without captures.
  // The wrapper copies H and looks up the object's agent anew at each call; C is captured by
  // reference and used only while this function runs.
  const auto Method = [&C](const char* AName, const std::vector<TvsParam>& AParams, const char* AResult, THandler H) {
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) { H(I, E.Ref<TvsAgent>()); });
  };
  const TvsParam ARequest{"Request", "Integer"}, AControl{"Control", "TObject"};
  Method("Load", {{"Name", "String"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Load(Str(I, "Name")))); });
  Method("Unload", {}, "", [](TProgramInfo&, TvsAgent& A) { A.Unload(); });
  Method("Activate", {{"State", "Integer"}}, "Boolean",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Activate(Int(I, "State")))); });
  Method("AnimationList", {{"Strings", "TStringList"}}, "", [](TProgramInfo& I, TvsAgent& A) {
    // The lines are the sorted names Load stored, so without a character the list receives none. A
    // null list argument is passed over.
    if (TStringListData* L = StringListArg(I, "Strings")) SetLines(*L, A.Animations);
  });
  Method("CheckComplete", {}, "Boolean", [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.CheckComplete())); });
  Method("Gesture", {{"Dir", "Integer"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Gesture(Int(I, "Dir")))); });
  Method("GestureAt", {{"X", "Integer"}, {"Y", "Integer"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.GestureAt(Int(I, "X"), Int(I, "Y")))); });
  Method("GestureAtControl", {AControl}, "Integer", [](TProgramInfo& I, TvsAgent& A) {
    TAgentRect R;
    // ControlArg fills R before GestureAtRect reads it. Without a screen place the null pointer
    // gives -1 and clears the last request.
    Result(I, Variant(A.GestureAtRect(ControlArg(I, R) ? &R : nullptr)));
  });
  Method("Hide", {{"Fast", "Boolean"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Hide(Bool(I, "Fast")))); });
  // Declared for scripts that call them; they do nothing and set no result.
  Method("Interrupt", {ARequest}, "Integer", [](TProgramInfo&, TvsAgent&) {});
  Method("MoveTo", {{"X", "Integer"}, {"Y", "Integer"}, {"Speed", "Integer"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.MoveTo(Int(I, "X"), Int(I, "Y"), Int(I, "Speed")))); });
  Method("MoveToControl", {{"Pos", "Integer"}, {"Duration", "Integer"}, AControl}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) {
           TAgentRect R;
           const bool AHas = ControlArg(I, R);
           Result(I, Variant(A.MoveToRect(Int(I, "Pos"), Int(I, "Duration"), AHas ? &R : nullptr)));
         });
  Method("Play", {{"Animation", "String"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Play(Str(I, "Animation")))); });
  Method("PlayNext", {}, "Integer", [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.PlayNext())); });
  Method("PlayRandom", {}, "Integer", [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.PlayRandom())); });
  Method("Show", {{"Fast", "Boolean"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Show(Bool(I, "Fast")))); });
  Method("Speak", {{"Text", "String"}, {"Wave", "String"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Speak(Str(I, "Text"), Str(I, "Wave")))); });
  Method("Stop", {ARequest}, "", [](TProgramInfo&, TvsAgent&) {});
  Method("StopAll", {{"Typ", "String"}}, "", [](TProgramInfo& I, TvsAgent& A) { A.StopAll(Str(I, "Typ")); });
  Method("Think", {{"Text", "String"}}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.Think(Str(I, "Text")))); });
  Method("Wait", {ARequest}, "Integer", [](TProgramInfo&, TvsAgent&) {});
  Method("WaitForComplete", {}, "Integer",
         [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.WaitForComplete())); });
  Method("WaitForStart", {}, "Integer", [](TProgramInfo& I, TvsAgent& A) { Result(I, Variant(A.WaitForStart())); });

  // The character's properties: type, whether scripts may write it.
  const struct {
    // Serves as the script's property name and as the name asked of the character, except for Pos,
    // which is worked out from Left, Top, Width and Height.
    const char* Name;
    // Apart from TPoint only the first letter counts: I, B or S. A type with another initial would
    // be read as an integer.
    const char* Type;
    // When false, no write method is registered and the property gets an empty writer name.
    bool Writable;
  } AProps[] = {
      {"Active", "Integer", false},
      {"Description", "String", true},
      {"ExtraData", "String", false},
      {"GUID", "String", false},
      {"HasOtherClients", "Boolean", false},
      {"Height", "Integer", true},
      {"IdleOn", "Boolean", true},
      {"LanguageID", "Integer", true},
      {"Left", "Integer", true},
      {"MoveCause", "Integer", false},
      {"Name", "String", true},
      {"OriginalHeight", "Integer", false},
      {"OriginalWidth", "Integer", false},
      {"Pitch", "Integer", false},
      {"Pos", "TPoint", true},
      {"SoundEffectsOn", "Boolean", true},
      {"Speed", "Integer", false},
      {"SRModeID", "String", true},
      {"SRStatus", "Integer", false},
      {"Top", "Integer", true},
      {"TTSModeID", "String", true},
      {"Version", "String", false},
      {"VisibilityCause", "Integer", false},
      {"Visible", "Boolean", false},
      {"Width", "Integer", true},
  };
  // "Left" yields the methods ReadLeft and WriteLeft and a property naming both; "Speed" yields
  // ReadSpeed alone.
  for (const auto& P : AProps) {
    // The lambdas below keep their own copy of the name, since they are called long after this
    // loop has ended.
    const std::string AName = P.Name, AType = P.Type;
    const std::string ARead = "Read" + AName, AWrite = P.Writable ? "Write" + AName : "";
    // Pos is the middle of the character, not its corner. This branch registers the writer without
    // looking at Writable, so a TPoint row has to be writable or its method would have an empty
    // name.
    if (AType == "TPoint") {
      C.AddMethod(ARead, {}, AType, [](TProgramInfo& I, TExternalObject& E) {
        TvsAgent& A = E.Ref<TvsAgent>();
        IInfoPtr AResult = I.GetVars("Result");
        // Left 100 and Width 128 give X 164.
        AResult->Member("X")->SetValue(Variant(Prop(A, "Left") + Prop(A, "Width") / 2));
        AResult->Member("Y")->SetValue(Variant(Prop(A, "Top") + Prop(A, "Height") / 2));
      });
      C.AddMethod(AWrite, {{"Value", AType}}, "", [](TProgramInfo& I, TExternalObject& E) {
        TvsAgent& A = E.Ref<TvsAgent>();
        IInfoPtr AValue = I.GetVars("Value");
        const int32_t X = AValue->Member("X")->Value().AsInteger(), Y = AValue->Member("Y")->Value().AsInteger();
        // The reverse of reading: X 164 with a width of 128 writes Left 100. Without a character
        // the sizes are 0 and the two writes do nothing.
        const int32_t W = Prop(A, "Width"), H = Prop(A, "Height");
        A.SetProperty("Left", Variant(int32_t(Cut(X - W / 2))));
        A.SetProperty("Top", Variant(int32_t(Cut(Y - H / 2))));
      });
    } else {
      const char AKind = AType[0];
      // The value read without a character; it has the declared type, so the conversions below
      // work on it as well.
      const Variant AZero = AKind == 'I' ? Variant(int32_t(0)) : AKind == 'B' ? Variant(false) : Variant(std::string());
      C.AddMethod(ARead, {}, AType, [AName, AZero, AKind](TProgramInfo& I, TExternalObject& E) {
        // Whatever kind of value the character returns is converted to the declared type before
        // the script sees it.
        const Variant V = E.Ref<TvsAgent>().Property(AName, AZero);
        if (AKind == 'S')
          ResultStr(I, V.ToString());
        else if (AKind == 'B')
          Result(I, Variant(V.AsBoolean()));
        else
          Result(I, Variant(V.AsInteger()));
      });
      // The sizes and places are 16-bit values of the character.
      const bool ASixteen = AName == "Left" || AName == "Top" || AName == "Width" || AName == "Height";
      if (P.Writable)
        C.AddMethod(AWrite, {{"Value", AType}}, "", [AName, ASixteen](TProgramInfo& I, TExternalObject& E) {
          const Variant V = I.GetValue("Value");
          // Sizes and places are wrapped before the character gets them; other values are handed
          // on as the script gave them.
          E.Ref<TvsAgent>().SetProperty(AName, ASixteen ? Variant(int32_t(Cut(V.AsInteger()))) : V);
        });
    }
    // The property refers to its accessors by name, so these must match the names registered
    // above.
    C.AddProperty(AName, AType, ARead, AWrite);
  }
}

}  // namespace vindral::agentlib
