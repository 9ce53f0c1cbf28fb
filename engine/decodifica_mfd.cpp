// The detail-tape decode run. Each step raises the step number that names it in the
// error message; an error already shown (by the builder or by a writer) ends the run
// without a second one. A writer's error always ends the run with result 2, so no
// "Ato.txt" is joined from a record file that went wrong.
#include "engine/decodifica_mfd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/builders/monta_banco_mfd.h"
#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/database/banco_dados.h"
#include "engine/engine_exports.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace {

std::atomic<ConstrutorBancoMFD> construtorDeTeste{nullptr};

int32_t ConstroiBanco() {
  ConstrutorBancoMFD construtor = construtorDeTeste.load();
  if (construtor == nullptr) construtor = &MBancoMFD::MontaBancoMFD;
  return construtor();
}

// The run ends on the error way without a message of its own.
struct Silencioso {};

// The base folder less its last character (".\temp\" gives ".\temp").
std::string PastaDosRegistros(const std::string& base) {
  if (base.empty()) FalhaArgumentoInvalido();
  return base.substr(0, base.size() - 1);
}

void MontaAto(const std::string& base) {
  const std::string ato = base + "Ato.txt";
  if (platform::FileExists(ato)) platform::RemoveFile(ato);
  // A work file of the run: the front end copies it to its outputs, which are synced.
  const auto monta = MontaArquivoDeTrabalho();
  errno = 0;
  const int32_t retorno = monta(base.c_str(), "Ato.txt");
  const int causa = errno;
  if (retorno != 1)
    throw ErroEngine(retorno, "Não foi possível criar " + ato + " (" + std::to_string(retorno) + ")" +
                                  (causa != 0 ? std::string(": ") + std::strerror(causa) : std::string()));
}

}  // namespace

void DefineConstrutorBancoMFD(ConstrutorBancoMFD construtor) { construtorDeTeste.store(construtor); }

int32_t ExecutaDecodificaMFD() {
  auto& estado = Estado();
  int32_t resultado = 0;
  int16_t passo = 0;
  estado.DecodificacaoAbortada = 0;
  // The 100 % lines belong to each run: a flag kept from an earlier run of the thread
  // would leave every later run without them.
  estado.Exibiu100 = 0;
  if (estado.Parametros.ModoTimer == 1) {
    fmTimer::HabilitaTimerProc();
    estado.TimerLigado = -1;
  }
  std::string descricao;
  bool exibir = false;
  try {
    const std::string base = estado.Parametros.PastaBase;
    passo = 1;
    Requer(KestroDec().IniciaDownloadMFD, "Kestro_MFD_IniciaDecodificacao_DownloadMFD")(
        base.c_str(), base.c_str(), base.c_str(), estado.Parametros.DivideMFD);
    passo = 2;
    estado.CopiaPastaBase = base;
    estado.PastaRegistros = PastaDosRegistros(base);
    resultado = ConstroiBanco();
    if (resultado == 2) throw Silencioso{};
    passo = 3;
    Requer(KestroDec().FinalizaThread, "Kestro_MFD_FinalizaThread")();
    if (estado.DecodificacaoAbortada != 0) throw Silencioso{};
    const std::string banco = base + "qm510\\mfd\\mfd.mdb";
    MBancoMFD::AbreBancoDados(banco);
    MAtoCotepMFD::LePeriodoLeitura();
    using Escritor = void (*)();
    for (Escritor escritor : {&MAtoCotepMFD::GeraE01, &MAtoCotepMFD::LeDadosECF, &MAtoCotepMFD::GeraE02}) {
      ++passo;
      escritor();
    }
    MAtoCotepMFD::GeraRegistrosDocumentos(banco, passo);
    passo = 15;
    MBancoMFD::FechaBancoDados();
    passo = 16;
    MontaAto(base);
    passo = 17;
    if (estado.TimerLigado != 0) fmTimer::DesabilitaTimerProc();
    if (estado.Exibiu100 == 0) {
      std::string linha = "\r\tDecodificando...   [ 100% ]";
      MFuncoes::ExibeStatus(linha);
      std::string gerando = "\r\n\tGerando Arquivos...\r\n";
      MFuncoes::ExibeStatus(gerando);
    }
    return resultado == 1 ? 1 : 0;
  } catch (const Silencioso&) {
  } catch (const AtoCotepe::ErroJaExibido&) {
  } catch (const std::exception& e) {
    descricao = e.what();
    exibir = true;
  } catch (...) {
    descricao = "Erro desconhecido";
    exibir = true;
  }
  if (estado.TimerLigado != 0) fmTimer::DesabilitaTimerProc();
  if (exibir) {
    std::string texto = "Dedoder(" + std::to_string(passo) + "): " + descricao;
    MFuncoes::ExibeMensagem(texto, -1);
  }
  try {
    MBancoMFD::FechaBancoDados();
  } catch (...) {
  }
  try {
    if (KestroDec().FinalizaThread != nullptr) KestroDec().FinalizaThread();
  } catch (...) {
  }
  return 2;
}

KESTRO_EXPORT int32_t DecodificaMFD(SysString*, SysString*) { return ExecutaDecodificaMFD(); }
