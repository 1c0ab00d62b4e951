// In the sanitizer tree a library of the system outlives its dlclose, so
// that LeakSanitizer still knows it at exit; elsewhere dlclose unloads it.

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A library of the system no part of this program loads by itself.
constexpr const char* kSystemLibrary = "libturbojpeg.so.0";

bool Loaded(const char* Name) {
  void* H = dlopen(Name, RTLD_NOW | RTLD_NOLOAD);
  if (H) dlclose(H);
  return H != nullptr;
}

TEST(KeepSystemLibrariesLoaded, ASystemLibraryStaysOnlyInTheSanitizerTree) {
  ASSERT_FALSE(Loaded(kSystemLibrary));
  void* H = dlopen(kSystemLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!H) GTEST_SKIP() << kSystemLibrary << " is not installed";
  EXPECT_NE(dlsym(H, "tjInitDecompress"), nullptr);
  EXPECT_EQ(dlclose(H), 0);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(Loaded(kSystemLibrary));
#else
  EXPECT_FALSE(Loaded(kSystemLibrary));
#endif
}

}  // namespace
