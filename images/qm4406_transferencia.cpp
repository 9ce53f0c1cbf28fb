// QM4406 transfers. The state text is the one value shared with pollers and is read and
// written whole under its lock; one transfer thread at a time, always joined. Record files
// that a run did not write are removed first, so the join never takes a stale one.
#include "images/qm4406_transferencia.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "images/qm4406_registros.h"
#include "link/port_discovery.h"
#include "link/registry_exports.h"
#include "mfd/arquivo_registro.h"
#include "mfd/rastreio.h"
#include "platform/paths.h"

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
  std::atomic<bool> trabalhando{false};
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

// The first result other than 1 is the run's.
void Anota(int& resultado, int r) {
  if (resultado == 1 && r != 1) resultado = r;
}

// Appends the record files present, in the order given, to a new file `alvo`. 1, or -52.
int Une(const std::string& pasta, const std::string& alvo, std::span<const int> registros) {
  SlotArquivo slot;
  if (CriaArquivoRegistro(alvo.c_str(), slot) != 1) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  for (int k : registros) {
    // A missing file (E8.txt, E10.txt, a failed writer's) adds nothing but its trace.
    if (Kestro_Util_AnexaArquivo(Registro(pasta, k).c_str(), slot) == 0) {
      Kestro_Util_FechaArquivo(slot);
      platform::RemoveFile(alvo);
      return kErroAbrirArquivo;
    }
  }
  Kestro_Util_FechaArquivo(slot);
  return 1;
}

void RemoveRegistros(const std::string& pasta, std::span<const int> registros) {
  for (int k : registros) platform::RemoveFile(Registro(pasta, k));
}

using Escritor = int (*)(const char*);
// Record k of the fiscal-memory transfer (index k - 1); E08 and E10 have none.
constexpr Escritor kEscritores[13] = {
    Kestro_QM4406_Registro_E01, Kestro_QM4406_Registro_E02, Kestro_QM4406_Registro_E03,
    Kestro_QM4406_Registro_E04, Kestro_QM4406_Registro_E05, Kestro_QM4406_Registro_E06,
    Kestro_QM4406_Registro_E07, nullptr,                    Kestro_QM4406_Registro_E09,
    nullptr,                    Kestro_QM4406_Registro_E11, Kestro_QM4406_Registro_E12,
    Kestro_QM4406_Registro_E13,
};
constexpr int kRegistrosMF[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kRegistrosCurtos[] = {1, 2, 14, 15, 16};

// The detail-tape and reduction-recovery sets: E01, E02 (with the code) and E14 to E16,
// joined into the record folder's file named by the value `valor` of the QM4406 key.
int ConjuntoCurto(const char* codigo, const char* valor) {
  std::string pasta;
  const bool pastaOk = PastaRegistros(pasta);
  if (pastaOk) RemoveRegistros(pasta, kRegistrosCurtos);
  int resultado = 1;
  Anota(resultado, Kestro_QM4406_Registro_E01(codigo));
  Anota(resultado, Kestro_QM4406_Registro_E02(codigo));
  Anota(resultado, Kestro_QM4406_Registro_E14());
  Anota(resultado, Kestro_QM4406_Registro_E15());
  Anota(resultado, Kestro_QM4406_Registro_E16());

  char nome[2000] = {};
  Kestro_Registry_RetornaValor("QM4406", valor, nome);
  const size_t tamanho = strnlen(nome, sizeof nome - 1);
  if (!pastaOk || tamanho == 0 || tamanho > kMaxNomeArquivo ||
      pasta.size() + tamanho > kMaxArquivoUnido) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  Anota(resultado, Une(pasta, pasta + nome, kRegistrosCurtos));
  return resultado;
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
  if (PortaSelecionada() == 0) {
    Kestro_Util_IniciaECF();
    if (PortaSelecionada() == 0) return 0;
  }
  ControlePortaAberta porta;
  if (Kestro_Util_ErroPorta()) return -1;

  std::string pasta;
  const bool pastaOk = PastaRegistros(pasta);
  if (pastaOk) RemoveRegistros(pasta, kRegistrosMF);
  int resultado = 1;
  for (int k = 1; k <= 13; ++k) {
    DefineEstado("E" + std::to_string(k));
    if (const Escritor escritor = kEscritores[k - 1]) Anota(resultado, escritor("MF"));
  }
  DefineEstado("RELATORIO FINAL");
  // The joined file goes beside its record files.
  if (!pastaOk) {
    mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kErroAbrirArquivo;
  }
  const int unido = Une(pasta, pasta + "MF_Kestro_QM4406.txt", kRegistrosMF);
  if (unido != 1) return unido;
  DefineEstado("FIM");
  return resultado;
}

KESTRO_EXPORT int Kestro_QM4406_ArquivoMemoriaFitaDetalhe() {
  return ConjuntoCurto("MFD", "NomeFitaDetalhe");
}

KESTRO_EXPORT int Kestro_QM4406_RecuperacaoReducaoZ() { return ConjuntoCurto("RZ", "RecuperacaoZ"); }

int Kestro_QM4406_Inicializa_Thread() {
  mfd::Rastreio("Kestro_QM4406_Inicializa_Thread", 0);
  Transferencia& t = T();
  std::lock_guard lock(t.controle);
  if (t.trabalhando) {
    mfd::Rastreio("ERRO - THREAD EM EXECUCAO", 4);
    return 0;
  }
  if (t.worker.joinable()) t.worker.join();  // the last transfer, ended
  t.trabalhando = true;
  try {
    t.worker = std::thread([&t] {
      int resultado = 0;
      try {
        resultado = Kestro_QM4406_ArquivoMemoriaFiscal();
      } catch (const std::exception&) {
        resultado = 0;
      }
      t.resultado = resultado;
      t.trabalhando = false;
    });
  } catch (const std::system_error&) {
    t.trabalhando = false;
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
