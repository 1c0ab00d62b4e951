// Loading pictures from http, https and ftp addresses, against servers that
// Python runs on 127.0.0.1 (tools/url_servers.py and python3 -m http.server).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "TestSupport.h"
#include "imaging/io/PxURLDownload.h"
#include "imaging/io/RasterIO.h"

extern char** environ;

namespace vindral {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

TEST(URLParsing, TakesAddressesApart) {
  struct Case {
    const char* URL;
    bool Ok;
    int Scheme = 0;
    const char* User = "";
    const char* Password = "";
    const char* Host = "";
    int Port = 0;
    const char* Path = "";
  };
  const Case Cases[] = {
      {"http://example.org", false},
      {"http://example.org/", true, 1, "", "", "example.org", 80, "/"},
      {"HTTPS://Example.org/a/b.png", true, 2, "", "", "Example.org", 443, "/a/b.png"},
      {"ftp://files.example.org/sub/pic.PNG", true, 3, "", "", "files.example.org", 21, "/sub/pic.PNG"},
      {"http://anna:s3cret@host:8080/x.jpg", true, 1, "anna", "s3cret", "host", 8080, "/x.jpg"},
      {"ftp://anna:pw@host/x", true, 3, "anna", "pw", "host", 21, "/x"},
      {"http://anna@host/x.jpg", false},
      {"http://host:abc/x", true, 1, "", "", "host", 80, "/x"},
      {"https://host:abc/x", true, 2, "", "", "host", 80, "/x"},
      {"ftp://host:abc/x", true, 3, "", "", "host", 80, "/x"},
      {"http://host:/x", true, 1, "", "", "host", 80, "/x"},
      {"gopher://host/x", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.URL);
    TPxURLParts P;
    ASSERT_EQ(ParseDownloadURL(C.URL, P), C.Ok);
    if (!C.Ok) continue;
    EXPECT_EQ(P.Scheme, C.Scheme);
    EXPECT_EQ(P.User, C.User);
    EXPECT_EQ(P.Password, C.Password);
    EXPECT_EQ(P.Host, C.Host);
    EXPECT_EQ(P.Port, C.Port);
    EXPECT_EQ(P.Path, C.Path);
  }
}

// A program running in the background until the test ends; its output goes
// to a file in the test's folder.
class TBackground {
 public:
  explicit TBackground(const std::vector<std::string>& Argv, const std::string& Name) {
    FOutput = TestFolder() / (Name + ".out");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, FOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, (FOutput.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> Args;
    for (const std::string& A : Argv) Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    if (posix_spawn(&FPid, Args[0], &Actions, nullptr, Args.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&Actions);
  }
  ~TBackground() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  // The first match of Pattern's group 1 in the output, waiting up to 20 s.
  std::string WaitFor(const std::string& Pattern) {
    const std::regex R(Pattern);
    for (int I = 0; I < 200; ++I) {
      std::smatch M;
      const std::string Text = testing::ReadFileBytes(FOutput) + testing::ReadFileBytes(FOutput.string() + ".err");
      if (std::regex_search(Text, M, R)) return M[1];
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

 private:
  pid_t FPid = -1;
  fs::path FOutput;
};

class URLLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    Python = testing::ToolPath("python3");
    if (Python.empty()) GTEST_SKIP() << "python3 is not installed";
    if (testing::RunProcess({Python, "-c", "import pyftpdlib"}).ExitCode != 0)
      GTEST_SKIP() << "python3-pyftpdlib is not installed";
    Root = TestFolder() / "www";
    fs::create_directories(Root / "sub");
    // A 5 x 3 picture with one marked pixel.
    TRasterIO Src;
    Src.WorkingBitmap()->Allocate(5, 3, px24RGB);
    Src.WorkingBitmap()->Scanline(2)[3] = 77;
    Src.SaveToFile((Root / "pic.png").string());
    fs::copy_file(Root / "pic.png", Root / "sub" / "pic.png");
    Picture = testing::ReadFileBytes(Root / "pic.png");
  }

  void StartServers(bool WithHttps) {
    const std::string OpenSSL = testing::ToolPath("openssl");
    if (WithHttps) {
      if (OpenSSL.empty()) GTEST_SKIP() << "openssl is not installed";
      ASSERT_EQ(testing::RunProcess({OpenSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                     "/CN=127.0.0.1", "-keyout", (Root / "key.pem").string(), "-out",
                                     (Root / "cert.pem").string()})
                    .ExitCode,
                0);
    }
    Servers = std::make_unique<TBackground>(
        std::vector<std::string>{Python, fs::path(VINDRAL_TEST_SOURCE_DIR "/tools/url_servers.py").string(),
                                 Root.string()},
        "servers");
    const std::string Line = Servers->WaitFor("(ports [^\\n]*)");
    ASSERT_FALSE(Line.empty()) << "the servers did not start";
    auto Port = [&](const std::string& Name) {
      std::smatch M;
      return std::regex_search(Line, M, std::regex(Name + "=(\\d+)")) ? std::string(M[1]) : std::string();
    };
    Http = "http://127.0.0.1:" + Port("http");
    Proxy = "127.0.0.1:" + Port("proxy");
    Ftp = "ftp://127.0.0.1:" + Port("ftp");
    Https = "https://127.0.0.1:" + Port("https");
  }

  // Loads URL; True when the picture arrived as it was served.
  bool Loads(const std::string& URL, TRasterIO& IO) {
    int Finished = 0;
    IO.OnFinishWork = [&](TObject*) { ++Finished; };
    IO.LoadFromURL(URL);
    EXPECT_EQ(Finished, 1) << URL;
    if (IO.Aborting()) return false;
    TPxBitmap& B = *IO.WorkingBitmap();
    return B.Width() == 5 && B.Height() == 3 && B.Scanline(2)[3] == 77;
  }

  std::string Python;
  fs::path Root;
  std::string Picture;
  std::unique_ptr<TBackground> Servers;
  std::string Http, Proxy, Ftp, Https;
};

TEST_F(URLLoading, LoadsFromPlainHttpServer) {
  TBackground Server({Python, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", Root.string()},
                     "http.server");
  const std::string Port = Server.WaitFor("port (\\d+)");
  ASSERT_FALSE(Port.empty());
  TRasterIO IO;
  std::vector<int> Reports;
  IO.OnProgress = [&](TObject*, int Percent) { Reports.push_back(Percent); };
  EXPECT_TRUE(Loads("http://127.0.0.1:" + Port + "/pic.png", IO));
  EXPECT_EQ(IO.Params().FileType, ioPNG);
  ASSERT_FALSE(Reports.empty());
  // LoadFromFile hands addresses over, and a missing file fails.
  TRasterIO ByName;
  ByName.LoadFromFile("http://127.0.0.1:" + Port + "/sub/pic.png");
  EXPECT_FALSE(ByName.Aborting());
  EXPECT_EQ(ByName.WorkingBitmap()->Width(), 5);
  TRasterIO Missing;
  EXPECT_FALSE(Loads("http://127.0.0.1:" + Port + "/nothing.png", Missing));
  EXPECT_TRUE(Missing.Aborting());

  TMemoryStream S;
  std::string Type;
  EXPECT_TRUE(DownloadFromURL("http://127.0.0.1:" + Port + "/pic.png", S, "", "", "", {}, nullptr, nullptr, Type));
  EXPECT_EQ(Type, "png");
  EXPECT_EQ(S.Size(), static_cast<int64_t>(Picture.size()));
  EXPECT_FALSE(DownloadFromURL("http://127.0.0.1:" + Port, S, "", "", "", {}, nullptr, nullptr, Type));
  // A host that libcurl would read differently is no address.
  for (const std::string Odd :
       {"http://u:p@x@127.0.0.1:" + Port + "/pic.png", "http://127.0.0.1#x:" + Port + "/pic.png",
        "http://127.0.0.1?:" + Port + "/pic.png", "http://:" + Port + "/pic.png"}) {
    TMemoryStream Got;
    EXPECT_FALSE(DownloadFromURL(Odd, Got, "", "", "", {}, nullptr, nullptr, Type)) << Odd;
    EXPECT_EQ(Got.Size(), 0) << Odd;
  }
}

TEST_F(URLLoading, ErrorsRedirectsAndAuthentication) {
  StartServers(false);
  struct Case {
    std::string Path;
    bool Loads;
  };
  const Case Cases[] = {
      {"/pic.png", true},
      {"/missing.png", false},  // 404 with a picture as the body
      {"/moved", true},
      {"/to-file", false},  // redirects go to http and https only
      {"/private/pic.png", false},
      {"/cut.png", false},  // a body cut short is not loaded
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Path);
    TRasterIO IO;
    EXPECT_EQ(Loads(Http + C.Path, IO), C.Loads);
    EXPECT_EQ(IO.Aborting(), !C.Loads);
  }
  const std::string Host = Http.substr(7);
  TRasterIO Auth;
  EXPECT_TRUE(Loads("http://anna:s3cret@" + Host + "/private/pic.png", Auth));
  TRasterIO Wrong;
  EXPECT_FALSE(Loads("http://anna:wrong@" + Host + "/private/pic.png", Wrong));
  TMemoryStream S;
  std::string Type;
  EXPECT_FALSE(DownloadFromURL(Http + "/missing.png", S, "", "", "", {}, nullptr, nullptr, Type));
}

TEST_F(URLLoading, GoesThroughTheProxyWithItsCredentials) {
  StartServers(false);
  TRasterIO IO;
  IO.SetProxyAddress(Proxy);
  IO.SetProxyUser("pat");
  IO.SetProxyPassword("pw");
  // The address's own credentials give way to the proxy's.
  EXPECT_TRUE(Loads("http://anna:s3cret@picture.invalid:8081/shown.png", IO));
  const std::string Log = testing::ReadFileBytes(Root / "proxy.log");
  EXPECT_NE(Log.find("GET http://picture.invalid:8081/shown.png"), std::string::npos) << Log;
  EXPECT_NE(Log.find("Proxy-Authorization: Basic cGF0OnB3"), std::string::npos) << Log;  // pat:pw
  EXPECT_EQ(Log.find("YW5uYTpzM2NyZXQ="), std::string::npos) << Log;                     // anna:s3cret
}

TEST_F(URLLoading, FtpAndItsContentType) {
  StartServers(false);
  TRasterIO IO;
  EXPECT_TRUE(Loads(Ftp + "/sub/pic.png", IO));
  TMemoryStream S;
  std::string Type;
  EXPECT_TRUE(DownloadFromURL(Ftp + "/sub/pic.png", S, "", "", "", {}, nullptr, nullptr, Type));
  EXPECT_EQ(Type, "png");
  EXPECT_EQ(S.Size(), static_cast<int64_t>(Picture.size()));
  EXPECT_FALSE(DownloadFromURL(Ftp + "/sub/none.png", S, "", "", "", {}, nullptr, nullptr, Type));
  TRasterIO Missing;
  EXPECT_FALSE(Loads(Ftp + "/none.png", Missing));
}

TEST_F(URLLoading, RefusesASelfSignedServer) {
  StartServers(true);
  if (Https.back() == ':') GTEST_SKIP() << "no https server";
  TRasterIO IO;
  EXPECT_FALSE(Loads(Https + "/pic.png", IO));
  EXPECT_TRUE(IO.Aborting());
  EXPECT_NE(IO.LastIOError().find("Netz"), std::string::npos);
}

TEST_F(URLLoading, AbortsAndTheSizeLimitFailTheLoad) {
  StartServers(false);
  {
    TRasterIO IO;
    int Reports = 0;
    IO.OnProgress = [&](TObject*, int) {
      if (++Reports == 2) IO.SetAborting(true);
    };
    EXPECT_FALSE(Loads(Http + "/slow.png", IO));
    EXPECT_TRUE(IO.Aborting());
    // Two blocks, then the end of work's own report.
    EXPECT_EQ(Reports, 3);
  }
  {
    // The lower-level call still says the transfer ran, and kept what came.
    TMemoryStream S;
    std::string Type;
    bool Abort = false;
    TPxProgressEvent Stop = [&](TObject*, int) { Abort = true; };
    EXPECT_TRUE(DownloadFromURL(Http + "/slow.png", S, "", "", "", Stop, nullptr, &Abort, Type));
    EXPECT_GT(S.Size(), 0);
    EXPECT_LT(S.Size(), 400000);
  }
  const int64_t Old = MaxDownloadSize;
  MaxDownloadSize = 100000;
  TMemoryStream S;
  const TPxDownloadResult R = DownloadURL(Http + "/big", S, "", "", "", {}, nullptr, nullptr);
  EXPECT_FALSE(R.Complete);
  EXPECT_LE(S.Size(), 100000);
  TRasterIO IO;
  EXPECT_FALSE(Loads(Http + "/slow.png", IO));
  MaxDownloadSize = Old;
  TRasterIO Again;
  EXPECT_TRUE(Loads(Http + "/pic.png", Again));
}

}  // namespace
}  // namespace vindral
