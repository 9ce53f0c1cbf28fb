// The older-model converters are bound by name, as the engine and host applications do.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Binds each of the fourteen exports in conversores_antigos.h by its plain name, so each must be
// exported unmangled under exactly that name.
TEST(ConversoresAntigosExportsTest, DlsymFindsEveryConverter) {
  // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
  // than at a first call.
  void* biblioteca = dlopen(KESTRO_LIB_DIR "/KestroDec.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(biblioteca, nullptr) << dlerror();
  const char* const nomes[] = {
      "MontaRegistros_QM190",  "MontaRegistros_QM270R", "MontaRegistros_QM4400",
      "MontaRegistros_QM270T", "MontaRegistros_QM830",  "ConvertBin2Txt_QM190",
      "ConvertBin2Txt_QM270R", "ConvertBin2Txt_QM4400", "ConvertBin2Txt_QM270T",
      "ConvertBin2Txt_QM830",  "Kestro_LeituraConversaoMemoriaFiscal_QM190",
      "Kestro_LeituraConversaoMemoriaFiscal_QM270R", "Kestro_LeituraConversaoMemoriaFiscal_QM4400",
      "Kestro_LeituraConversaoMemoriaFiscal_QM830",
  };
  // EXPECT_NE rather than ASSERT_NE, so every absent name is reported, each tagged with the name.
  for (const char* nome : nomes) EXPECT_NE(dlsym(biblioteca, nome), nullptr) << nome;
  dlclose(biblioteca);
}

}  // namespace
