// Fiscal-memory exports: the reader factory by model type, the record run and the
// record writers called one by one. The writers of one run share the record folder,
// the E01 variant flag and the grand total that E02 hands to E04; they outlive the run.
#include "images/exportacoes_mf.h"

#include <cstring>
#include <memory>
#include <string>

#include "images/limites_mfd.h"
#include "images/lmf.h"
#include "images/lmf720.h"
#include "images/registros_impressora.h"

namespace kestro {
namespace {

// Every export here returns -2 for a missing or over-long argument.
constexpr int kParametroInvalido = -2;
// Longest system path the callers' buffers hold, and the record paths' own limit.
constexpr size_t kMaxCaminho = 259;
constexpr size_t kMaxCaminhoRegistro = 99;
// An origin of four or more characters, such as "MFDX", is refused with -2.
constexpr size_t kMaxOrigem = 3;

// Held in a function-local static, so the state persists from one export to the next for the whole
// process, and writers called alone after a run see what the run left.
struct EstadoRegistros {
  Lmf* leitorAtual = nullptr;  // only while Kestro_QM510_MontaAtoCotep runs
  // Record folder and E01 variant, set by Kestro_QM510_MontaAtoCotep and handed to every writer.
  ContextoRegistros contexto;
  // Image path of the last image-sourced run, which GravaE01Mfd receives, so E01_MFD can still
  // read that image after the run has returned.
  std::string imagemUltimaExecucao;
  // Filled by a printer-sourced E01 and reused by E02 and E03; an image-sourced E01 resets it
  // first.
  CamposImpressoraE01 impressora;
};

EstadoRegistros& Estado() {
  static EstadoRegistros estado;
  return estado;
}

// Model types 1, 2, 9 and 10 get the base reader, and 11 to 15 get Lmf720. Any other type gets
// null, which every caller treats as nothing to read.
std::unique_ptr<Lmf> CriaLeitor(int32_t tipoModelo) {
  switch (tipoModelo) {
    case 1: case 2: case 9: case 10:
      return std::make_unique<Lmf>();
    case 11: case 12: case 13: case 14: case 15:
      return std::make_unique<Lmf720>();
    default:
      return nullptr;
  }
}

// The reader of the running export, cleared when the export ends however it ends.
class LeitorAtual {
 public:
  // Publishes the reader so that writers called during the run can reach it through GravaDaImagem;
  // a null reader publishes null.
  explicit LeitorAtual(std::unique_ptr<Lmf> leitor) : leitor_(std::move(leitor)) {
    Estado().leitorAtual = leitor_.get();
  }
  // Clearing in the destructor covers every early return, so writers called outside a run never
  // find a stale reader.
  ~LeitorAtual() { Estado().leitorAtual = nullptr; }
  LeitorAtual(const LeitorAtual&) = delete;
  LeitorAtual& operator=(const LeitorAtual&) = delete;
  Lmf* operator->() const { return leitor_.get(); }
  explicit operator bool() const { return leitor_ != nullptr; }

 private:
  std::unique_ptr<Lmf> leitor_;
};

// Only "MFD" and "RZ" mean the printer; any other valid origin, such as "MF", means the image.
bool OrigemImpressora(const char* origem) {
  return std::strcmp(origem, "MFD") == 0 || std::strcmp(origem, "RZ") == 0;
}

// An empty origin passes; only null or more than three characters is refused.
bool OrigemValida(const char* origem) {
  return origem != nullptr && std::strlen(origem) <= kMaxOrigem;
}

// Common frame of E04 to E13 (and E01, E02 from the image): a printer source has
// nothing to write here; without a running record export there is no reader.
template <class Escreve>
int GravaDaImagem(const char* origem, Escreve escreve) {
  if (!OrigemValida(origem)) return kParametroInvalido;
  if (OrigemImpressora(origem)) return kRegistroGravado;
  EstadoRegistros& e = Estado();
  // Outside Kestro_QM510_MontaAtoCotep no reader is published, so the writer reports success
  // without writing anything.
  if (e.leitorAtual == nullptr) return kRegistroGravado;
  return escreve(*e.leitorAtual, e.contexto);
}

}  // namespace
}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int Kestro_LeituraConversaoMemoriaFiscal(const char* listagem, const char* imagem,
                                                       int32_t tipoModelo) {
  // Null paths are accepted and become empty strings below; only over-long paths are refused here.
  if ((listagem && std::strlen(listagem) > kMaxCaminho) ||
      (imagem && std::strlen(imagem) > kMaxCaminho))
    return kParametroInvalido;
  LeitorAtual leitor(CriaLeitor(tipoModelo));
  // An unknown model type returns 0 before any file is touched.
  if (!leitor) return 0;
  return leitor->ConverteImagem(listagem ? listagem : "", imagem ? imagem : "");
}

KESTRO_EXPORT int Kestro_GetLimMfd(char* destino, int32_t tipoModelo) {
  if (destino == nullptr) return kParametroInvalido;
  LeitorAtual leitor(CriaLeitor(tipoModelo));
  // Without a reader, the limits come from ResultadoLimitesMfd() rather than from a reader.
  const CampoIntervalo limites = leitor ? leitor->LimitesMfd() : ResultadoLimitesMfd();
  // Always copies CampoIntervalo::kTamanho bytes, so destino must hold at least that many.
  std::memcpy(destino, limites.bytes.data(), CampoIntervalo::kTamanho);
  return 0;
}

KESTRO_EXPORT int Kestro_QM510_MontaAtoCotep(const char* imagem, const char* pasta,
                                             const char* origem, uint8_t varianteE01,
                                             const char* primeiroCampo, const char* segundoCampo,
                                             int32_t tipoModelo) {
  if (pasta == nullptr || !OrigemValida(origem)) return kParametroInvalido;
  // The longest record path is the folder plus "E13.txt" (7 characters). A folder of 92 characters
  // gives 99 and passes; one of 93 gives 100 and returns -2.
  if (std::strlen(pasta) + std::strlen("E13.txt") > kMaxCaminhoRegistro) return kParametroInvalido;
  if (imagem != nullptr && std::strlen(imagem) > kMaxCaminho) return kParametroInvalido;
  EstadoRegistros& e = Estado();
  // Folder and variant are stored before the model check, so they stay set even when the run
  // returns 0.
  e.contexto.pasta = pasta;
  e.contexto.variante = varianteE01 != 0;

  LeitorAtual leitor(CriaLeitor(tipoModelo));
  if (!leitor) return 0;
  // A printer origin skips the image entirely, so imagemUltimaExecucao keeps the path from the
  // previous image run.
  if (!OrigemImpressora(origem)) {
    if (imagem == nullptr || !leitor->PreparaAtoCotepe(imagem)) return 0;
    e.imagemUltimaExecucao = imagem;
  }
  int resultado = kRegistroGravado;
  // Keeps the first failure only. Every writer still runs, so one failing file does not stop the
  // others from being written.
  const auto anota = [&resultado](int r) {
    if (resultado == kRegistroGravado && r != kRegistroGravado) resultado = r;
  };
  // E12 runs first, then E01 to E13 in order. E03 is never called from the run, so a run never
  // writes E3.txt.
  anota(Kestro_QM510_Registro_E12(origem, primeiroCampo, segundoCampo));
  anota(Kestro_QM510_Registro_E01(origem));
  anota(Kestro_QM510_Registro_E02(origem));
  anota(Kestro_QM510_Registro_E04(origem));
  anota(Kestro_QM510_Registro_E05(origem));
  anota(Kestro_QM510_Registro_E06(origem));
  anota(Kestro_QM510_Registro_E07(origem));
  anota(Kestro_QM510_Registro_E08(origem));
  anota(Kestro_QM510_Registro_E09(origem));
  anota(Kestro_QM510_Registro_E10(origem));
  anota(Kestro_QM510_Registro_E11(origem));
  anota(Kestro_QM510_Registro_E13(origem));
  // The reader (and with it the image stream) goes when the export returns.
  return resultado;
}

KESTRO_EXPORT int Kestro_QM510_Registro_E01(const char* origem) {
  if (!OrigemValida(origem)) return kParametroInvalido;
  EstadoRegistros& e = Estado();
  // A printer origin reads the printer fields and keeps them in e.impressora for a later E02 or
  // E03.
  if (OrigemImpressora(origem)) return GravaE01DaImpressora(e.contexto, origem, e.impressora);
  // Cleared so that E02 or E03 cannot reuse fields from an earlier printer run.
  e.impressora = CamposImpressoraE01{};
  return GravaDaImagem(origem, [](Lmf& l, ContextoRegistros& c) { return GravaRegistroE01(l, c); });
}

KESTRO_EXPORT int Kestro_QM510_Registro_E02(const char* origem) {
  if (!OrigemValida(origem)) return kParametroInvalido;
  EstadoRegistros& e = Estado();
  // A printer-sourced E02 is built from the fields that E01 kept, so E01 has to run first.
  if (OrigemImpressora(origem)) return GravaE02DaImpressora(e.contexto, e.impressora);
  return GravaDaImagem(origem, [](Lmf& l, ContextoRegistros& c) { return GravaRegistroE02(l, c); });
}

KESTRO_EXPORT int Kestro_QM510_Registro_E03(const char* origem) {
  if (!OrigemValida(origem)) return kParametroInvalido;
  // E03 never reads the image: a printer origin writes nothing, and any other origin builds it
  // from the kept printer fields.
  if (OrigemImpressora(origem)) return kRegistroGravado;
  return GravaE03(Estado().contexto, Estado().impressora);
}

// Defines each writer that has no printer path as GravaDaImagem wrapped around its
// GravaRegistroE##n.
#define KESTRO_REGISTRO_DA_IMAGEM(n)                                                    \
  KESTRO_EXPORT int Kestro_QM510_Registro_E##n(const char* origem) {                   \
    return GravaDaImagem(origem,                                                        \
                         [](Lmf& l, ContextoRegistros& c) { return GravaRegistroE##n(l, c); }); \
  }
KESTRO_REGISTRO_DA_IMAGEM(04)
KESTRO_REGISTRO_DA_IMAGEM(05)
KESTRO_REGISTRO_DA_IMAGEM(06)
KESTRO_REGISTRO_DA_IMAGEM(07)
KESTRO_REGISTRO_DA_IMAGEM(08)
KESTRO_REGISTRO_DA_IMAGEM(09)
KESTRO_REGISTRO_DA_IMAGEM(10)
KESTRO_REGISTRO_DA_IMAGEM(11)
KESTRO_REGISTRO_DA_IMAGEM(13)
#undef KESTRO_REGISTRO_DA_IMAGEM

KESTRO_EXPORT int Kestro_QM510_Registro_E12(const char* origem, const char* primeiroCampo,
                                            const char* segundoCampo) {
  // The fields are converted before the frame is checked; the lambda captures them by reference
  // and runs before this function returns.
  const CampoIntervalo primeiro = CampoIntervalo::De(primeiroCampo);
  const CampoIntervalo segundo = CampoIntervalo::De(segundoCampo);
  return GravaDaImagem(origem, [&](Lmf& l, ContextoRegistros& c) {
    return GravaRegistroE12(l, c, primeiro, segundo);
  });
}

// Unlike E01, this uses no running reader: it passes the last run's image path, so it also works
// after the run has ended.
KESTRO_EXPORT int Kestro_QM510_Registro_E01_MFD(const char* origem) {
  if (!OrigemValida(origem)) return kParametroInvalido;
  EstadoRegistros& e = Estado();
  return GravaE01Mfd(e.contexto, origem, e.imagemUltimaExecucao, e.impressora);
}
