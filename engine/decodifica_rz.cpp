// The Z-report decode run. Each step raises the step number that names it in the error
// message; the builder reports its own errors, and a failed record file or join makes the
// run fail instead of answering success.
#include "engine/decodifica_rz.h"

#include <cerrno>
#include <string>
#include <utility>

#include "engine/builders/dados_impressora.h"
#include "engine/builders/monta_banco_z.h"
#include "engine/cotepe/ato_cotep_z.h"
#include "engine/database/banco_dados.h"
#include "engine/engine_exports.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace {

constexpr const char* kPastaTrabalho = "QM510\\ReducaoZ\\";
constexpr const char* kTemplateAto = "Template_Ato_COTEPE_17.mdb";

void Mostra(std::string texto) { MFuncoes::ExibeMensagem(texto, -1); }

void FechaSemErro() {
  try {
    MBancoMFD::FechaBancoDados();
  } catch (...) {
  }
}

// An empty BancoAtoCotepe beside the report's record files, replacing an earlier one.
void CopiaTemplateAto(const std::string& pastaAto) {
  const std::string copia = pastaAto + "AtoCotep_Z.mdb";
  if (platform::FileExists(copia) && !platform::RemoveFile(copia))
    throw ErroEngine(75, "Path/File access error");
  if (!platform::FileExists(kTemplateAto)) throw ErroEngine(53, "File not found");
  if (!platform::CopyFileTo(kTemplateAto, copia)) FalhaCaminho(errno);
}

// Whether the report holds a document, and whether it holds the printer's data (a header
// read whole and in place).
std::pair<bool, bool> TemDocumentos(const std::string& banco) {
  MBancoMFD::AbreBancoDados(banco);
  const bool algum = !Estado().BancoDados.OpenRecordset("Select top 1 * From COO").Eof();
  const bool dados = !Estado().BancoDados.OpenRecordset("Select top 1 * From DadosECF").Eof();
  MBancoMFD::FechaBancoDados();
  return {algum, dados};
}

}  // namespace

bool ExecutaZGerarAtoCotep() {
  auto& estado = Estado();
  int16_t passo = 0;
  try {
    const std::string base = estado.Parametros.PastaBase;
    const std::string trabalho = base + kPastaTrabalho;
    MBancoMFD::AbreBancoDados(trabalho + "Z.mdb");
    passo = 1;
    estado.CopiaPastaBase = base;
    CopiaTemplateAto(trabalho + "AtoCotep\\");
    passo = 2;
    const MBancoMFD::DadosImpressora dados = MBancoMFD::LeDadosImpressora(false);
    passo = 4;
    // The row takes the values as the decoder left them, the printer number of the
    // extended data among them.
    MBancoMFD::GravaDadosECF(dados, true);
    const std::string pastaRegistros = base + kPastaTrabalho + "ATOCOTEP";
    MAtoCotepZ::GeraAtoCotepZ(pastaRegistros);
    passo = 5;
    errno = 0;
    const int32_t retorno = MontaArquivoDeTrabalho()(pastaRegistros.c_str(), "AtoCotep_Z.txt");
    const int causa = errno;
    if (retorno != 1)
      throw ErroEngine(retorno, "Não foi possível criar " + pastaRegistros + "\\AtoCotep_Z.txt (" +
                                    std::to_string(retorno) + ")", causa);
    return true;
  } catch (const std::exception& e) {
    // The step and what failed in it, with the system's cause where there was one.
    Mostra("Z_Ato (" + std::to_string(passo) + "): " + e.what());
  } catch (...) {
    Mostra("Z_Ato (" + std::to_string(passo) + "): Erro desconhecido");
  }
  FechaSemErro();
  return false;
}

int16_t ExecutaDecodificaRZ() {
  auto& estado = Estado();
  int16_t passo = 0;
  // A stop request of an earlier run is not this one's.
  estado.DecodificacaoAbortada = 0;
  try {
    const std::string trabalho = estado.Parametros.PastaBase + kPastaTrabalho;
    Requer(KestroDec().IniciaDecodificacao, "Kestro_MFD_IniciaDecodificacao")(trabalho.c_str(), trabalho.c_str(),
                                                                              trabalho.c_str());
    passo = 1;
    estado.CopiaPastaBase = estado.Parametros.PastaBase;
    const int16_t montado = MBancoMFD::MontaBancoZ();
    if (montado == 0) return 0;
    // The decoder waits after its last item until it is released.
    Requer(KestroDec().FinalizaThread, "Kestro_MFD_FinalizaThread")();
    passo = 2;
    // A report without a single document has nothing for its record files. One whose
    // documents damage withdrew still has the printer's data, when its header was read whole:
    // the record files state that much, under the warning already shown.
    const auto [algum, dados] = TemDocumentos(trabalho + "Z.mdb");
    if (!algum && !(montado == 1 && dados)) {
      // After damage, a report without its printer's data lost its documents with it (every
      // record line carries the serial): it did not lack them.
      Mostra(montado == 1 ? "DedoderZ(2): o cabecalho da captura RZ nao foi lido inteiro: sem ele nenhum documento "
                            "pode ser gravado"
                          : "DedoderZ(2): A captura RZ nao contem nenhum documento");
      return 0;
    }
    // 1 after the decoder's warning: the report as far as its capture was whole.
    return ExecutaZGerarAtoCotep() ? (montado == 1 ? 1 : -1) : 0;
  } catch (const std::exception& e) {
    Mostra("DedoderZ(" + std::to_string(passo) + "): " + e.what());
  } catch (...) {
    Mostra("DedoderZ(" + std::to_string(passo) + "): Erro desconhecido");
  }
  FechaSemErro();
  try {
    if (KestroDec().FinalizaThread != nullptr) KestroDec().FinalizaThread();
  } catch (...) {
  }
  return 0;
}

KESTRO_EXPORT int16_t DecodificaRZ() { return ExecutaDecodificaRZ(); }

KESTRO_EXPORT void Z_GerarAtoCotep() { ExecutaZGerarAtoCotep(); }
