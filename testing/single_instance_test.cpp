// One process holds one instance of KestroDec, whether the front end loads it before
// KestroD (the window program) or after (the console program).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dynlib.h"

namespace {

std::string BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Every loaded object named KestroDec.so, by its load address.
std::vector<ElfW(Addr)> LoadedKestroDec() {
  std::vector<ElfW(Addr)> found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && BaseName(info->dlpi_name) == "KestroDec.so")
          static_cast<std::vector<ElfW(Addr)>*>(data)->push_back(info->dlpi_addr);
        return 0;
      },
      &found);
  return found;
}

link_map* LinkMapOf(void* handle) {
  link_map* map = nullptr;
  return dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

void ExpectOneKestroDec(const platform::DynamicLibrary& dec, const platform::DynamicLibrary& engine) {
  const auto loaded = LoadedKestroDec();
  ASSERT_EQ(loaded.size(), 1u);
  link_map* decMap = LinkMapOf(dec.handle());
  ASSERT_NE(decMap, nullptr);
  EXPECT_EQ(decMap->l_addr, loaded[0]);

  // KestroD's dependency, looked up by its name as the loader does, is that same object.
  void* byName = dlopen("KestroDec.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(byName, nullptr) << dlerror();
  EXPECT_EQ(LinkMapOf(byName), decMap);
  dlclose(byName);

  // Resolving through KestroD's handle searches KestroD and its dependencies: the export
  // found there must be the front end's.
  void* viaDec = dec.Symbol("Kestro_Util_Log");
  void* viaEngine = engine.Symbol("Kestro_Util_Log");
  ASSERT_NE(viaDec, nullptr);
  EXPECT_EQ(viaEngine, viaDec) << "KestroD resolved KestroDec to another instance";
}

TEST(SingleInstanceTest, FrontEndLoadsKestroDecThenKestroD) {
  ASSERT_EQ(chdir(KESTRO_DIST_DIR), 0);
  platform::DynamicLibrary dec, engine;
  ASSERT_TRUE(dec.Open(KESTRO_LIB_DIR "/KestroDec.so")) << platform::LastLibraryError();
  ASSERT_TRUE(engine.Open(KESTRO_LIB_DIR "/KestroD.so")) << platform::LastLibraryError();
  ExpectOneKestroDec(dec, engine);
}

TEST(SingleInstanceTest, ConsoleLoadsKestroDThenKestroDecFromTheInstallationsLibraries) {
  ASSERT_EQ(chdir(KESTRO_DIST_DIR), 0);
  platform::DynamicLibrary engine, dec;
  ASSERT_TRUE(engine.Open("KestroD.so")) << platform::LastLibraryError();
  ASSERT_EQ(LoadedKestroDec().size(), 1u);  // brought in by KestroD's own import
  ASSERT_TRUE(dec.Open("KestroDec.so")) << platform::LastLibraryError();
  ExpectOneKestroDec(dec, engine);
}

}  // namespace
