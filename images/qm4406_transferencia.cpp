// QM4406 transfers. The state text is the one value shared with pollers and is read and
// written whole under its lock; one transfer thread at a time, always joined. The join
// takes only the record files its own run wrote, never a stale one, and only after every
// record was written.
#include "images/qm4406_transferencia.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "images/qm4406_registros.h"
#include "link/port_discovery.h"
#include "link/registry_exports.h"
#include "mfd/arquivo_geral.h"
#include "mfd/arquivo_registro.h"
#include "mfd/rastreio.h"

namespace kestro::qm4406 {
namespace {

constexpr size_t kTamanhoEstado = 100;
constexpr size_t kMaxNomeArquivo = 47;
constexpr size_t kMaxArquivoUnido = 99;
constexpr int kParametroInvalido = -2;

struct Transferencia {
  std::mutex estadoMutex;
  char estado[kTamanhoEstado] = {};
  ObservadorEstado observador;

  std::mutex controle;  // start and join of the thread
  std::thread worker;
  std::atomic<int> resultado{0};

  ~Transferencia() {
    // Process end with a transfer running: its next query fails, and it is joined.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) {
      Encerrando() = true;
      worker.join();
    }
  }
};

Transferencia& T() {
  static Transferencia t;
  return t;
}

void DefineEstado(const std::string& texto) {
  Transferencia& t = T();
  ObservadorEstado observador;
  {
    std::lock_guard lock(t.estadoMutex);
    std::memset(t.estado, 0, sizeof t.estado);
    std::memcpy(t.estado, texto.data(), std::min(texto.size(), kTamanhoEstado - 1));
    observador = t.observador;
  }
  if (observador) observador(texto);
}

std::string Registro(const std::string& pasta, int k) {
  return pasta + "E" + std::to_string(k) + ".txt";
}

// Joins the record files this run wrote, in the order given, into `alvo`, whole. 1, or -52.
int Une(const std::string& pasta, const std::string& alvo, const std::vector<int>& escritos) {
  std::vector<std::string> arquivos;
  for (int k : escritos) arquivos.push_back(Registro(pasta, k));
  return UneArquivosRegistro(alvo, arquivos);
}

// Writes the records in order, stopping at the first that fails, and lists those that left
// a file. The state text names each record first when asked. 1, or the failed writer's
// result with `falhou` its record number.
int EscreveRegistros(const std::string& pasta, std::span<const int> registros, const char* codigo,
                     bool comEstado, std::vector<int>& escritos, int& falhou) {
  for (int k : registros) {
    if (comEstado) DefineEstado("E" + std::to_string(k));
    const int r = EscreveRegistro(k, pasta, codigo);
    if (r != 1) {
      falhou = k;
      return r;
    }
    if (RegistroTemArquivo(k)) escritos.push_back(k);
  }
  return 1;
}

constexpr int kRegistrosMF[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kRegistrosCurtos[] = {1, 2, 14, 15, 16};

// The detail-tape and reduction-recovery sets: E01, E02 (with the code) and E14 to E16,
// joined into the record folder's file named by the value `valor` of the QM4406 key.
int ConjuntoCurto(const char* codigo, const char* valor) {
  Ocupacao ocupacao;
  if (!ocupacao.Tomada()) return 0;
  std::string pasta;
  char nome[2000] = {};
  Kestro_Registry_RetornaValor("QM4406", valor, nome);
  const size_t tamanho = strnlen(nome, sizeof nome - 1);
  if (!PastaRegistros(pasta) || tamanho == 0 || tamanho > kMaxNomeArquivo ||
      pasta.size() + tamanho > kMaxArquivoUnido) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  std::vector<int> escritos;
  int falhou = 0;
  const int r = EscreveRegistros(pasta, kRegistrosCurtos, codigo, false, escritos, falhou);
  if (r != 1) return r;
  return Une(pasta, pasta + nome, escritos);
}

// The fiscal-memory transfer. A run that cannot write every record ends in "ERRO" and the
// record, and makes no joined file: only a whole run ends in "FIM". With `estadoNaRecusa`
// (the transfer thread, whose caller has only the state) a port refused also ends in
// "ERRO PORTA".
int MemoriaFiscal(bool estadoNaRecusa) {
  const auto recusa = [estadoNaRecusa](int r) {
    if (estadoNaRecusa) DefineEstado("ERRO PORTA");
    return r;
  };
  if (PortaSelecionada() == 0) {
    Kestro_Util_IniciaECF();
    if (PortaSelecionada() == 0) return recusa(0);
  }
  ControlePortaAberta porta;
  if (Kestro_Util_ErroPorta()) return recusa(-1);

  // The folder is read once: the records and the join stay together.
  std::string pasta;
  const bool pastaOk = PastaRegistros(pasta);
  std::vector<int> escritos;
  int falhou = 1;
  const int r = pastaOk ? EscreveRegistros(pasta, kRegistrosMF, "MF", true, escritos, falhou)
                        : kErroAbrirArquivo;
  if (r != 1) {
    if (!pastaOk) mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    DefineEstado("ERRO E" + std::to_string(falhou));
    return r;
  }
  DefineEstado("RELATORIO FINAL");
  // The joined file goes beside its record files.
  const int unido = Une(pasta, pasta + "MF_Kestro_QM4406.txt", escritos);
  if (unido != 1) {
    DefineEstado("ERRO RELATORIO FINAL");
    return unido;
  }
  DefineEstado("FIM");
  return 1;
}

}  // namespace

void DefineObservadorEstado(ObservadorEstado observador) {
  std::lock_guard lock(T().estadoMutex);
  T().observador = std::move(observador);
}

int AguardaTransferencia() {
  Transferencia& t = T();
  std::lock_guard lock(t.controle);
  if (t.worker.joinable()) t.worker.join();
  return t.resultado;
}

}  // namespace kestro::qm4406

using namespace kestro;
using namespace kestro::qm4406;

KESTRO_EXPORT int Kestro_QM4406_setEstadoTrasferencia(const char* texto) {
  if (texto == nullptr || strnlen(texto, kTamanhoEstado) >= kTamanhoEstado) return kParametroInvalido;
  DefineEstado(texto);
  return 1;
}

KESTRO_EXPORT int Kestro_QM4406_getEstadoTrasferencia(char* out) {
  if (out == nullptr) return kParametroInvalido;
  Transferencia& t = T();
  std::lock_guard lock(t.estadoMutex);
  std::memcpy(out, t.estado, std::strlen(t.estado) + 1);
  return 1;
}

KESTRO_EXPORT int Kestro_QM4406_ArquivoMemoriaFiscal() {
  Ocupacao ocupacao;
  if (!ocupacao.Tomada()) return 0;
  return MemoriaFiscal(false);
}

KESTRO_EXPORT int Kestro_QM4406_ArquivoMemoriaFitaDetalhe() {
  return ConjuntoCurto("MFD", "NomeFitaDetalhe");
}

KESTRO_EXPORT int Kestro_QM4406_RecuperacaoReducaoZ() { return ConjuntoCurto("RZ", "RecuperacaoZ"); }

int Kestro_QM4406_Inicializa_Thread() {
  mfd::Rastreio("Kestro_QM4406_Inicializa_Thread", 0);
  Transferencia& t = T();
  std::lock_guard lock(t.controle);
  // Held from here to the thread's end: no other QM4406 export runs meanwhile.
  if (!TomaOcupacao()) return 0;
  if (t.worker.joinable()) t.worker.join();  // the last transfer, ended
  try {
    t.worker = std::thread([&t] {
      int resultado = 0;
      try {
        resultado = MemoriaFiscal(true);
      } catch (const std::exception&) {
        DefineEstado("ERRO");
        resultado = 0;
      }
      t.resultado = resultado;
      LiberaOcupacao();
    });
  } catch (const std::system_error&) {
    LiberaOcupacao();
    mfd::Rastreio("ERRO - HANDLE DA THREAD NULA", 4);
    return 0;
  }
  mfd::Rastreio("OK - Inicializa_Thread", 4);
  return 1;
}

KESTRO_EXPORT int Kestro_QM4406_IniciaTransferencia() {
  const int resultado = Kestro_QM4406_Inicializa_Thread();
  mfd::Rastreio("OK", 4);
  return resultado;
}
