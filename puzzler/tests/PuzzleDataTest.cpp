/*
 * Builds puzzle data files in a temporary folder and checks what ends up on disk. Each fixture
 * test fills Job, calls BuildPuzzleData and then reads the .pzf beside the project path, either
 * through a Python reader that returns JSON or as raw bytes. Self-running programs are made in a
 * second step from the finished .pzf, so the data has to be built first. Error messages are
 * collected in Shown instead of appearing in a dialog. Two plain tests cover picture scaling and
 * text cutting without a file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "puzzler/PuzzleData.h"

namespace vindral::puzzler {
namespace {

// GoogleTest creates a new fixture object for each test, so folder, job and collected messages
// start fresh every time.
class PuzzleDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // The .pzf and .exe names are derived from this path by exchanging the extension.
    Job.ProjectPath = Dir.filePath("raetsel.pzs");
    Job.Messages.Error = [this](const QString& Text) { Shown.push_back(Text); };
  }
  // Red follows the column and green the row, so the picture is not one flat colour. EXPECT is
  // used because ASSERT cannot leave a function that returns a value.
  QString Picture(const QString& Name, int W, int H) {
    QImage Image(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) Image.setPixel(X, Y, qRgb(X % 256, Y % 256, 128));
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(Image.save(Path, "PNG"));
    return Path;
  }
  // The Python reader's view of the data file.
  QJsonObject Check() {
    QProcess Python;
    Python.start("/usr/bin/python3", {QStringLiteral(VINDRAL_TEST_SOURCE_DIR) + "/tools/pzf_check.py",
                                      ChangeFileExt(Job.ProjectPath, ".pzf")});
    EXPECT_TRUE(Python.waitForFinished(60000));
    // Both streams are joined so that a failure shows the script's error text. Anything printed
    // besides the JSON makes parsing fail and yields an empty object, and the callers' comparisons
    // then fail.
    const QByteArray Out = Python.readAllStandardOutput() + Python.readAllStandardError();
    EXPECT_EQ(Python.exitCode(), 0) << Out.toStdString();
    return QJsonDocument::fromJson(Out).object();
  }
  // A file that cannot be opened gives an empty array, just like an empty file.
  QByteArray Bytes(const QString& Extension) {
    QFile File(ChangeFileExt(Job.ProjectPath, Extension));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  QTemporaryDir Dir;
  TPuzzleBuildJob Job;
  QStringList Shown;
};

TEST(PuzzlePictureSize, LongerSideBecomes800) {
  struct Case {
    QSize In, Out;
  };
  // Smaller pictures are not enlarged, and the shorter side is truncated: 700 * 800 / 900 = 622.2
  // becomes 622, and 10 * 800 / 3000 = 2.67 becomes 2.
  const Case Cases[] = {{{1600, 1200}, {800, 600}}, {{700, 900}, {622, 800}}, {{800, 800}, {800, 800}},
                        {{801, 801}, {800, 800}},   {{100, 50}, {100, 50}},   {{3000, 10}, {800, 2}}};
  for (const Case& C : Cases) EXPECT_EQ(PuzzlePictureSize(C.In), C.Out) << C.In.width() << "x" << C.In.height();
}

TEST(PuzzleAnsiText, CutsByWindows1252Bytes) {
  // 99 ASCII letters and then umlauts: UTF-8 would split the 100th character.
  const QString Text = QString(99, 'a') + QString::fromUtf8("äöü");
  const std::string Cut = PuzzleAnsiText(Text, 100);
  ASSERT_EQ(Cut.size(), 100u);
  EXPECT_EQ(static_cast<unsigned char>(Cut[99]), 0xE4);
  // Windows-1252 has the euro sign at 0x80; Latin-1 has no euro sign at all, so this tells the two
  // encodings apart.
  EXPECT_EQ(PuzzleAnsiText(QString::fromUtf8("€"), 10), "\x80");
}

TEST_F(PuzzleDataFile, TypeFourWithoutLogoHasHeaderTextsIndexAndOneBlob) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // The 150 characters are longer than a description may be; the index entry must hold the first
  // 100.
  Job.Project.Images.push_back({Picture("a.png", 700, 900), QString(150, 'x')});
  Job.Project.RegName = "  Mein Puzzle, ein Name der viel zu lang ist  ";
  Job.Project.Name = QString::fromUtf8("Jürgen");
  Job.Project.Rotate = 0;
  Job.Project.Size = 6;
  QStringList Status;
  Job.Status = [&](const QString& Text) { Status.push_back(Text); };
  ASSERT_TRUE(BuildPuzzleData(Job));
  const QJsonObject C = Check();
  EXPECT_EQ(C["ImageCount"].toInt(), 1);
  EXPECT_EQ(C["BackgroundType"].toInt(), 4);
  // 8421376 is 0x808000, the project's default, since the test sets no colour.
  EXPECT_EQ(C["Color1"].toInt(), 8421376);
  EXPECT_EQ(C["TextColor"].toInt(), 128);
  EXPECT_EQ(C["Difficulty"].toInt(), 6);
  // The file does not store the project's number as it is: Rotate was set to 0 above and is read
  // back as 1.
  EXPECT_EQ(C["Rotate"].toInt(), 1);
  EXPECT_EQ(C["ShowPicture"].toInt(), 2);
  // The outer blanks go before the cut; 30 characters are left of the trimmed name.
  EXPECT_EQ(C["RegName"].toString(), QString("Mein Puzzle, ein Name der viel"));
  // Zero stands for no picture; this job has neither a background nor a logo.
  EXPECT_EQ(C["BackgroundOffset"].toInt(), 0);
  EXPECT_EQ(C["LogoOffset"].toInt(), 0);
  EXPECT_EQ(C["Texts"].toArray(),
            QJsonArray({QString::fromUtf8("Dieses Puzzle präsentiert"), QString::fromUtf8("Jürgen"), "", ""}));
  const QJsonArray Index = C["Index"].toArray();
  ASSERT_EQ(Index.size(), 1);
  EXPECT_EQ(Index[0].toObject()["description"].toString(), QString(100, 'x'));
  const QJsonArray Blobs = C["Blobs"].toArray();
  ASSERT_EQ(Blobs.size(), 1);
  const QJsonObject Blob = Blobs[0].toObject();
  // An index entry takes 108 bytes. With one entry and no background or logo, the picture's blob
  // follows directly behind it.
  EXPECT_EQ(Blob["offset"].toInt(), C["IndexOffset"].toInt() + 108);
  EXPECT_EQ(Index[0].toObject()["offset"].toInt(), Blob["offset"].toInt());
  EXPECT_EQ(Blob["width"].toInt(), 622);
  EXPECT_EQ(Blob["height"].toInt(), 800);
  EXPECT_TRUE(Blob["progressive"].toBool());
  EXPECT_TRUE(Blob["level9"].toBool());
  // The reader may leave this key out, so it is checked only where it is present.
  if (Blob.contains("decoded")) EXPECT_TRUE(Blob["decoded"].toBool());
  EXPECT_EQ(Status.first(), "Schreibe Konfigurationsdaten...");
  EXPECT_TRUE(Status.contains("Skaliere Bild 1..."));
  // The build ends with an empty status text, which clears the last progress message.
  EXPECT_EQ(Status.last(), "");
}

TEST_F(PuzzleDataFile, BackgroundAndLogoOffsetsAreInTheRewrittenHeader) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  Job.Project.Images.push_back({Picture("a.png", 300, 200), "eins"});
  Job.Project.Images.push_back({Picture("b.png", 1600, 1200), "zwei"});
  Job.Project.Type = 2;
  Job.Project.ShowLogo = true;
  Job.Background = QImage(Picture("bg.png", 64, 48));
  Job.Logo = QImage(Picture("logo.png", 200, 50));
  ASSERT_TRUE(BuildPuzzleData(Job));
  const QJsonObject C = Check();
  const QJsonArray Blobs = C["Blobs"].toArray();
  ASSERT_EQ(Blobs.size(), 4);
  for (const QJsonValue& B : Blobs)
    if (B.toObject().contains("decoded")) EXPECT_TRUE(B.toObject()["decoded"].toBool());
  // Two pictures make an index of 2 * 108 = 216 bytes, and the background comes right behind it.
  EXPECT_EQ(C["BackgroundOffset"].toInt(), C["IndexOffset"].toInt() + 2 * 108);
  // The blobs lie in the order background, logo, pictures, so the index entries point to blobs 2
  // and 3.
  EXPECT_EQ(Blobs[0].toObject()["offset"].toInt(), C["BackgroundOffset"].toInt());
  EXPECT_EQ(Blobs[1].toObject()["offset"].toInt(), C["LogoOffset"].toInt());
  EXPECT_EQ(Blobs[0].toObject()["width"].toInt(), 64);
  EXPECT_EQ(Blobs[1].toObject()["width"].toInt(), 200);
  const QJsonArray Index = C["Index"].toArray();
  EXPECT_EQ(Index[0].toObject()["offset"].toInt(), Blobs[2].toObject()["offset"].toInt());
  EXPECT_EQ(Index[1].toObject()["offset"].toInt(), Blobs[3].toObject()["offset"].toInt());
  EXPECT_EQ(Blobs[3].toObject()["width"].toInt(), 800);
  EXPECT_EQ(Blobs[3].toObject()["height"].toInt(), 600);
  EXPECT_EQ(C["ShowLogo"].toInt(), 1);
}

TEST_F(PuzzleDataFile, TwoBuildsAreIdenticalAndStaleOffsetsDoNotSurvive) {
  Job.Project.Images.push_back({Picture("a.png", 40, 30), "a"});
  Job.Project.Type = 1;
  Job.Background = QImage(40, 30, QImage::Format_RGB32);
  Job.Background.fill(Qt::blue);
  ASSERT_TRUE(BuildPuzzleData(Job));
  const QByteArray First = Bytes(".pzf");
  ASSERT_TRUE(BuildPuzzleData(Job));
  EXPECT_EQ(Bytes(".pzf"), First);
  // Job.Background is still set, but type 4 does not use it. The second four-byte offset is zero
  // as well, as there is no logo, so all eight header bytes from position 80 must be zero.
  Job.Project.Type = 4;
  ASSERT_TRUE(BuildPuzzleData(Job));
  EXPECT_EQ(Bytes(".pzf").mid(80, 8), QByteArray(8, '\0'));
}

TEST_F(PuzzleDataFile, SelfRunningIsThePlayerFollowedByTheData) {
  Job.Project.Images.push_back({Picture("a.png", 20, 20), ""});
  ASSERT_TRUE(BuildPuzzleData(Job));
  const QString PlayerFolder = Dir.filePath("programm");
  ASSERT_TRUE(QDir().mkpath(PlayerFolder));
  // Without a player the call fails with one message and creates no .exe, but the .pzf built
  // before stays in place.
  EXPECT_FALSE(BuildSelfRunning(Job.ProjectPath, PlayerFolder, Job.Messages));
  EXPECT_EQ(Shown, QStringList({"Playerdatei ist nicht vorhanden!"}));
  EXPECT_FALSE(QFile::exists(ChangeFileExt(Job.ProjectPath, ".exe")));
  EXPECT_TRUE(QFile::exists(ChangeFileExt(Job.ProjectPath, ".pzf")));

  QFile Player(PlayerFolder + "/Puzzler.bin");
  ASSERT_TRUE(Player.open(QIODevice::WriteOnly));
  // The length is given because of the zero byte inside; as a C string the text would end after
  // nine bytes.
  Player.write("MZ-player\0bytes", 15);
  Player.close();
  ASSERT_TRUE(BuildSelfRunning(Job.ProjectPath, PlayerFolder, Job.Messages));
  EXPECT_EQ(Bytes(".exe"), QByteArray("MZ-player\0bytes", 15) + Bytes(".pzf"));
}

TEST_F(PuzzleDataFile, UnreadablePictureDeletesTheFile) {
  // This picture was never created. The build must fail, leave no half-written .pzf and report
  // exactly one message.
  Job.Project.Images.push_back({Dir.filePath("fehlt.png"), ""});
  EXPECT_FALSE(BuildPuzzleData(Job));
  EXPECT_FALSE(QFile::exists(ChangeFileExt(Job.ProjectPath, ".pzf")));
  EXPECT_EQ(Shown, QStringList({"Kann Puzzle nicht erstellen!"}));
}

}  // namespace
}  // namespace vindral::puzzler
