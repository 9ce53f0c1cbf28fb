// The table of KestroDec calls. The exports are bound when the engine library loads;
// an entry the loader left empty (KestroDec not loaded with us) is looked up once by
// name in "KestroDec.so" beside this library.
#include "engine/kestrodec.h"

#include <dlfcn.h>

#include <string>

namespace {

// Opens the library from the folder of the module that contains KestroDec. That module is found by
// passing KestroDec's own address to dladdr. If that open fails, the bare name is opened, so the
// dynamic loader's search path decides. Returns null when both opens fail.
void* BibliotecaKestroDec() {
  Dl_info info{};
  std::string caminho = "KestroDec.so";
  if (dladdr(reinterpret_cast<void*>(&KestroDec), &info) != 0 && info.dli_fname != nullptr) {
    const std::string proprio = info.dli_fname;
    const size_t barra = proprio.rfind('/');
    // For example, "/opt/app/libengine.so" gives "/opt/app/KestroDec.so". A module name without a
    // slash keeps the bare name.
    if (barra != std::string::npos) caminho = proprio.substr(0, barra + 1) + caminho;
  }
  void* biblioteca = dlopen(caminho.c_str(), RTLD_NOW | RTLD_GLOBAL);
  return biblioteca != nullptr ? biblioteca : dlopen("KestroDec.so", RTLD_NOW | RTLD_GLOBAL);
}

// Fills one entry by name, but only when the entry is still null, so an entry the loader bound is
// kept. The library is opened on the first empty entry only. procurou records that attempt, so a
// failed open is not repeated for each later entry. A name that dlsym cannot find leaves the entry
// null.
template <typename F>
void Completa(F& entrada, const char* nome, void*& biblioteca, bool& procurou) {
  if (entrada != nullptr) return;
  if (!procurou) {
    biblioteca = BibliotecaKestroDec();
    procurou = true;
  }
  if (biblioteca != nullptr) entrada = reinterpret_cast<F>(dlsym(biblioteca, nome));
}

// Starts from the weak-linked addresses given by the struct's defaults. biblioteca and procurou
// are shared by every Completa call below, so one build opens the library at most once. The handle
// is never closed, so the addresses taken from it stay valid.
ChamadasKestroDec Liga() {
  ChamadasKestroDec c;
  void* biblioteca = nullptr;
  bool procurou = false;
  Completa(c.Disponibiliza, "getKestro_MFD_Disponibiliza", biblioteca, procurou);
  Completa(c.Totalizadores, "setKestro_MFD_Totalizadores_Disponibiliza", biblioteca, procurou);
  Completa(c.TotalizadoresLista, "setKestro_MFD_Totalizadores_DisponibilizaLista", biblioteca, procurou);
  Completa(c.IniciaDownloadMFD, "Kestro_MFD_IniciaDecodificacao_DownloadMFD", biblioteca, procurou);
  Completa(c.IniciaDecodificacao, "Kestro_MFD_IniciaDecodificacao", biblioteca, procurou);
  Completa(c.FinalizaThread, "Kestro_MFD_FinalizaThread", biblioteca, procurou);
  Completa(c.Abort, "Kestro_MFD_Decoder_Abort", biblioteca, procurou);
  Completa(c.RetiraListagem, "Kestro_MFD_RetiraListagem", biblioteca, procurou);
  Completa(c.BytesLidos, "Kestro_MFD_Bytes_Lidos_MFD", biblioteca, procurou);
  Completa(c.LeituraMFStatus, "Kestro_MFD_LeituraMFStatus", biblioteca, procurou);
  Completa(c.DadosEcfExtendido, "Kestro_MFD_DadosdoEcfExtendido", biblioteca, procurou);
  Completa(c.DadosEcf, "Kestro_MFD_DadosdoEcf", biblioteca, procurou);
  Completa(c.FlagsECF, "Kestro_MFD_FlagsECF", biblioteca, procurou);
  Completa(c.MandaAliq, "Kestro_MFD_MandaAliq", biblioteca, procurou);
  Completa(c.MontaArquivoGeral, "Kestro_MFD_MontaArquivoGeral", biblioteca, procurou);
  Completa(c.MontaArquivoTrabalho, "Kestro_MFD_MontaArquivoTrabalho", biblioteca, procurou);
  Completa(c.ConvertToNFP, "Kestro_MFD_Decoder_ConvertToNFP", biblioteca, procurou);
  Completa(c.VersaoDllE01, "Kestro_Util_VersaoDllE01", biblioteca, procurou);
  Completa(c.AvisoMontagem, "Kestro_MFD_AvisoMontagem", biblioteca, procurou);
  return c;
}

}  // namespace

// Built on the first call only, by the local static's one-time initialisation. A reference is
// returned, so changes made to the table (such as fakes set by tests) last for the whole process.
ChamadasKestroDec& KestroDec() {
  static ChamadasKestroDec chamadas = Liga();
  return chamadas;
}

// Prefers the work-folder entry. When both entries are null, Requer raises the error naming
// Kestro_MFD_MontaArquivoGeral, the fallback's name.
decltype(&Kestro_MFD_MontaArquivoGeral) MontaArquivoDeTrabalho() {
  const ChamadasKestroDec& c = KestroDec();
  return Requer(c.MontaArquivoTrabalho != nullptr ? c.MontaArquivoTrabalho : c.MontaArquivoGeral,
                "Kestro_MFD_MontaArquivoGeral");
}
