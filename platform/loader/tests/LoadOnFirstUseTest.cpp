// The program of these tests reaches libcurl only through the entries of
// LoadOnFirstUse.cmake, as the main program does.

#include <curl/curl.h>
#include <curl/mprintf.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/loader/LoadOnFirstUse.h"

namespace {

bool CurlLoaded() {
  void* H = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (H) dlclose(H);
  return H != nullptr;
}

// The test order matters only here: the first call of all must find every
// argument register as the caller left it, integer and vector alike.
TEST(LoadOnFirstUse, LoadsAtTheFirstCallWithEveryArgumentIntact) {
  ASSERT_FALSE(CurlLoaded()) << "libcurl was loaded at start";
  char Ours[128], Expected[128];
  const int N = curl_msnprintf(Ours, sizeof Ours, "%d %s %.3f %ld %c %.1f %d %d %.2f", 42, "zwei", 3.25, 123456789L,
                               'x', -0.5, 7, -8, 1e3);
  std::snprintf(Expected, sizeof Expected, "%d %s %.3f %ld %c %.1f %d %d %.2f", 42, "zwei", 3.25, 123456789L, 'x', -0.5,
                7, -8, 1e3);
  EXPECT_STREQ(Ours, Expected);
  EXPECT_EQ(N, static_cast<int>(std::string(Expected).size()));
  EXPECT_TRUE(CurlLoaded());
}

TEST(LoadOnFirstUse, CallsReachTheLibrarysOwnFunctions) {
  void* H = dlopen("libcurl.so.4", RTLD_NOW);
  ASSERT_NE(H, nullptr);
  auto* Real = reinterpret_cast<char* (*)()>(dlsym(H, "curl_version"));
  ASSERT_NE(Real, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(&curl_version), reinterpret_cast<void*>(Real));
  // Twice: the first through the resolver, the second through the slot.
  for (int I = 0; I < 2; ++I) EXPECT_STREQ(curl_version(), Real());
  // A handle made and freed: pointers in and out, through two other entries.
  CURL* Curl = curl_easy_init();
  ASSERT_NE(Curl, nullptr);
  EXPECT_EQ(curl_easy_setopt(Curl, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
  curl_easy_cleanup(Curl);
  dlclose(H);
}

TEST(LoadOnFirstUse, ThreadsResolvingTheSameFunctionAtOnceAllGetIt) {
  std::vector<std::thread> Threads;
  std::vector<std::string> Texts(8);
  for (size_t I = 0; I < Texts.size(); ++I)
    Threads.emplace_back([&Texts, I] {
      char* S = curl_easy_escape(nullptr, "a b/ä", 0);
      Texts[I] = S ? S : "";
      curl_free(S);
    });
  for (std::thread& T : Threads) T.join();
  for (const std::string& T : Texts) EXPECT_EQ(T, "a%20b%2F%C3%A4");
}

TEST(LoadOnFirstUseDeathTest, AMissingLibraryEndsAsTheDynamicLoaderDoes) {
  static const char* const Names[] = {"f"};
  static void* Slots[1] = {nullptr};
  static vindral::TLoadOnFirstUse Missing{"libvindral-nowhere.so.1", Names, Slots, nullptr};
  EXPECT_EXIT(VindralResolveOnFirstUse(&Missing, 0), testing::ExitedWithCode(127),
              "error while loading shared libraries: libvindral-nowhere.so.1");
}

}  // namespace
