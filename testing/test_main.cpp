// Test main: every test process gets its own system folder and working folder, and no
// serial port unless the test brings a fake printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kestro-test-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (root == nullptr) return 2;
  const fs::path base(root);
  fs::create_directories(base / "config");
  fs::create_directories(base / "work");
  setenv("KESTRO_CONFIG_DIR", (base / "config").c_str(), 0);
  for (int n = 1; n <= 14; ++n) setenv(("KESTRO_COM" + std::to_string(n)).c_str(), "none", 0);
  if (chdir((base / "work").c_str()) != 0) return 2;

  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (std::getenv("KESTRO_KEEP_TEST_DIRS") == nullptr) fs::remove_all(base, ec);
  return result;
}
