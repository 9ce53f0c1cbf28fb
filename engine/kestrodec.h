// The exports of the driver library KestroDec that the engine calls. KestroD links
// KestroDec by name; each export is declared weak, so a library without it leaves the
// entry empty and the call fails as an ordinary error of the calling procedure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/erro.h"

extern "C" {
// Hand-over of decoded items and of the totals handed back to the decoder.
int32_t getKestro_MFD_Disponibiliza(int32_t* codigo, char* texto) __attribute__((weak));
int32_t setKestro_MFD_Totalizadores_Disponibiliza(const char* rotulo, const char* valor) __attribute__((weak));
int32_t setKestro_MFD_Totalizadores_DisponibilizaLista(const char* const* rotulos, const char* const* valores,
                                                       int32_t n) __attribute__((weak));
// Decoder thread: start, end, abort.
int32_t Kestro_MFD_IniciaDecodificacao_DownloadMFD(const char* pasta1, const char* pasta2, const char* pasta3,
                                                   int32_t divide) __attribute__((weak));
int32_t Kestro_MFD_IniciaDecodificacao(const char* pasta1, const char* pasta2, const char* pasta3)
    __attribute__((weak));
int32_t Kestro_MFD_FinalizaThread() __attribute__((weak));
void Kestro_MFD_Decoder_Abort() __attribute__((weak));
// The document that began `itens` items back was withdrawn (and, `seguintes` not 0, every
// one after it): the decoder's listing drops its lines.
void Kestro_MFD_RetiraListagem(uint32_t itens, int32_t seguintes) __attribute__((weak));
// Progress.
int32_t Kestro_MFD_Bytes_Lidos_MFD() __attribute__((weak));
int32_t Kestro_MFD_LeituraMFStatus() __attribute__((weak));
// Printer data of the last decode, into caller buffers prepared with blanks.
int32_t Kestro_MFD_DadosdoEcfExtendido(char*, char*, char*, char*, char*, char*, char*, char*, char*, char*,
                                       char*) __attribute__((weak));
int32_t Kestro_MFD_DadosdoEcf(char*, char*, char*, char*, char*, char*, char*, char*, char*, char*, char*, char*,
                              char*, char*, char*, char*, char*, char*, char*, char*, char*, char*, char*, char*,
                              char*, char*, char*, char*, char*, char*) __attribute__((weak));
int32_t Kestro_MFD_FlagsECF(char*, char*, char*, char*, char*, char*, char*, char*, char*) __attribute__((weak));
int32_t Kestro_MFD_MandaAliq(int32_t posicao, const char* rotulo, const char* valor) __attribute__((weak));
// Record files and the state-programme converter.
int32_t Kestro_MFD_MontaArquivoGeral(const char* pasta, const char* nome) __attribute__((weak));
// The same join into the decode's work folder: whole, not synced.
int32_t Kestro_MFD_MontaArquivoTrabalho(const char* pasta, const char* nome) __attribute__((weak));
unsigned char Kestro_MFD_Decoder_ConvertToNFP(const void* texto1, const void* texto2, const void* texto3) __attribute__((weak));
// A warning of the builder (a document withdrawn, a cancellation not applied) kept with the
// decode's damage for the front ends; null clears those kept.
void Kestro_MFD_AvisoMontagem(const char* texto) __attribute__((weak));
// Version text of record E01: 8 characters, no terminating zero.
int32_t Kestro_Util_VersaoDllE01(char* texto) __attribute__((weak));
}

// The calls in use, one entry per export; tests put fakes in place of the library.
struct ChamadasKestroDec {
  decltype(&getKestro_MFD_Disponibiliza) Disponibiliza = &getKestro_MFD_Disponibiliza;
  decltype(&setKestro_MFD_Totalizadores_Disponibiliza) Totalizadores = &setKestro_MFD_Totalizadores_Disponibiliza;
  // A report's pairs in one call; when empty, the pairs go one by one through Totalizadores.
  decltype(&setKestro_MFD_Totalizadores_DisponibilizaLista) TotalizadoresLista =
      &setKestro_MFD_Totalizadores_DisponibilizaLista;
  decltype(&Kestro_MFD_IniciaDecodificacao_DownloadMFD) IniciaDownloadMFD = &Kestro_MFD_IniciaDecodificacao_DownloadMFD;
  decltype(&Kestro_MFD_IniciaDecodificacao) IniciaDecodificacao = &Kestro_MFD_IniciaDecodificacao;
  decltype(&Kestro_MFD_FinalizaThread) FinalizaThread = &Kestro_MFD_FinalizaThread;
  decltype(&Kestro_MFD_Decoder_Abort) Abort = &Kestro_MFD_Decoder_Abort;
  decltype(&Kestro_MFD_RetiraListagem) RetiraListagem = &Kestro_MFD_RetiraListagem;
  decltype(&Kestro_MFD_Bytes_Lidos_MFD) BytesLidos = &Kestro_MFD_Bytes_Lidos_MFD;
  decltype(&Kestro_MFD_LeituraMFStatus) LeituraMFStatus = &Kestro_MFD_LeituraMFStatus;
  decltype(&Kestro_MFD_DadosdoEcfExtendido) DadosEcfExtendido = &Kestro_MFD_DadosdoEcfExtendido;
  decltype(&Kestro_MFD_DadosdoEcf) DadosEcf = &Kestro_MFD_DadosdoEcf;
  decltype(&Kestro_MFD_FlagsECF) FlagsECF = &Kestro_MFD_FlagsECF;
  decltype(&Kestro_MFD_MandaAliq) MandaAliq = &Kestro_MFD_MandaAliq;
  decltype(&Kestro_MFD_MontaArquivoGeral) MontaArquivoGeral = &Kestro_MFD_MontaArquivoGeral;
  decltype(&Kestro_MFD_MontaArquivoTrabalho) MontaArquivoTrabalho = &Kestro_MFD_MontaArquivoTrabalho;
  decltype(&Kestro_MFD_Decoder_ConvertToNFP) ConvertToNFP = &Kestro_MFD_Decoder_ConvertToNFP;
  decltype(&Kestro_Util_VersaoDllE01) VersaoDllE01 = &Kestro_Util_VersaoDllE01;
  decltype(&Kestro_MFD_AvisoMontagem) AvisoMontagem = &Kestro_MFD_AvisoMontagem;
};

// The process-wide table (KestroDec is one instance per process).
ChamadasKestroDec& KestroDec();

// The join of the record files into a file of the decode's work folder: the work entry, or,
// where the library has none, Kestro_MFD_MontaArquivoGeral.
decltype(&Kestro_MFD_MontaArquivoGeral) MontaArquivoDeTrabalho();

// The entry, or the error "Can't find DLL entry point <nome> in KestroDec.so".
template <typename F>
F Requer(F funcao, const char* nome) {
  if (funcao == nullptr) FalhaEntradaAusente(nome);
  return funcao;
}

// A caller buffer for KestroDec, prepared as `brancos` blanks. KestroDec checks no size,
// so the buffer has room behind the prepared width for the longest value it could copy;
// Texto() gives back the prepared width, cutting a longer value there.
class BufferKestroDec {
 public:
  explicit BufferKestroDec(size_t brancos, size_t folga = 4096) : largura_(brancos), bytes_(brancos + folga + 1, ' ') {
    bytes_.back() = '\0';
  }
  char* data() { return bytes_.data(); }
  std::string Texto() const { return std::string(bytes_.data(), largura_); }

 private:
  size_t largura_;
  std::vector<char> bytes_;
};
