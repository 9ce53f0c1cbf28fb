// The window program's decode run, headless (a window that only waits for the end), against
// Quadrel on the same synthetic capture of about 50 MB made by the test kit's sample writer:
// wall time, processor time and peak resident size of each process. Both decode the stored set into every
// output with the SP state programme and without signing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "main/bibliotecas.h"
#include "main/decode_run.h"
#include "main/linha_comando.h"
#include "testing/instalacao.h"
#include "testing/ordalix_falsos.h"

namespace {

namespace fs = std::filesystem;
using namespace kestro::ordalix;

constexpr int kCuponsPorDia = 200;
// 700 days, about 50 MB; KESTRO_BENCH_DIAS sets another count for a quick look.
int Dias() {
  const char* dias = std::getenv("KESTRO_BENCH_DIAS");
  return dias != nullptr && std::atoi(dias) > 0 ? std::atoi(dias) : 700;
}
const char kConjunto[] = "QM510_12345678";

// Removes the folder when the process ends: the capture and the outputs take gigabytes.
struct PastaTemporaria {
  fs::path caminho;
  ~PastaTemporaria() {
    std::error_code ec;
    fs::remove_all(caminho, ec);
  }
};

const fs::path& Instalacao() {
  static const PastaTemporaria temporaria{fs::temp_directory_path() /
                                          ("kestro-ordalix-bench-" + std::to_string(getpid()))};
  static const fs::path pasta = [] {
    const fs::path p = temporaria.caminho;
    fs::create_directories(p / "mfd");
    testkit::Install(p, {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so", "Template_MFD.mdb",
                         "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " " + (p / "mfd").string() + " " + kConjunto +
                                " " + std::to_string(Dias()) + " " + std::to_string(kCuponsPorDia);
    if (std::system(comando.c_str()) != 0) std::abort();
    return p;
  }();
  return pasta;
}

// A window that shows nothing and waits for the run's end.
class JanelaMuda : public Anfitriao {
 public:
  void Mensagem(int, const std::string& texto) override {
    if (texto.find("***** FIM DA DECODIFICA") != std::string::npos) concluiu = true;
  }
  void Indicadores(const Leds&, int) override {}
  void AdicionaArquivo(int, const LinhaGrade&) override {}
  void MostraPDF(const std::string&) override {}
  void FimRun() override {
    std::lock_guard<std::mutex> lock(m_);
    fim_ = true;
    cv_.notify_all();
  }
  int Caixa(const std::string&, unsigned) override { return 0; }
  void MostraResultado(const ResultadoRun&) override {}
  void NaJanela(const std::function<void()>& f) override { f(); }
  void Espera() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return fim_; });
  }
  bool concluiu = false;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false;
};

// The child's whole run: bind the driver and the engine, decode, exit 0 when it ended well.
[[noreturn]] void RunOrdalix() {
  std::string erro;
  ThreadMotor thread;
  auto driver = DriverKestroDec::Carrega(false, erro);
  auto motor = driver ? MotorKestroD::Carrega(false, thread, erro) : nullptr;
  if (!motor) _exit(3);
  testkit::LeitorFalso leitor;
  testkit::ScannerFalso scanner;
  JanelaMuda janela;
  DecodeRun::Ajustes ajustes;
  ajustes.versoes = MontaVersoes("Ordalix");
  bool ok = false;
  {
    DecodeRun run(Componentes{leitor, *driver, *motor, thread, scanner}, janela, ajustes);
    EscolhasTela e;
    e.arquivo = kConjunto;
    e.tipoArquivo = "TDM";
    e.ckNFP = true;
    e.uf = IndiceUF("SP");
    e.ckAssina = false;
    OpcoesRun o;
    o.arquivo = e.arquivo;
    o.tipoArquivo = e.tipoArquivo;
    o.uf = e.uf;
    o.tela = VerificaRun(e);
    if (run.Inicia(o)) {
      janela.Espera();
      ok = janela.concluiu;
    }
  }
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

// Runs the child and reports its wall time and peak resident size.
template <typename Filho>
void Mede(benchmark::State& state, Filho filho) {
  const fs::path pasta = Instalacao();
  long picoKB = 0;
  double cpu = 0;
  int codigo = -1;
  for (auto _ : state) {
    // The outputs of the run before go first: each run writes a whole set.
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(pasta / "Saida", ec);
    fs::remove_all(pasta / "temp", ec);
    state.ResumeTiming();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(pasta.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
        _exit(127);
      for (int n = 1; n <= 14; ++n) setenv(("KESTRO_COM" + std::to_string(n)).c_str(), "none", 1);
      filho();
    }
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    picoKB = std::max(picoKB, uso.ru_maxrss);
    cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
          static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  }
  if (codigo != 0 && codigo != 2) state.SkipWithError("the run did not finish");
  state.counters["peak_RSS_MB"] = static_cast<double>(picoKB) / 1024.0;
  state.counters["cpu_s"] = cpu;
  state.counters["exit_code"] = codigo;
}

void BM_OrdalixHeadless(benchmark::State& state) { Mede(state, [] { RunOrdalix(); }); }

void BM_Quadrel(benchmark::State& state) {
  Mede(state, [] {
    execl("./Quadrel", "Quadrel", kConjunto, "-nfsp", "-ad0", static_cast<char*>(nullptr));
    _exit(127);
  });
}

BENCHMARK(BM_Quadrel)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OrdalixHeadless)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
