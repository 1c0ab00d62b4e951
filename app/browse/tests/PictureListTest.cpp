// The picture list and its folder cache, checked with olefile (an
// independent compound-file reader), ImageMagick's identify, and cache files
// that a small writer of our tests makes without libgsf.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/browse/BrowseCache.h"
#include "app/browse/CacheDate.h"
#include "app/browse/PictureList.h"
#include "platform/testing/TestSupport.h"

using namespace vindral;
using namespace vindral::testing;
namespace fs = std::filesystem;

namespace {

const std::string kPython = "/usr/bin/python3";

std::string Tool(const char* Name) {
  return (TestSourceFolder() / "tools" / Name).string();
}

// The checks run from cheap to costly: && stops at the first missing tool, so Python is only
// started when its program file exists. Exit code 0 proves that the olefile module can be
// imported.
bool HaveTools() {
  return !ToolPath("convert").empty() && !ToolPath("identify").empty() && fs::exists(kPython) &&
         RunProcess({kPython, "-c", "import olefile"}).ExitCode == 0;
}

// A picture made by ImageMagick.
void MakePicture(const fs::path& Path, const std::string& Size) {
  // ImageMagick takes the output format from the extension of the path, so the name alone decides
  // between JPEG, PNG and GIF.
  const ProcessResult R = RunProcess({ToolPath("convert"), "-size", Size, "gradient:red-blue", Path.string()});
  // An ASSERT in a helper returns from the helper only. The calling test goes on and fails later
  // on the missing picture as well.
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
}

QJsonObject Inspect(const fs::path& Cache, const fs::path& PictFolder = {}) {
  std::vector<std::string> Argv = {kPython, Tool("inspect_cache.py"), Cache.string()};
  if (!PictFolder.empty()) Argv.push_back(PictFolder.string());
  const ProcessResult R = RunProcess(Argv);
  EXPECT_EQ(R.ExitCode, 0) << R.Errors;
  return QJsonDocument::fromJson(QByteArray::fromStdString(R.Output)).object();
}

// The table goes to the script through a file beside the cache. It is removed before the exit code
// is checked, so that it does not stay in the picture folder when the script fails.
void WriteTable(const fs::path& Cache, const std::string& Json) {
  const fs::path Table = Cache.parent_path() / "table.json";
  WriteFileBytes(Table, Json);
  const ProcessResult R = RunProcess({kPython, Tool("write_cache.py"), Cache.string(), Table.string()});
  fs::remove(Table);
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
}

// Patches the 4 bytes of "Version" in place, through olefile.
void SetCacheVersion(const fs::path& Cache, int Version) {
  // olefile can only overwrite a stream with data of the same length, which the 4 bytes of "<i" (a
  // little-endian signed integer) provide; -1 is stored as four FF bytes.
  const ProcessResult R = RunProcess({kPython, "-c",
                                      "import olefile,struct,sys; o=olefile.OleFileIO(sys.argv[1], write_mode=True); "
                                      "o.write_stream('Version', struct.pack('<i', int(sys.argv[2]))); o.close()",
                                      Cache.string(), std::to_string(Version)});
  ASSERT_EQ(R.ExitCode, 0) << R.Errors;
}

// Gives each test a picture folder of its own below the test folder. Helper files such as
// thumb.jpg are put beside Dir, not in it, so that the list under test does not meet them.
class PictureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need no check of their
    // own.
    if (!HaveTools()) GTEST_SKIP() << "needs ImageMagick and python3-olefile";
    Dir = TestFolder() / "pictures";
    fs::create_directories(Dir);
  }
  fs::path Cache() const { return Dir / kBrowseCacheName; }
  // Gives each of the six texts its own first letter, so that two swapped fields show up: Tag "b"
  // makes "Pb", "Ab", "Sb", "Tb", "Cb" and "Db". The texts are written straight into the item,
  // hence the call that marks the list as modified.
  void Describe(TPictureList& L, int I, const std::string& Tag) {
    TPicData* P = L.Item(I);
    ASSERT_NE(P, nullptr);
    P->Project = "P" + Tag, P->Author = "A" + Tag, P->Source = "S" + Tag;
    P->Title = "T" + Tag, P->Content = "C" + Tag, P->Desc = "D" + Tag;
    L.SetModified(true);
  }
  // Joins the texts in the order in which Describe sets them, so that one comparison covers all
  // six.
  static std::string Descriptions(TPicData& P) {
    return P.Project + "|" + P.Author + "|" + P.Source + "|" + P.Title + "|" + P.Content + "|" + P.Desc;
  }
  fs::path Dir;
};

// Shifts the file's own time rather than setting it from the clock, so the new time differs from
// the cached one by exactly Seconds.
void Touch(const fs::path& Path, int Seconds) {
  fs::last_write_time(Path, fs::last_write_time(Path) + std::chrono::seconds(Seconds));
}

}  // namespace

TEST_F(PictureFolder, CacheLayoutAsOlefileSeesIt) {
  MakePicture(Dir / "a.jpg", "200x100");
  MakePicture(Dir / "b.png", "100x200");
  MakePicture(Dir / "c.gif", "150x150");
  // A fourth file that must not be listed: the count below stays 3.
  WriteFileBytes(Dir / "notes.txt", "no picture");
  TPictureList L;
  L.LoadFolder(Dir.string());
  ASSERT_EQ(L.Count(), 3);
  // TW and TH are the expected thumbnail sizes. The longer side shrinks to 80 and the other
  // follows in proportion: 200x100 becomes 80x40, and 100x200 becomes 40x80.
  struct Expect {
    const char* Name;
    int W, H, TW, TH;
  } Pictures[] = {{"a.jpg", 200, 100, 80, 40}, {"b.png", 100, 200, 40, 80}, {"c.gif", 150, 150, 80, 80}};
  for (int I = 0; I < 3; ++I) {
    TPicData& P = *L.Item(I);
    EXPECT_EQ(P.FileName, Pictures[I].Name);
    EXPECT_EQ(P.FileSize, static_cast<int64_t>(fs::file_size(Dir / P.FileName)));
    EXPECT_EQ(P.Width, Pictures[I].W);
    EXPECT_EQ(P.Height, Pictures[I].H);
    EXPECT_EQ(P.Thumbnail->Width(), Pictures[I].TW);
    EXPECT_EQ(P.Thumbnail->Height(), Pictures[I].TH);
  }
  // Entries built without a cache leave the list modified before anyone has typed a description;
  // the successful save below clears the flag.
  EXPECT_TRUE(L.Modified());
  // The tag puts "=" inside and at the end of each text, giving lines such as PROJECT=P=b=. A
  // reader has to split them at the first "=" only.
  Describe(L, 1, "=b=");
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  EXPECT_FALSE(L.Modified());

  const fs::path Picts = TestFolder() / "picts";
  fs::create_directories(Picts);
  const QJsonObject O = Inspect(Cache(), Picts);
  QStringList Entries;
  // Each entry is a pair of name and type, so "0" and "storage" become "0:storage". The joined
  // text checks that no further stream or storage exists.
  for (const QJsonValue& E : O["entries"].toArray())
    Entries << E.toArray()[0].toString() + ":" + E.toArray()[1].toString();
  EXPECT_EQ(Entries.join(" ").toStdString(),
            "0:storage 0/Data:stream 0/Pict:stream 1:storage 1/Data:stream 1/Pict:stream 2:storage 2/Data:stream "
            "2/Pict:stream Files:stream Index:stream Version:stream");
  EXPECT_EQ(O["version"].toInt(), 1);
  EXPECT_EQ(O["files"].toString().toStdString(), "a.jpg\r\nb.png\r\nc.gif\r\n");
  EXPECT_EQ(O["index"].toArray(), (QJsonArray{0, 1, 2}));
  const QJsonObject Data = O["data"].toObject();
  const std::string D0 = Data["0"].toString().toStdString();
  // The expected date comes from the same formatter, so this checks the layout of the line and not
  // the date format itself.
  const std::string Date = FormatCacheDate(L.Item(0)->FileDate);
  // Compared as a whole: a picture without descriptions gets just these five lines, with no empty
  // PROJECT or TITLE line.
  EXPECT_EQ(D0, "DATE=" + Date + "\r\nSIZE=" + std::to_string(L.Item(0)->FileSize) +
                    "\r\nWIDTH=200\r\nHEIGHT=100\r\nDPI=" + std::to_string(L.Item(0)->Dpi) + "\r\n");
  const std::string D1 = Data["1"].toString().toStdString();
  EXPECT_NE(D1.find("\r\nDPI="), std::string::npos);
  // One unbroken search text, so the order of the six lines is checked along with their contents.
  EXPECT_NE(D1.find("\r\nPROJECT=P=b=\r\nAUTHOR=A=b=\r\nSOURCE=S=b=\r\nTITLE=T=b=\r\nCONTENT=C=b=\r\nDESC=D=b=\r\n"),
            std::string::npos);
  // The format string prints type, width, height and JPEG quality. For the first picture that is
  // "JPEG 80 40 25".
  for (int I = 0; I < 3; ++I) {
    const ProcessResult R =
        RunProcess({ToolPath("identify"), "-format", "%m %w %h %Q", (Picts / (std::to_string(I) + ".jpg")).string()});
    EXPECT_EQ(R.Output,
              std::string("JPEG ") + std::to_string(Pictures[I].TW) + " " + std::to_string(Pictures[I].TH) + " 25");
  }

  // The second visit takes everything from the cache, "=" in a text included.
  TPictureList Again;
  // BeginLoad does not wait for thumbnails that must be built, so an entry that is done right
  // after it came from the cache. LoadFolder would not show the difference, as it finishes the
  // work first.
  Again.BeginLoad(Dir.string(), {}, nullptr);
  for (int I = 0; I < 3; ++I) EXPECT_TRUE(Again.Done(I)) << I;
  EXPECT_FALSE(Again.Loading());
  EXPECT_FALSE(Again.Modified());
  EXPECT_EQ(Descriptions(*Again.Item(1)), "P=b=|A=b=|S=b=|T=b=|C=b=|D=b=");
  EXPECT_EQ(Again.Item(1)->Thumbnail->Width(), 40);
  EXPECT_EQ(Again.Item(0)->Width, 200);
}

TEST_F(PictureFolder, CacheWrittenWithoutLibgsfLoadsWithDescriptions) {
  MakePicture(Dir / "a.jpg", "120x60");
  MakePicture(Dir / "b.png", "64x64");
  MakePicture(Dir / "Größe.gif", "30x20");
  const fs::path Thumb = TestFolder() / "thumb.jpg";
  ASSERT_EQ(RunProcess({ToolPath("convert"), "-size", "80x40", "xc:green", "-quality", "25", Thumb.string()}).ExitCode,
            0);
  // A first load without a cache supplies the dates and sizes as the list itself sees them.
  // Written into the table, they make the entries of a.jpg and Größe.gif count as current.
  TPictureList Probe;
  Probe.LoadFolder(Dir.string());
  ASSERT_EQ(Probe.Count(), 3);
  auto DateOf = [&](int I) { return FormatCacheDate(Probe.Item(I)->FileDate); };
  auto SizeOf = [&](int I) { return std::to_string(Probe.Item(I)->FileSize); };
  // Names in another letter case and in another order, storages numbered
  // freely; the German name in Windows-1252; DATE in the locale's own
  // form (date alone) for b.png, which then does not match its file time.
  const std::string Table =
      R"({"version": 1, "files": ["B.PNG", "A.JPG", "Größe.gif"], "index": [7, 3, 5],
    "storages": {
      "3": {"Data": "DATE=)" +
      DateOf(0) + R"(\r\nSIZE=)" + SizeOf(0) +
      R"(\r\nWIDTH=120\r\nHEIGHT=60\r\nDPI=72\r\nTITLE=Brücke\r\nDESC=x=y\r\n", "Pict": ")" + Thumb.string() + R"("},
      "7": {"Data": "DATE=01.01.2020\r\nSIZE=1\r\nWIDTH=9\r\nHEIGHT=9\r\nDPI=1\r\nAUTHOR=Ann\r\n", "Pict": ""},
      "5": {"Data": "DATE=)" +
      DateOf(2) + R"(\r\nSIZE=)" + SizeOf(2) + R"(\r\nWIDTH=30\r\nHEIGHT=20\r\nDPI=0\r\nPROJECT=Ä\r\n", "Pict": ")" +
      Thumb.string() + R"("}}})";
  // Files and index pair up by place: B.PNG goes with storage 7, A.JPG with 3 and Größe.gif with
  // 5. Storage 7 has a wrong size and date and no thumbnail, so only its description can be of
  // use. The \r\n in the raw strings are JSON escapes, which the script's JSON reader turns into
  // line ends.
  WriteTable(Cache(), Table);

  TPictureList L;
  L.BeginLoad(Dir.string(), {}, nullptr);
  ASSERT_EQ(L.Count(), 3);
  EXPECT_EQ(L.Item(0)->FileName, "a.jpg");
  EXPECT_TRUE(L.Done(0));
  EXPECT_FALSE(L.Done(1));  // stale: rebuilt, but its descriptions stay
  EXPECT_TRUE(L.Done(2));
  EXPECT_EQ(L.Item(0)->Title, "Brücke");
  EXPECT_EQ(L.Item(0)->Desc, "x=y");
  EXPECT_EQ(L.Item(0)->Dpi, 72);
  EXPECT_EQ(L.Item(0)->Thumbnail->Width(), 80);
  // Read before the rebuild has been waited for: the descriptions of a stale entry are there at
  // once.
  EXPECT_EQ(L.Item(1)->Author, "Ann");
  EXPECT_EQ(L.Item(2)->Project, "Ä");
  // Loading again, this time to the end, replaces the cached width 9 of b.png by the real 64,
  // while the author stays.
  L.LoadFolder(Dir.string());
  EXPECT_EQ(L.Item(1)->Author, "Ann");
  EXPECT_EQ(L.Item(1)->Width, 64);
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  // Written back in Windows-1252.
  const QJsonObject O = Inspect(Cache());
  // The names are now spelled as in the folder, and a.jpg has moved from storage 3 to storage 0.
  EXPECT_EQ(O["files"].toString(), QString::fromUtf8("a.jpg\r\nb.png\r\nGröße.gif\r\n"));
  EXPECT_NE(O["data"].toObject()["0"].toString().indexOf(QString::fromUtf8("TITLE=Brücke\r\n")), -1);
}

TEST_F(PictureFolder, BadVersionIsIgnoredAndReplaced) {
  MakePicture(Dir / "a.jpg", "50x50");
  // The values on both sides of the accepted 1, and a negative one. Each is patched into a cache
  // that has just been saved properly, so the version is the only reason to refuse it.
  for (int Version : {0, -1, 2}) {
    SCOPED_TRACE(Version);
    {
      TPictureList L;
      L.LoadFolder(Dir.string());
      Describe(L, 0, "v");
      ASSERT_TRUE(L.SaveCache(Dir.string()));
    }
    SetCacheVersion(Cache(), Version);
    TPictureList L;
    L.BeginLoad(Dir.string(), {}, nullptr);
    EXPECT_FALSE(L.Done(0));
    // Unlike a stale entry, a refused cache does not even give its descriptions.
    EXPECT_EQ(L.Item(0)->Project, "");
    L.LoadFolder(Dir.string());
    // The load had to build the entry anew, so the list is modified without any edit and the save
    // replaces the refused file.
    EXPECT_TRUE(L.Modified());
    ASSERT_TRUE(L.SaveCache(Dir.string()));
    EXPECT_EQ(Inspect(Cache())["version"].toInt(), 1);
  }
}

TEST_F(PictureFolder, TouchedFileKeepsDescriptionsAndGetsANewThumbnail) {
  MakePicture(Dir / "a.jpg", "90x90");
  MakePicture(Dir / "b.png", "90x90");
  {
    TPictureList L;
    L.LoadFolder(Dir.string());
    Describe(L, 0, "a");
    Describe(L, 1, "b");
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
  Touch(Dir / "b.png", 10);
  // A different picture of the same size under an old name.
  fs::remove(Dir / "a.jpg");
  MakePicture(Dir / "A.JPG", "40x30");
  TPictureList L;
  L.BeginLoad(Dir.string(), {}, nullptr);
  ASSERT_EQ(L.Count(), 2);
  // Both entries are found but out of date: b.png has a later time, and A.JPG is another file than
  // the a.jpg that was cached.
  EXPECT_FALSE(L.Done(0));
  EXPECT_FALSE(L.Done(1));
  L.LoadFolder(Dir.string());
  EXPECT_EQ(Descriptions(*L.Item(1)), "Pb|Ab|Sb|Tb|Cb|Db");
  EXPECT_EQ(L.Item(0)->FileName, "A.JPG");
  // Matched without regard to case: the descriptions stay with the name.
  EXPECT_EQ(Descriptions(*L.Item(0)), "Pa|Aa|Sa|Ta|Ca|Da");
  EXPECT_EQ(L.Item(0)->Width, 40);
  // 40x30 already fits into the 80 pixel square and is not enlarged.
  EXPECT_EQ(L.Item(0)->Thumbnail->Width(), 40);
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  // The save stored the new dates and sizes, so a third list finds both entries current again.
  TPictureList Third;
  Third.BeginLoad(Dir.string(), {}, nullptr);
  EXPECT_TRUE(Third.Done(0));
  EXPECT_TRUE(Third.Done(1));
}

TEST_F(PictureFolder, CorruptPictureKeepsEveryOtherEntryAfterTwoVisits) {
  MakePicture(Dir / "a.jpg", "100x50");
  // A JPEG start that the content check accepts, then nothing readable.
  WriteFileBytes(Dir / "b.jpg",
                 std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
                     std::string(200, '\x55'));
  // Placed after the unreadable file on purpose: if that file lost its entry, this one would get
  // the wrong descriptions.
  MakePicture(Dir / "c.png", "50x100");
  // The first visit builds everything and saves descriptions for all three files; the second reads
  // them back, the unreadable file's included.
  for (int Visit = 0; Visit < 2; ++Visit) {
    SCOPED_TRACE(Visit);
    TPictureList L;
    L.LoadFolder(Dir.string());
    ASSERT_EQ(L.Count(), 3);
    EXPECT_EQ(L.Item(0)->Width, 100);
    EXPECT_EQ(L.Item(1)->Width, 0);
    // An unreadable picture still has a thumbnail object, with width 0, so the pointer may be
    // followed for it as well.
    EXPECT_EQ(L.Item(1)->Thumbnail->Width(), 0);
    EXPECT_EQ(L.Item(2)->Height, 100);
    if (Visit == 0) {
      for (int I = 0; I < 3; ++I) Describe(L, I, std::to_string(I));
    } else {
      for (int I = 0; I < 3; ++I) EXPECT_EQ(L.Item(I)->Desc, "D" + std::to_string(I));
    }
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
}

TEST_F(PictureFolder, FailedWriteKeepsTheOldCacheAndRetries) {
  MakePicture(Dir / "a.jpg", "300x200");
  MakePicture(Dir / "b.png", "30x20");
  TPictureList L;
  L.LoadFolder(Dir.string());
  Describe(L, 0, "old");
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  // The exact bytes are kept, since a failed save must leave the old file untouched and not merely
  // readable.
  const std::string Old = ReadFileBytes(Cache());

  // A full disk: the file-size limit stops the write half way.
  Describe(L, 0, "new");
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that SaveCache can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
  rlimit Small = Saved;
  // Only the soft limit goes down. The hard limit stays, so the old value can be set again without
  // special rights.
  Small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  // The result is kept and checked only after the limit is restored, because output of the test
  // that goes to a file would fall under the limit too.
  const bool Written = L.SaveCache(Dir.string());
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  EXPECT_FALSE(Written);
  EXPECT_TRUE(L.Modified());
  EXPECT_EQ(ReadFileBytes(Cache()), Old);

  // A read-only folder (as nobody, since root writes anywhere).
  fs::permissions(Dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  const bool AsRoot = ::geteuid() == 0;
  // The user nobody needs the right to pass through each folder above Dir; without it the save
  // would fail for the wrong reason.
  if (AsRoot)
    for (fs::path P = Dir.parent_path(); P != P.root_path(); P = P.parent_path())
      fs::permissions(P, fs::perms::others_exec, fs::perm_options::add);
  // Without root there is no fork: Child is 0, and this process itself takes the branch of the
  // child.
  const pid_t Child = AsRoot ? ::fork() : 0;
  if (Child == 0) {
    // The group has to change first, since after setuid the process may no longer change it. Exit
    // code 3 tells a failed change of user from a failed check, which gives 1.
    if (AsRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    // A failure noted by GoogleTest in the child would be lost with its memory, so the result
    // travels as the exit code. _exit also skips the cleanup that belongs to the parent.
    const bool Ok = !L.SaveCache(Dir.string()) && L.Modified();
    if (AsRoot) ::_exit(Ok ? 0 : 1);
    EXPECT_TRUE(Ok);
  } else {
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
  }
  EXPECT_EQ(ReadFileBytes(Cache()), Old);
  size_t Files = 0;
  for (const auto& E : fs::directory_iterator(Dir)) Files += E.is_regular_file() ? 1 : 0;
  // The three are a.jpg, b.png and the cache.
  EXPECT_EQ(Files, 3u);  // no temporary file left behind

  // The next save point, with the folder writable again, succeeds.
  fs::permissions(Dir, fs::perms::owner_all);
  // The child worked on its own copy of L, so here the list still holds the unsaved "new" texts.
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  EXPECT_FALSE(L.Modified());
  TPictureList Back;
  Back.LoadFolder(Dir.string());
  EXPECT_EQ(Back.Item(0)->Project, "Pnew");
}

TEST_F(PictureFolder, FolderWithoutPicturesWritesNoCacheAndKeepsAnOldOne) {
  WriteFileBytes(Dir / "readme.txt", "text");
  TPictureList L;
  L.LoadFolder(Dir.string());
  EXPECT_EQ(L.Count(), 0);
  EXPECT_FALSE(L.SaveCache(Dir.string()));
  EXPECT_FALSE(fs::exists(Cache()));
  WriteFileBytes(Cache(), "old cache");
  L.LoadFolder(Dir.string());
  // Marks the list as modified, so that the refusal below cannot be due to an unchanged list.
  L.SetModified(true);
  EXPECT_FALSE(L.SaveCache(Dir.string()));
  EXPECT_EQ(ReadFileBytes(Cache()), "old cache");
}

TEST_F(PictureFolder, RenamedFileIsANewPictureAndItsOldEntryLeaves) {
  MakePicture(Dir / "a.jpg", "20x20");
  MakePicture(Dir / "b.jpg", "20x20");
  {
    TPictureList L;
    L.LoadFolder(Dir.string());
    Describe(L, 0, "a");
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
  // Renaming changes neither size nor file time, so only the name can tell the list that this is a
  // new picture.
  fs::rename(Dir / "a.jpg", Dir / "z.jpg");
  TPictureList L;
  L.LoadFolder(Dir.string());
  ASSERT_EQ(L.Count(), 2);
  // With a.jpg gone, b.jpg moves up to place 0 and z.jpg follows it.
  EXPECT_EQ(L.Item(1)->FileName, "z.jpg");
  EXPECT_EQ(L.Item(1)->Project, "");
  ASSERT_TRUE(L.SaveCache(Dir.string()));
  EXPECT_EQ(Inspect(Cache())["files"].toString().toStdString(), "b.jpg\r\nz.jpg\r\n");
}

TEST_F(PictureFolder, NamesAndTextsBeyondWindows1252AreKept) {
  MakePicture(Dir / "日本.png", "20x20");
  MakePicture(Dir / "Öl.png", "20x20");
  {
    TPictureList L;
    L.LoadFolder(Dir.string());
    ASSERT_EQ(L.Count(), 2);
    L.Item(0)->Title = "Ölbild";
    // Mixes characters that Windows-1252 lacks with an en dash and an umlaut that it has; the
    // whole text must come back.
    L.Item(1)->Title = "東京 – Ölbild";
    L.SetModified(true);
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
  // The name that Windows-1252 holds is written in it.
  EXPECT_NE(ReadFileBytes(Cache()).find("\xD6l.png\r\n"), std::string::npos);
  TPictureList L;
  L.BeginLoad(Dir.string(), {}, nullptr);
  ASSERT_EQ(L.Count(), 2);
  // A done entry also proves that the name read from the cache matched the file on disk.
  EXPECT_TRUE(L.Done(0));
  EXPECT_TRUE(L.Done(1));
  EXPECT_EQ(L.Item(0)->Title, "Ölbild");
  EXPECT_EQ(L.Item(1)->Title, "東京 – Ölbild");
}

TEST_F(PictureFolder, NamesDifferingInCaseOnlyKeepTheirOwnDescriptions) {
  MakePicture(Dir / "a.jpg", "20x20");
  MakePicture(Dir / "A.JPG", "30x20");
  {
    TPictureList L;
    L.LoadFolder(Dir.string());
    ASSERT_EQ(L.Count(), 2);
    // Each title repeats its file's name, so swapped descriptions show at once. Names match
    // without regard to case elsewhere, but here the exact spelling has to win.
    for (int I = 0; I < 2; ++I) L.Item(I)->Title = L.Item(I)->FileName;
    L.SetModified(true);
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
  TPictureList L;
  L.LoadFolder(Dir.string());
  ASSERT_EQ(L.Count(), 2);
  for (int I = 0; I < 2; ++I) {
    EXPECT_EQ(L.Item(I)->Title, L.Item(I)->FileName);
    EXPECT_TRUE(L.Done(I));
  }
}

TEST_F(PictureFolder, LinkInTheCachePlaceIsNeitherReadNorReplaced) {
  MakePicture(Dir / "a.jpg", "20x20");
  {
    TPictureList L;
    L.LoadFolder(Dir.string());
    Describe(L, 0, "a");
    ASSERT_TRUE(L.SaveCache(Dir.string()));
  }
  // The moved cache is valid and its size and dates still fit. If the link were followed, Project
  // would read "Pa" instead of being empty.
  fs::rename(Cache(), TestFolder() / "elsewhere.vbf");
  fs::create_symlink(TestFolder() / "elsewhere.vbf", Cache());
  TPictureList L;
  L.LoadFolder(Dir.string());
  EXPECT_EQ(L.Item(0)->Project, "");
  EXPECT_FALSE(L.SaveCache(Dir.string()));
  EXPECT_TRUE(fs::is_symlink(Cache()));
}

TEST_F(PictureFolder, NewLoadCancelsTheRunningOne) {
  for (int I = 0; I < 12; ++I) MakePicture(Dir / ("p" + std::to_string(I) + ".png"), "400x300");
  const fs::path Other = TestFolder() / "other";
  fs::create_directories(Other);
  MakePicture(Other / "x.gif", "10x10");
  TPictureList L;
  // One thread and twelve larger pictures leave work to do when the second load starts.
  L.BeginLoad(Dir.string(), {.Threads = 1}, nullptr);
  EXPECT_TRUE(L.Loading());
  L.LoadFolder(Other.string());
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.Item(0)->FileName, "x.gif");
  EXPECT_FALSE(L.Loading());
  // Nothing of the cancelled load may turn up later, as its results would refer to places in the
  // old list.
  EXPECT_TRUE(L.TakeResults().empty());
}
