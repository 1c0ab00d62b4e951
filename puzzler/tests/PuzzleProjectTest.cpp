/*
 * Checks that puzzle projects survive saving and loading as .pzs profile text, down to the bytes
 * written, the defaults filled in and the messages reported. Every test but the one for quotes
 * uses a fixture with its own temporary folder, helpers that place files there and a callback that
 * collects messages in Shown. A typical test saves a project or writes one by hand, loads it into
 * another TPuzzleProject and compares the fields, then Shown. Shown accumulates within a test, so
 * it has to be cleared between calls whose messages are checked separately.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "player/designer/IniFile.h"
#include "puzzler/PuzzleProject.h"

namespace vindral::puzzler {
namespace {

// GoogleTest builds a new fixture object for each test, so folder and messages start empty, and
// QTemporaryDir deletes the folder along with the object.
class PuzzleProjectFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Path(const QString& Name) const { return Dir.filePath(Name); }
  // Makes a picture that merely exists: "x" is no image, yet projects naming such files load, so
  // loading must not come to depend on the picture's content here.
  QString Touch(const QString& Name) {
    QFile File(Path(Name));
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("x");
    return Path(Name);
  }
  // ASSERT_TRUE works only in functions returning void. A failure leaves this helper alone; the
  // calling test goes on.
  void WriteText(const QString& Name, const QByteArray& Text) {
    QFile File(Path(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
  }
  // The callback captures the fixture, so it must not be kept beyond the test.
  TProjectMessages Recorder() {
    return {[this](const QString& Text) { Shown.push_back(Text); }};
  }

  QTemporaryDir Dir;
  QStringList Shown;
};

TEST(PuzzleQuotes, RemoveOnePairEachOnlyWhenPresent) {
  struct Case {
    const char* In;
    const char* Out;
  };
  // Each end loses at most one quote, independently of the other end. The lone quote is first and
  // last character at once and must be removed just once, giving the empty text.
  const Case Cases[] = {{"\"abc\"", "abc"},     {"\"abc", "abc"}, {"abc\"", "abc"}, {"abc", "abc"},
                        {"\"\"x\"\"", "\"x\""}, {"\"", ""},       {"", ""}};
  for (const Case& C : Cases) EXPECT_EQ(UnquoteText(C.In), QString(C.Out)) << C.In;
  EXPECT_EQ(QuoteText("a b"), "\"a b\"");
}

TEST_F(PuzzleProjectFile, KeepsQuotedTextsAndTrimsTheRegistryName) {
  TPuzzleProject Project;
  Project.Images.push_back({Touch("a.jpg"), "\"zitiert\""});
  // Blanks alone survive because the text stands in quotes in the file, while the registry name
  // below comes back without its outer blanks.
  Project.Dedication = "   ";
  Project.RegName = " Mein Puzzle ";
  Project.Type = 7;
  Project.Color1 = 0x123456;
  Project.Shadow = true;
  ASSERT_TRUE(SaveProject(Path("p.pzs"), Project, Recorder()));
  TPuzzleProject Read;
  ASSERT_TRUE(LoadProject(Path("p.pzs"), Read, Recorder()));
  ASSERT_EQ(Read.Images.size(), 1u);
  EXPECT_EQ(Read.Images[0].Description, "zitiert");
  EXPECT_EQ(Read.Dedication, "   ");
  EXPECT_EQ(Read.RegName, "Mein Puzzle");
  EXPECT_EQ(Read.Type, 7);
  EXPECT_EQ(Read.Color1, 0x123456);
  EXPECT_TRUE(Read.Shadow);
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(PuzzleProjectFile, HandMadeProjectOpensWithBothPicturesAndDefaults) {
  const QString A = Touch("a.jpg");
  const QString B = Touch("b.jpg");
  WriteText("hand.pzs",
            ("[Images]\r\nPic0=" + A + "\r\nPic1=" + B + "\r\n[Descriptions]\r\nPic1=\"Zweites\"\r\n").toUtf8());
  TPuzzleProject Read;
  // A leftover value: the 4 expected below shows that loading resets fields the file does not
  // mention.
  Read.Type = 9;
  ASSERT_TRUE(LoadProject(Path("hand.pzs"), Read, Recorder()));
  ASSERT_EQ(Read.Images.size(), 2u);
  EXPECT_EQ(Read.Images[1].Description, "Zweites");
  EXPECT_EQ(Read.Type, 4);  // no [Background]: the teal-to-white default
  // 8421376 is 0x808000 with red in the lowest byte, so red 0, green 128 and blue 128; 16777215 is
  // 0xFFFFFF.
  EXPECT_EQ(Read.Color1, 8421376);
  EXPECT_EQ(Read.Color2, 16777215);
  EXPECT_EQ(Read.Dedication, QString::fromUtf8("Dieses Puzzle präsentiert"));
}

TEST_F(PuzzleProjectFile, ReportsMissingFiles) {
  // A missing picture fails the open; missing background and logo are
  // reported and reading goes on.
  WriteText("bg.pzs", ("[Background]\r\nImageName=" + Path("nichts.jpg") +
                       "\r\nType=1\r\n[Info]\r\nLogo=" + Path("kein.png") + "\r\n[Puzzle]\r\nSize=5\r\n")
                          .toUtf8());
  TPuzzleProject Read;
  ASSERT_TRUE(LoadProject(Path("bg.pzs"), Read, Recorder()));
  EXPECT_EQ(Shown, QStringList({"Hintergrundbild ist nicht vorhanden!", "Logo ist nicht vorhanden!"}));
  // The name of the missing picture stays in the project, and the Size after it is still read.
  EXPECT_EQ(Read.ImageName, Path("nichts.jpg"));
  EXPECT_EQ(Read.Size, 5);

  Shown.clear();
  WriteText("pic.pzs", ("[Images]\r\nPic0=" + Path("fehlt.jpg") + "\r\n").toUtf8());
  EXPECT_FALSE(LoadProject(Path("pic.pzs"), Read, Recorder()));
  EXPECT_EQ(Shown, QStringList({"Bilddatei " + Path("fehlt.jpg") + " existiert nicht!"}));

  Shown.clear();
  // A project file that does not exist fails silently, unlike one that exists but cannot be
  // opened.
  EXPECT_FALSE(LoadProject(Path("gibtsnicht.pzs"), Read, Recorder()));
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(PuzzleProjectFile, SavingKeepsThePreviousVersionAndIgnoresAStaleTemporary) {
  // The temporary has the project's name with the extension tmp. Its old content must reach
  // neither the project nor, through the second save, the backup.
  WriteText("p.tmp", "[Stale]\r\nKey=1\r\n");
  TPuzzleProject Project;
  Project.Size = 1;
  ASSERT_TRUE(SaveProject(Path("p.pzs"), Project, Recorder()));
  Project.Size = 2;
  // The first save left Size=1 in p.pzs; this one moves that version to p.bak and writes Size=2.
  ASSERT_TRUE(SaveProject(Path("p.pzs"), Project, Recorder()));
  EXPECT_FALSE(QFile::exists(Path("p.tmp")));
  QFile Backup(Path("p.bak"));
  ASSERT_TRUE(Backup.open(QIODevice::ReadOnly));
  const QByteArray Old = Backup.readAll();
  EXPECT_TRUE(Old.contains("Size=1"));
  EXPECT_FALSE(Old.contains("Stale"));
}

// The project goes through the designers' shared profile module, with its
// rules: the profile's own pair of quotes is gone on reading, sections and
// keys compare without case, a value that is no integer reads as the default.
TEST_F(PuzzleProjectFile, WritesAndReadsThroughTheSharedProfileModule) {
  TIniFile Ini(Path("nie-geschrieben.pzs").toStdString());
  TPuzzleProject Project;
  Project.Magnetic = 1;
  Project.Mail = " a@b ";
  Project.SolveAll = true;
  WriteProject(Ini, Project);
  // The defaults "-" and -1 differ from what was written, so a key that is not found cannot pass
  // for a match.
  EXPECT_EQ(Ini.ReadString("Info", "Mail", "-"), " a@b ");
  EXPECT_EQ(Ini.ReadInteger("puzzle", "magnetic", -1), 1);
  TPuzzleProject Read;
  // An empty callback will do, as this project names no files that could be reported missing.
  ASSERT_TRUE(ReadProject(Ini, Read, {}));
  EXPECT_EQ(Read.Magnetic, 1);
  EXPECT_EQ(Read.Mail, " a@b ");
  EXPECT_TRUE(Read.SolveAll);
  Ini.WriteString("Puzzle", "Size", "abc");
  ASSERT_TRUE(ReadProject(Ini, Read, {}));
  EXPECT_EQ(Read.Size, 3);
  EXPECT_FALSE(QFile::exists(Path("nie-geschrieben.pzs")));  // only saving writes
}

// The project file is ANSI text as the Windows profile functions write it;
// UTF-8 from another editor (BOM or valid throughout) still reads; a line
// break in a text is kept as a blank so that it cannot start a key.
TEST_F(PuzzleProjectFile, ProjectTextIsWindows1252) {
  TPuzzleProject Project;
  Project.Name = QString::fromUtf8("Größe €");
  Project.URL = "zwei\r\nZeilen";
  ASSERT_TRUE(SaveProject(Path("w.pzs"), Project, Recorder()));
  QFile Written(Path("w.pzs"));
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Written.readAll();
  // The literal is split after \xDF because a hex escape swallows all hex digits that follow, here
  // the e. In Windows-1252 the euro sign is the single byte 0x80.
  EXPECT_TRUE(
      Bytes.contains("\r\nName=\"Gr\xF6\xDF"
                     "e \x80\"\r\n"));
  // CR and LF each become a blank, hence two between the words.
  EXPECT_TRUE(Bytes.contains("\r\nURL=\"zwei  Zeilen\"\r\n"));
  // 0xC3 starts both ö and ß in UTF-8, so its absence shows that neither was written that way.
  EXPECT_FALSE(Bytes.contains("\xC3"));

  struct Case {
    const char* Name;
    QByteArray Bytes;
  };
  // The same name in three encodings. The bytes F6 DF are not valid UTF-8, which is what marks the
  // first case as ANSI.
  const Case Cases[] = {
      {"ansi", QByteArray("[Info]\r\nName=Gr\xF6\xDF"
                          "e \x80\r\n")},
      {"utf-8", QByteArray("[Info]\r\nName=Gr\xC3\xB6\xC3\x9F"
                           "e \xE2\x82\xAC\r\n")},
      {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF[Info]\r\nName=Gr\xC3\xB6\xC3\x9F"
                                    "e \xE2\x82\xAC\r\n")},
  };
  for (const Case& C : Cases) {
    WriteText("r.pzs", C.Bytes);
    TPuzzleProject Read;
    ASSERT_TRUE(LoadProject(Path("r.pzs"), Read, Recorder())) << C.Name;
    EXPECT_EQ(Read.Name, QString::fromUtf8("Größe €")) << C.Name;
  }
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(PuzzleProjectFile, AnUnreadableProjectIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteText("gesperrt.pzs", "[Puzzle]\r\nSize=5\r\n");
  // Write permission alone leaves the file visible but makes opening it for reading fail.
  QFile::setPermissions(Path("gesperrt.pzs"), QFileDevice::WriteOwner);
  TPuzzleProject Read;
  Read.Size = 6;
  EXPECT_FALSE(LoadProject(Path("gesperrt.pzs"), Read, Recorder()));
  EXPECT_EQ(Shown, QStringList({QString::fromUtf8("Fehler beim Öffnen des Projektes!")}));
  EXPECT_EQ(Read.Size, 3);  // the defaults, not what was there before
}

TEST_F(PuzzleProjectFile, SaveIntoAMissingFolderFails) {
  // Saving does not create the folders on the way to the file.
  EXPECT_FALSE(SaveProject(Path("nicht/da/p.pzs"), TPuzzleProject{}, Recorder()));
  EXPECT_EQ(Shown, QStringList({"Fehler beim Speichern des Projektes!"}));
}

// Python's configparser as an independent reader of what we write.
TEST_F(PuzzleProjectFile, ConfigparserReadsWhatWeWrite) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  TPuzzleProject Project;
  Project.Images.push_back({Touch("a.jpg"), QString::fromUtf8("Größe")});
  Project.Images.push_back({Touch("b.jpg"), ""});
  Project.RegName = "  R  ";
  Project.ShadowColor = -2147483633;  // a system colour stays a signed number
  ASSERT_TRUE(SaveProject(Path("p.pzs"), Project, Recorder()));
  // Setting optionxform to str keeps the case of the keys, which configparser would otherwise
  // lower. It leaves quotes in the values, so the output below shows which texts are written
  // quoted.
  const char* Script = R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1], encoding='cp1252')
print(c.sections())
print(c['Images']['Pic1'] == sys.argv[2], c['Descriptions']['Pic0'], c['Descriptions']['Pic1'])
print(c['Text']['ShadowColor'], c['Background']['Type'], c['Background']['Color1'], c['Puzzle']['RegName'] + '|')
print(c['Info']['Dedication'], c['Puzzle']['Rotate'], c['Info']['ShowLogo'])
)";
  QProcess Python;
  Python.start("/usr/bin/python3", {"-c", Script, Path("p.pzs"), Path("b.jpg")});
  ASSERT_TRUE(Python.waitForFinished(30000));
  // Errors are appended to the output, so a Python traceback appears in the failed comparison.
  const QString Out = QString::fromUtf8(Python.readAllStandardOutput() + Python.readAllStandardError());
  EXPECT_EQ(Out, QString::fromUtf8("['Images', 'Descriptions', 'Text', 'Background', 'Puzzle', 'Info']\n"
                                   "True \"Größe\" \"\"\n"
                                   "-2147483633 4 8421376 R|\n"
                                   "\"Dieses Puzzle präsentiert\" 1 0\n"));
}

}  // namespace
}  // namespace vindral::puzzler
