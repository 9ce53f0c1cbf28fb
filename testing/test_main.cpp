// Test main: every test gets its own system folder and working folder, and no serial port
// unless the test brings a fake printer. A fresh pair per test (not per process) keeps files
// one test leaves from reaching the next when a binary runs whole or shuffled. A system folder
// the caller names is not used: the tests never depend on what a folder outside them holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The system's variables as they stand, but the system folder, which each test gets anew.
std::map<std::string, std::string> SystemVariables() {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
    if (entry.rfind("KESTRO_", 0) == 0 && eq != std::string::npos && entry.compare(0, eq, "KESTRO_CONFIG_DIR") != 0)
      variables.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return variables;
}

class FreshFolders : public testing::EmptyTestEventListener {
 public:
  explicit FreshFolders(fs::path base) : base_(std::move(base)) {}

  void OnTestStart(const testing::TestInfo&) override {
    dir_ = base_ / ("t" + std::to_string(++count_));
    const fs::path& dir = dir_;
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "work");
    setenv("KESTRO_CONFIG_DIR", (dir / "config").c_str(), 1);
    if (chdir((dir / "work").c_str()) != 0) std::abort();
    variables_ = SystemVariables();
  }

  // A variable a test leaves changed reaches every later test of the process: a port left
  // naming a pseudo-terminal that has ended names whatever terminal the system makes next
  // under that name, another process's as well, which this process would then open and lock.
  // The test fails, and the variables are put back.
  void OnTestEnd(const testing::TestInfo&) override {
    PutsVariablesBack();
    // A whole binary's folders would hold many gigabytes by its end: each goes with its test.
    if (chdir((base_ / "work").c_str()) != 0) std::abort();
    std::error_code ec;
    if (std::getenv("KESTRO_KEEP_TEST_DIRS") == nullptr) fs::remove_all(dir_, ec);
  }

 private:
  void PutsVariablesBack() {
    const auto now = SystemVariables();
    if (now == variables_) return;
    for (const auto& [name, value] : variables_) {
      const auto it = now.find(name);
      if (it == now.end()) ADD_FAILURE() << name << " removed (it was \"" << value << "\")";
      else if (it->second != value) ADD_FAILURE() << name << " left as \"" << it->second << "\" (it was \"" << value << "\")";
      setenv(name.c_str(), value.c_str(), 1);
    }
    for (const auto& [name, value] : now) {
      if (variables_.count(name) != 0) continue;
      ADD_FAILURE() << name << " left set to \"" << value << "\"";
      unsetenv(name.c_str());
    }
  }

  fs::path base_;
  fs::path dir_;
  int count_ = 0;
  std::map<std::string, std::string> variables_;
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
  // Before the printer of the results: the failures the listener adds are then printed.
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new FreshFolders(base));
  if (printer != nullptr) listeners.Append(printer);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (std::getenv("KESTRO_KEEP_TEST_DIRS") == nullptr) fs::remove_all(base, ec);
  return result;
}
