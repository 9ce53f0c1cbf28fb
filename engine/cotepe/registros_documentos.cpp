// Records E14 to E21 written side by side. Each writer only reads the database and writes
// its own file, so a few threads share them out, each helper on a connection of its own;
// the calling thread takes its share on the connection it holds and meanwhile keeps
// handling its messages. The outcome is read afterwards in the writers' fixed order, so the
// run fails exactly as the one-by-one loop did.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cotepe/ato_cotep_mfd.h"
#include "engine/cotepe/estado_ato.h"
#include "engine/cotepe/registro_ato.h"
#include "engine/erro.h"
#include "engine/progress_timer.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace MAtoCotepMFD {

namespace {

struct Escritor {
  const char* arquivo;
  void (*escreve)();
  void (*escreveParte)(const Faixa&);  // null: written whole
  unsigned partes;                      // at most, when there are threads to share them
  void (*falha)(const std::exception_ptr&);  // throws the failure as the run shows it
  void (*delimita)(std::vector<Faixa>&) = nullptr;  // gives the parts their blocks of rows
};

[[noreturn]] void Relanca(const std::exception_ptr& erro) { std::rethrow_exception(erro); }

bool SaiuDoBloco(const std::exception_ptr& erro) {
  if (!erro) return false;
  try {
    std::rethrow_exception(erro);
  } catch (const ForaDoBloco&) {
    return true;
  } catch (...) {
    return false;
  }
}

// In the order of the run's steps. The items, the coupons and the payments are most of the
// work: they are written in parts by ranges of documents.
const std::array<Escritor, 8> kEscritores{{
    {"E14.txt", [] { GeraE14(); }, [](const Faixa& f) { GeraE14(f); }, 3, &Relanca, &DelimitaPorBloco},
    {"E15.txt", [] { GeraE15(); }, [](const Faixa& f) { GeraE15(f); }, 12, &Relanca, &DelimitaPorBloco},
    {"E16.txt", &GeraE16, nullptr, 1, &Relanca},
    {"E17.txt", &GeraE17, nullptr, 1, &Relanca},
    {"E18.txt", &GeraE18, nullptr, 1, &Relanca},
    {"E19.txt", &GeraE19, nullptr, 1, &Relanca},
    {"E20.txt", &GeraE20, nullptr, 1, &Relanca},
    {"E21.txt", [] { EscreveE21(); }, [](const Faixa& f) { EscreveE21(f); }, 2, &FalhaE21, &DelimitaPorBloco},
}};

// The longest first (items, payments, coupons), so the short ones fill in around them.
constexpr std::array<size_t, 8> kOrdemDeInicio{1, 7, 0, 3, 4, 2, 5, 6};

// One writer's whole file, or one of its parts.
struct Tarefa {
  size_t escritor;
  std::optional<Faixa> faixa;
  std::exception_ptr erro;
};

std::string NomeParte(size_t escritor, unsigned parte) {
  const std::string nome = kEscritores[escritor].arquivo;
  return nome.substr(0, nome.find('.')) + ".parte" + std::to_string(parte);
}

// The parts of a writer by ranges of COO row Ids of about equal width.
std::vector<Faixa> Faixas(size_t escritor, unsigned partes, int64_t menor, int64_t maior) {
  std::vector<Faixa> faixas;
  const int64_t largura = maior - menor + 1;
  for (unsigned k = 0; k < partes; ++k) {
    const int64_t de = k == 0 ? INT64_MIN : menor + largura * k / partes;
    const int64_t ate = k + 1 == partes ? INT64_MAX : menor + largura * (k + 1) / partes - 1;
    faixas.push_back({de, ate, NomeParte(escritor, k)});
  }
  return faixas;
}

// The writer's file made of its whole parts, in order, under a hidden name beside its own;
// it takes the name only once complete.
void Junta(size_t escritor, size_t partes) {
  platform::WholeFile arquivo;
  if (!arquivo.Adopt(AtoCotepe::CaminhoRegistro(NomeParte(escritor, 0)),
                     AtoCotepe::CaminhoRegistro(kEscritores[escritor].arquivo)))
    FalhaEscrita(arquivo.lastError());
  for (unsigned k = 1; k < partes; ++k)
    if (!platform::AppendFileTo(AtoCotepe::CaminhoRegistro(NomeParte(escritor, k)), arquivo.tempPath()))
      FalhaEscrita(errno);
  if (!arquivo.CommitWorkFile()) FalhaEscrita(arquivo.lastError());
}

// Helper threads beside the calling one, fewer on a machine with fewer cores: the phase is
// the only work left once the database is built.
constexpr unsigned kMaximoAuxiliares = 6;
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

// A writer written in parts: its file joined from them when every part is whole, the part
// files removed; the error of its first part that failed (a failed part left no file), which
// is the one the writer alone would have met.
std::exception_ptr JuntaPartes(size_t escritor, const std::vector<Tarefa*>& partes) {
  std::exception_ptr erro;
  for (const Tarefa* t : partes)
    if (!erro) erro = t->erro;
  if (partes.empty() || !partes.front()->faixa) return erro;  // written whole under its name
  if (!erro) {
    try {
      Junta(escritor, partes.size());
    } catch (...) {
      erro = std::current_exception();
    }
  }
  for (unsigned k = 0; k < partes.size(); ++k) platform::RemoveFile(AtoCotepe::CaminhoRegistro(NomeParte(escritor, k)));
  return erro;
}

class Trabalho {
 public:
  explicit Trabalho(std::vector<Tarefa>& tarefas) : tarefas_(tarefas) {
    for (const Tarefa& t : tarefas_) restantes_[t.escritor].fetch_add(1);
  }

  // Takes tasks until none is left; each one's failure is kept for the caller. The thread
  // that ends a writer's last part joins its parts at once, while the others still write.
  void Executa() {
    for (size_t k; (k = proximo_.fetch_add(1)) < tarefas_.size();) {
      Tarefa& t = tarefas_[k];
      try {
        if (t.faixa)
          kEscritores[t.escritor].escreveParte(*t.faixa);
        else
          kEscritores[t.escritor].escreve();
      } catch (...) {
        t.erro = std::current_exception();
      }
      if (restantes_[t.escritor].fetch_sub(1) == 1) Junta(t.escritor);
    }
  }

  // The writer's error once its parts are joined.
  std::exception_ptr Erro(size_t escritor) { return erros_[escritor]; }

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
      // Its tables are read through once: a small page cache keeps the run's memory near
      // what one connection took.
      estado.BancoDados.Execute("PRAGMA cache_size = -256");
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

  void Junta(size_t escritor) {
    std::vector<Tarefa*> partes;
    for (Tarefa& t : tarefas_)
      if (t.escritor == escritor) partes.push_back(&t);
    if (std::any_of(partes.begin(), partes.end(), [](const Tarefa* t) { return SaiuDoBloco(t->erro); })) {
      // The blocks did not hold the ranges: every part again over its range, on this thread.
      for (Tarefa* t : partes) {
        t->faixa->porBloco = false;
        t->erro = nullptr;
        try {
          kEscritores[escritor].escreveParte(*t->faixa);
        } catch (...) {
          t->erro = std::current_exception();
        }
      }
    }
    try {
      erros_[escritor] = JuntaPartes(escritor, partes);
    } catch (...) {
      erros_[escritor] = std::current_exception();
    }
  }

  std::vector<Tarefa>& tarefas_;
  std::array<std::atomic<unsigned>, kEscritores.size()> restantes_{};
  std::array<std::exception_ptr, kEscritores.size()> erros_;  // each set by the thread that joins
  std::atomic<size_t> proximo_{0};
  std::mutex mutex_;
  std::condition_variable fim_;
  unsigned ativos_ = 0;
};

unsigned Auxiliares() {
  const unsigned nucleos = std::thread::hardware_concurrency();
  return nucleos <= 1 ? 0 : std::min(nucleos - 1, kMaximoAuxiliares);
}

// The range of COO row Ids, when there are documents.
std::optional<std::pair<int64_t, int64_t>> IdsDocumentos() {
  auto r = Estado().BancoDados.OpenRecordset("Select Min(Id) AS Menor, Max(Id) AS Maior From COO");
  if (r.Eof()) return std::nullopt;
  const dao::Value menor = r.Get(0), maior = r.Get(1);
  if (menor.kind() != dao::Value::Kind::Integer || maior.kind() != dao::Value::Kind::Integer) return std::nullopt;
  return std::make_pair(menor.integer(), maior.integer());
}

}  // namespace

void GeraRegistrosDocumentos(const std::string& caminhoBanco, int16_t& passo) {
  const auto& estado = Estado();
  const unsigned auxiliares = Auxiliares();
  const auto ids = auxiliares > 0 ? IdsDocumentos() : std::nullopt;
  std::vector<Tarefa> tarefas;
  for (size_t i : kOrdemDeInicio) {
    const Escritor& e = kEscritores[i];
    // Up to two parts a thread: a thread slowed by the machine's other work leaves less behind.
    const unsigned partes = ids ? std::min(e.partes, 2 * (auxiliares + 1)) : 1;
    if (partes <= 1) {
      tarefas.push_back({i, std::nullopt, nullptr});
      continue;
    }
    std::vector<Faixa> faixas = Faixas(i, partes, ids->first, ids->second);
    if (e.delimita != nullptr) e.delimita(faixas);
    for (Faixa& f : faixas) tarefas.push_back({i, std::move(f), nullptr});
  }

  const Contexto contexto{caminhoBanco,          estado.Parametros,     estado.SeparadorDecimal,
                          estado.PastaRegistros, estado.CopiaPastaBase, estado.TruncaValores,
                          EstadoAto()};
  Trabalho trabalho(tarefas);
  std::vector<std::thread> threads;
  for (unsigned n = auxiliares; n > 0; --n) {
    trabalho.Inicia();
    try {
      threads.emplace_back([&trabalho, &contexto] { trabalho.Auxiliar(contexto); });
    } catch (const std::system_error&) {
      trabalho.Termina();  // counted but never started
      break;
    }
  }
  trabalho.Executa();
  trabalho.Aguarda();
  for (auto& t : threads) t.join();

  std::array<std::exception_ptr, kEscritores.size()> erros;
  for (size_t i = 0; i < kEscritores.size(); ++i) erros[i] = trabalho.Erro(i);
  for (size_t i = 0; i < kEscritores.size(); ++i) {
    ++passo;
    if (!erros[i]) continue;
    // The writers after a failed one never ran in the one-by-one loop: no file of theirs. The
    // failed one leaves none either, however many parts it was written in.
    for (size_t j = i; j < kEscritores.size(); ++j)
      platform::RemoveFile(AtoCotepe::CaminhoRegistro(kEscritores[j].arquivo));
    kEscritores[i].falha(erros[i]);
  }
}

}  // namespace MAtoCotepMFD
