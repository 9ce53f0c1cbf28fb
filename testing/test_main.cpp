// Test main: every test gets its own system folder and working folder, and no serial port
// unless the test brings a fake printer. A fresh pair per test (not per process) keeps files
// one test leaves from reaching the next when a binary runs whole or shuffled. A system folder
// the caller names is not used: the tests never depend on what a folder outside them holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FreshFolders : public testing::EmptyTestEventListener {
 public:
  explicit FreshFolders(fs::path base) : base_(std::move(base)) {}

  void OnTestStart(const testing::TestInfo&) override {
    const fs::path dir = base_ / ("t" + std::to_string(++count_));
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "work");
    setenv("KESTRO_CONFIG_DIR", (dir / "config").c_str(), 1);
    if (chdir((dir / "work").c_str()) != 0) std::abort();
  }

 private:
  fs::path base_;
  int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/kestro-test-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (root == nullptr) return 2;
  const fs::path base(root);
  fs::create_directories(base / "config");
  fs::create_directories(base / "work");
  setenv("KESTRO_CONFIG_DIR", (base / "config").c_str(), 1);
  for (int n = 1; n <= 64; ++n) setenv(("KESTRO_COM" + std::to_string(n)).c_str(), "none", 0);
  // Nor a USB serial adapter of the machine, for any port left without a device.
  setenv("KESTRO_SERIAL_ADAPTERS", "none", 0);
  if (chdir((base / "work").c_str()) != 0) return 2;

  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders(base));
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (std::getenv("KESTRO_KEEP_TEST_DIRS") == nullptr) fs::remove_all(base, ec);
  return result;
}
