// Brevix.so bound by name as the window program binds it: both exports answer, and a scan
// with no Qt widget application in the process shows nothing and says why.
#include "scanner/brevix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dynlib.h"

namespace {

int Recebe(const unsigned char*, int) { return 5; }

TEST(BrevixSo, ExportsBindByNameAndAScanWithoutAnApplicationReturnsZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a child without this process's windows
  platform::DynamicLibrary brevix;
  ASSERT_TRUE(brevix.Open(std::string(KESTRO_LIB_DIR) + "/Brevix.so")) << platform::LastLibraryError();
  const auto define = brevix.Function<int (*)(brevix::CallbackScanner)>("Brevix_SetCallbackFunction");
  const auto executa = brevix.Function<int (*)()>("Brevix_ExecuteScan");
  ASSERT_NE(define, nullptr);
  ASSERT_NE(executa, nullptr);
  EXPECT_EQ(define(&Recebe), 0);
  EXPECT_EXIT(std::_Exit(executa()), testing::ExitedWithCode(0),
              "Brevix: the scan window cannot be shown: (no Qt application object|this build has no windows)");
  EXPECT_EQ(define(nullptr), 0);
}

}  // namespace
