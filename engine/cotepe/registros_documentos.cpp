// Records E14 to E21 written side by side. Each writer only reads the database and writes
// its own file, so a few threads share them out, each helper on a connection of its own;
// the calling thread takes its share on the connection it holds and meanwhile keeps
// handling its messages. The outcome is read afterwards in the writers' fixed order, so the
// run fails exactly as the one-by-one loop did.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/estado_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace MAtoCotepMFD {

namespace {

struct Escritor {
  const char* arquivo;
  void (*escreve)();
  void (*falha)(const std::exception_ptr&);  // throws the failure as the run shows it
};

[[noreturn]] void Relanca(const std::exception_ptr& erro) { std::rethrow_exception(erro); }

// In the order of the run's steps.
constexpr std::array<Escritor, 8> kEscritores{{
    {"E14.txt", &GeraE14, &Relanca},
    {"E15.txt", &GeraE15, &Relanca},
    {"E16.txt", &GeraE16, &Relanca},
    {"E17.txt", &GeraE17, &Relanca},
    {"E18.txt", &GeraE18, &Relanca},
    {"E19.txt", &GeraE19, &Relanca},
    {"E20.txt", &GeraE20, &Relanca},
    {"E21.txt", &EscreveE21, &FalhaE21},
}};

// The longest first (items, coupons, payments), so the short ones fill in around them.
constexpr std::array<size_t, kEscritores.size()> kOrdemDeInicio{1, 0, 7, 3, 4, 2, 5, 6};

constexpr unsigned kMaximoAuxiliares = 3;
constexpr auto kIntervaloMensagens = std::chrono::milliseconds(20);

// What a helper thread needs of the calling thread's state (module data is per thread).
struct Contexto {
  std::string banco;
  ParametrosDecoder parametros;
  std::string separadorDecimal;
  std::string pastaRegistros;
  std::string copiaPastaBase;
  int16_t truncaValores;
  EstadoAtoCotepe ato;
};

class Trabalho {
 public:
  // Takes writers until none is left; each one's failure is kept for the caller.
  void Executa() {
    for (size_t k; (k = proximo_.fetch_add(1)) < kOrdemDeInicio.size();) {
      const size_t i = kOrdemDeInicio[k];
      try {
        kEscritores[i].escreve();
      } catch (...) {
        erros_[i] = std::current_exception();
      }
    }
  }

  void Auxiliar(const Contexto& c) {
    try {
      auto& estado = Estado();
      estado.Parametros = c.parametros;
      estado.SeparadorDecimal = c.separadorDecimal;
      estado.PastaRegistros = c.pastaRegistros;
      estado.CopiaPastaBase = c.copiaPastaBase;
      estado.TruncaValores = c.truncaValores;
      EstadoAto() = c.ato;
      // A helper without its connection takes nothing: the others write its share.
      estado.BancoDados.Open(c.banco);
      estado.BancoDados.BeginTrans();
      Executa();
      estado.BancoDados.Close();  // only read through: its commit has nothing to lose
    } catch (...) {
    }
    Termina();
  }

  void Termina() {
    std::lock_guard<std::mutex> lock(mutex_);
    --ativos_;
    fim_.notify_all();
  }

  void Inicia() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ativos_;
  }

  // Waits for the helpers, handling the calling thread's messages meanwhile.
  void Aguarda() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!fim_.wait_for(lock, kIntervaloMensagens, [this] { return ativos_ == 0; })) {
      lock.unlock();
      ProcessaMensagens();
      lock.lock();
    }
  }

  const std::exception_ptr& Erro(size_t i) const { return erros_[i]; }

 private:
  std::atomic<size_t> proximo_{0};
  std::array<std::exception_ptr, kEscritores.size()> erros_;
  std::mutex mutex_;
  std::condition_variable fim_;
  unsigned ativos_ = 0;
};

unsigned Auxiliares() {
  const unsigned nucleos = std::thread::hardware_concurrency();
  return nucleos <= 1 ? 0 : std::min(nucleos - 1, kMaximoAuxiliares);
}

}  // namespace

void GeraRegistrosDocumentos(const std::string& caminhoBanco, int16_t& passo) {
  const auto& estado = Estado();
  const Contexto contexto{caminhoBanco,          estado.Parametros,     estado.SeparadorDecimal,
                          estado.PastaRegistros, estado.CopiaPastaBase, estado.TruncaValores,
                          EstadoAto()};
  Trabalho trabalho;
  std::vector<std::thread> auxiliares;
  for (unsigned n = Auxiliares(); n > 0; --n) {
    trabalho.Inicia();
    try {
      auxiliares.emplace_back([&trabalho, &contexto] { trabalho.Auxiliar(contexto); });
    } catch (const std::system_error&) {
      trabalho.Termina();  // counted but never started
      break;
    }
  }
  trabalho.Executa();
  trabalho.Aguarda();
  for (auto& t : auxiliares) t.join();

  for (size_t i = 0; i < kEscritores.size(); ++i) {
    ++passo;
    if (!trabalho.Erro(i)) continue;
    // The writers after a failed one never ran in the one-by-one loop: no file of theirs.
    for (size_t j = i + 1; j < kEscritores.size(); ++j) platform::RemoveFile(AtoCotepe::CaminhoRegistro(kEscritores[j].arquivo));
    kEscritores[i].falha(trabalho.Erro(i));
  }
}

}  // namespace MAtoCotepMFD
