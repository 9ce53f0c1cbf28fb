// Stand-ins for what the window program's decode run stands on: a window with a thread of
// its own (its notifications queue up and its thread takes them, as a window's message
// loop would), and a reader, a driver, an engine and a scanner that play given parts.
#pragma once
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "main/componentes.h"
#include "main/thread_motor.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/pump.h"

namespace testkit {

using kestro::ordalix::Anfitriao;
using kestro::ordalix::Leds;
using kestro::ordalix::LinhaGrade;
using kestro::ordalix::ResultadoRun;
using Relogio = std::chrono::steady_clock;

class JanelaFalsa : public Anfitriao {
 public:
  // sincrona: a notification from another thread waits until the window's thread has taken
  // it (bounded), as a window that insists on showing each line before going on.
  explicit JanelaFalsa(bool sincrona = false) : sincrona_(sincrona), thread_([this] { Laco(); }) {}
  ~JanelaFalsa() override {
    {
      std::lock_guard<std::mutex> lock(m_);
      fim_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // Runs on the window's thread for each message (to press "Parar", say).
  std::function<void(int tipo, const std::string& texto)> aoReceber;
  int respostaCaixa = platform::kIdYes;
  // Runs on the run's thread for each row added to a grid, before the run goes on.
  std::function<void(int grade, const LinhaGrade& linha)> aoAdicionar;

  void Mensagem(int tipo, const std::string& texto) override {
    NaThread(
        [this, tipo, texto] {
          {
            std::lock_guard<std::mutex> lock(m_);
            mensagens_.push_back({tipo, texto});
          }
          if (aoReceber) aoReceber(tipo, texto);
        },
        sincrona_);
  }
  void Indicadores(const Leds& leds, int etapa) override {
    std::lock_guard<std::mutex> lock(m_);
    leds_ = leds;
    etapas_.push_back(etapa);
  }
  void AdicionaArquivo(int grade, const LinhaGrade& linha) override {
    {
      std::lock_guard<std::mutex> lock(m_);
      grades_[grade].push_back(linha);
    }
    if (aoAdicionar) aoAdicionar(grade, linha);
  }
  void MostraPDF(const std::string& nome) override {
    std::lock_guard<std::mutex> lock(m_);
    pdf_ = nome;
  }
  void FimRun() override {
    NaThread(
        [this] {
          std::lock_guard<std::mutex> lock(m_);
          fimRun_ = true;
          quandoFim_ = Relogio::now();
          cv_.notify_all();
        },
        false);
  }
  int Caixa(const std::string& texto, unsigned) override {
    std::lock_guard<std::mutex> lock(m_);
    caixas_.push_back(texto);
    return respostaCaixa;
  }
  void MostraResultado(const ResultadoRun& r) override {
    std::lock_guard<std::mutex> lock(m_);
    resultado_ = r;
    mostrouResultado_ = true;
  }
  void NaJanela(const std::function<void()>& f) override { NaThread(f, true); }

  // ---- for the tests ----
  bool EsperaFim(std::chrono::milliseconds limite = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limite, [this] { return fimRun_; });
  }
  void Reinicia() {
    std::lock_guard<std::mutex> lock(m_);
    fimRun_ = false;
    mostrouResultado_ = false;
    mensagens_.clear();
    grades_.clear();
    caixas_.clear();
  }
  std::string Texto() const {
    std::lock_guard<std::mutex> lock(m_);
    std::string t;
    for (const auto& [tipo, texto] : mensagens_) t += texto;
    return t;
  }
  bool Contem(const std::string& trecho) const { return Texto().find(trecho) != std::string::npos; }
  std::vector<std::pair<int, std::string>> Mensagens() const {
    std::lock_guard<std::mutex> lock(m_);
    return mensagens_;
  }
  std::vector<LinhaGrade> Grade(int g) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = grades_.find(g);
    return it == grades_.end() ? std::vector<LinhaGrade>{} : it->second;
  }
  std::vector<std::string> Caixas() const {
    std::lock_guard<std::mutex> lock(m_);
    return caixas_;
  }
  Leds leds() const {
    std::lock_guard<std::mutex> lock(m_);
    return leds_;
  }
  std::vector<int> Etapas() const {
    std::lock_guard<std::mutex> lock(m_);
    return etapas_;
  }
  std::string pdf() const {
    std::lock_guard<std::mutex> lock(m_);
    return pdf_;
  }
  bool mostrouResultado() const {
    std::lock_guard<std::mutex> lock(m_);
    return mostrouResultado_;
  }
  ResultadoRun resultado() const {
    std::lock_guard<std::mutex> lock(m_);
    return resultado_;
  }
  Relogio::time_point quandoFim() const {
    std::lock_guard<std::mutex> lock(m_);
    return quandoFim_;
  }
  bool esperaEstourou() const { return esperaEstourou_; }
  bool NaThreadDaJanela() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void NaThread(std::function<void()> f, bool espera) {
    if (NaThreadDaJanela()) {
      f();
      return;
    }
    auto feito = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> lock(m_);
    fila_.push_back([f, feito, this] {
      f();
      std::lock_guard<std::mutex> l(m_);
      *feito = true;
      cv_.notify_all();
    });
    cv_.notify_all();
    if (espera && !cv_.wait_for(lock, std::chrono::seconds(10), [&] { return *feito; })) esperaEstourou_ = true;
  }
  void Laco() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return fim_ || !fila_.empty(); });
      if (fila_.empty()) return;
      auto f = std::move(fila_.front());
      fila_.pop_front();
      lock.unlock();
      f();
      lock.lock();
    }
  }

  const bool sincrona_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> fila_;
  bool fim_ = false;
  std::vector<std::pair<int, std::string>> mensagens_;
  std::map<int, std::vector<LinhaGrade>> grades_;
  std::vector<std::string> caixas_;
  std::vector<int> etapas_;
  Leds leds_{};
  std::string pdf_;
  bool fimRun_ = false, mostrouResultado_ = false;
  Relogio::time_point quandoFim_{};
  ResultadoRun resultado_;
  std::atomic<bool> esperaEstourou_{false};
  std::thread thread_;
};

// Tornel's part: a worker thread sends the script through the callback while the caller
// waits inside ReadMFDBin; an abort stops the worker and waits for it to end, as Tornel's.
class LeitorFalso : public kestro::ordalix::Leitor {
 public:
  struct Linha {
    int tipo;
    std::string texto;
  };
  std::vector<Linha> roteiro;
  bool repete = false;  // after the script, progress lines until aborted
  int resultado = 0;
  std::string conjunto;

  int ReadMFDBin(const char* porta, const char* inicio, const char* fim) override {
    porta_ = porta;
    inicio_ = inicio;
    fim_ = fim;
    parar_ = false;
    chamadas_++;
    std::thread worker([this] {
      for (const auto& l : roteiro) {
        if (parar_) return;
        if (callback_) callback_(l.tipo, l.texto.c_str());
      }
      for (int i = 0; repete && !parar_; ++i) {
        const std::string t = "Lendo bloco " + std::to_string(i);
        if (callback_) callback_(3, t.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    {
      std::unique_lock<std::mutex> lock(m_);
      worker_ = &worker;
      cv_.wait(lock, [this] { return parar_.load() || !repete; });
    }
    worker.join();
    {
      std::lock_guard<std::mutex> lock(m_);
      worker_ = nullptr;
      retornou_ = true;
      quandoRetornou_ = Relogio::now();
      cv_.notify_all();
    }
    return parar_ ? 50 : resultado;
  }
  void SetCallbackFuncion(kestro::ordalix::CallbackLeitura c) override { callback_ = c; }
  void AbortReadMFDBin() override {
    std::unique_lock<std::mutex> lock(m_);
    if (worker_ == nullptr) return;  // nothing runs
    parar_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return worker_ == nullptr; });
    lock.unlock();
    if (callback_) callback_(0, "Leitura abortada!");
  }
  int GetMFDFileName(char* nome, unsigned tamanho) override {
    if (conjunto.size() + 1 > tamanho) return 51;
    std::copy(conjunto.begin(), conjunto.end(), nome);
    nome[conjunto.size()] = '\0';
    return 0;
  }
  void ConfigParameters(int opcoes) override { opcoes_ = opcoes; }

  std::string porta_, inicio_, fim_;
  std::atomic<int> opcoes_{-1};
  std::atomic<int> chamadas_{0};
  std::atomic<bool> retornou_{false};
  Relogio::time_point quandoRetornou_{};

 private:
  kestro::ordalix::CallbackLeitura callback_ = nullptr;
  std::atomic<bool> parar_{false};
  std::mutex m_;
  std::condition_variable cv_;
  std::thread* worker_ = nullptr;
};

// A blank-filled record line of the type and width, with CR LF.
inline std::string LinhaRegistro(const std::string& tipo, size_t largura, const std::string& texto = "") {
  std::string l(largura, ' ');
  l.replace(0, tipo.size(), tipo);
  l.replace(4, texto.size(), texto);
  return l + "\r\n";
}

inline void GravaArquivo(const std::string& caminho, const std::string& conteudo) {
  std::ofstream(platform::ResolvePath(caminho), std::ios::binary) << conteudo;
}

// KestroDec's part: files a real driver would leave, with results the test sets.
class DriverFalso : public kestro::ordalix::Driver {
 public:
  static constexpr int kLanca = 99;  // a listing call that throws
  int listagem = 1, registros = 1, juncao = 1;
  int causa = 0;  // errno a failed fiscal-memory call leaves (a full disk: ENOSPC)
  // The joined fiscal-memory records.
  std::string mfTxt = LinhaRegistro("E01", 166, "MF") + LinhaRegistro("E02", 272, "MF");
  std::string fluxo1, fluxo2;                 // what DescompactarPFD writes
  int pfdFalha = 0;       // the DescompactarPFD call (from 1) that fails, with this text
  std::string erroPfd;
  bool assina = true;

  int MontaAtoCotep(const char*, const char* pasta, const char*, uint8_t, const char* campo1, const char*,
                    int32_t tipo) override {
    Conta("MontaAtoCotep");
    campos1_.emplace_back(campo1, 20);
    tipoModelo_ = tipo;
    GravaArquivo(std::string(pasta) + "E1.txt", "E01\r\n");
    if (registros <= 0) errno = causa;
    return registros;
  }
  int LeituraConversaoMF(const char* arquivo, const char*, int32_t) override {
    Conta("LeituraConversaoMF");
    if (listagem == kLanca) throw std::runtime_error("listagem recusada");
    if (listagem > 0) GravaArquivo(arquivo, "LISTAGEM DA MF\r\n");
    if (listagem <= 0) errno = causa;
    return listagem;
  }
  int MontaArquivoGeral(const char* pasta, const char* nome) override {
    Conta("MontaArquivoGeral");
    if (juncao > 0) GravaArquivo(std::string(pasta) + nome, mfTxt);
    return juncao;
  }
  bool GetEAD(const char* arquivo, const char*, char* assinatura) override {
    Conta("GetEAD");
    if (!assina || !platform::FileExists(arquivo)) return false;
    std::fill(assinatura, assinatura + 256, 'A');
    return true;
  }
  int DescompactarPFD(const char*, const char* pasta) override {
    Conta("DescompactarPFD");
    if (pfdFalha != 0 && Chamadas("DescompactarPFD") == pfdFalha) return 0;
    GravaArquivo(std::string(pasta) + "MFD1.bin", fluxo1);
    GravaArquivo(std::string(pasta) + "MFD2.bin", fluxo2);
    return 1;
  }
  std::string ErroDescompactarPFD() override { return erroPfd; }
  int DanosDecodificacao(int32_t*, int64_t*, int64_t*, int64_t*, char* avisos, int32_t tamanho) override {
    if (avisos != nullptr && tamanho > 0) avisos[0] = '\0';
    return 0;
  }

  int Chamadas(const std::string& nome) const {
    std::lock_guard<std::mutex> lock(m_);
    auto it = chamadas_.find(nome);
    return it == chamadas_.end() ? 0 : it->second;
  }
  std::vector<std::string> campos1_;  // the first field of each call
  int tipoModelo_ = -1;

 private:
  void Conta(const std::string& nome) {
    std::lock_guard<std::mutex> lock(m_);
    ++chamadas_[nome];
  }
  mutable std::mutex m_;
  std::map<std::string, int> chamadas_;
};

// KestroD's part: a decode of `itens` items that lets the thread's pump run between them,
// then the files a real engine leaves in the base folder.
class MotorFalso : public kestro::ordalix::Motor {
 public:
  int32_t resultadoMFD = 0;
  int16_t resultadoRZ = -1;
  int itens = 20;
  std::chrono::milliseconds porItem{1};
  std::string ato = LinhaRegistro("E01", 166, "MFD") + LinhaRegistro("E02", 272, "MFD") + LinhaRegistro("E14", 191);
  std::vector<std::string> reducoes;  // the GetRZ items, 20 characters each
  int falhaGetRZ = 0;                 // index whose GetRZ answers -1
  int32_t status = 40;
  std::string parte001 = "CUPOM\r\n";  // the listing's first part
  std::function<void()> aoTerminar;   // runs once the decode has left its files

  int16_t SetupDecoder(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*, int16_t*,
                       int32_t*) override {
    threadSetup_ = std::this_thread::get_id();
    return -1;
  }
  int32_t DecodificaMFD(SysString*, SysString*) override {
    Registra("DecodificaMFD");
    abortado_ = false;
    if (!Itens()) return 2;
    GravaArquivo(".\\temp\\Ato.txt", ato);
    GravaArquivo(".\\temp\\MFDsplit\\MFD_000.txt", "INDICE\r\n");
    GravaArquivo(".\\temp\\MFDsplit\\MFD_001.txt", parte001);
    GravaArquivo(".\\temp\\E14.txt", "E14\r\n");
    if (aoTerminar) aoTerminar();
    return resultadoMFD;
  }
  int16_t DecodificaRZ() override {
    Registra("DecodificaRZ");
    abortado_ = false;
    if (!Itens() || resultadoRZ == 0) return 0;
    GravaArquivo(".\\temp\\qm510\\ReducaoZ\\AtoCotep\\AtoCotep_Z.txt", "E01 RZ\r\n");
    GravaArquivo(".\\temp\\qm510\\ReducaoZ\\AtoCotep\\E1.txt", "E01 RZ\r\n");
    return -1;
  }
  void ConverteArquivoBanco(SysString*, SysString*) override {}
  int16_t SetupNFP(int32_t* abre) override {
    Registra(*abre ? "SetupNFP 1" : "SetupNFP 0");
    return -1;
  }
  int32_t GetRZ(int32_t* indice, SysString* item) override {
    Registra("GetRZ");
    if (*indice == 0) return static_cast<int32_t>(reducoes.size());
    if (*indice == falhaGetRZ) return -1;
    if (*indice > static_cast<int32_t>(reducoes.size())) return 0;
    const std::string& r = reducoes[static_cast<size_t>(*indice - 1)];
    SysReAllocStringByteLen(item, r.data(), static_cast<uint32_t>(r.size()));
    return *indice;
  }
  int32_t DecStatus(int16_t*) override {
    Registra("DecStatus");
    return status;
  }
  int16_t DecAbort() override {
    Registra("DecAbort");
    abortado_ = true;
    return -1;
  }

  // Calls and whether each came on the thread that called SetupDecoder.
  int Chamadas(const std::string& nome) const {
    std::lock_guard<std::mutex> lock(m_);
    int n = 0;
    for (const auto& c : chamadas_) n += c == nome;
    return n;
  }
  bool TodasNaThreadDoSetup() const {
    std::lock_guard<std::mutex> lock(m_);
    return foraDaThread_ == 0;
  }
  std::atomic<bool> abortado_{false};

 private:
  bool Itens() {
    for (int i = 0; i < itens; ++i) {
      platform::PumpThread();  // between two items
      if (abortado_) return false;
      std::this_thread::sleep_for(porItem);
    }
    return true;
  }
  void Registra(const std::string& nome) {
    std::lock_guard<std::mutex> lock(m_);
    chamadas_.push_back(nome);
    if (std::this_thread::get_id() != threadSetup_) ++foraDaThread_;
  }
  mutable std::mutex m_;
  std::vector<std::string> chamadas_;
  std::thread::id threadSetup_;
  int foraDaThread_ = 0;
};

// Brevix's part: the scan hands the frames to the callback and returns its result.
class ScannerFalso : public kestro::ordalix::Scanner {
 public:
  std::string quadros;  // empty: the scan is cancelled without frames
  int ExecuteScan() override {
    if (quadros.empty() || callback_ == nullptr) return 0;
    return callback_(reinterpret_cast<const unsigned char*>(quadros.data()), static_cast<int>(quadros.size()));
  }
  int SetCallbackFunction(kestro::ordalix::CallbackScanner c) override {
    callback_ = c;
    return 0;
  }

 private:
  kestro::ordalix::CallbackScanner callback_ = nullptr;
};

// SetupDecoder as the start-up calls it, on the engine's thread, which then takes every
// engine call.
inline void PreparaMotor(kestro::ordalix::ThreadMotor& thread, kestro::ordalix::Motor& motor) {
  thread.Executa([&motor] {
    int16_t modo = 1, timer = 0, divide = 1;
    int32_t console = 0, normal = 0, erro = 0, aviso = 0, janela = 0;
    SysString base = SysAllocString("007.\\temp\\");
    motor.SetupDecoder(&modo, &console, &normal, &erro, &aviso, &timer, &base, &divide, &janela);
    SysFreeString(base);
  });
}

// A stored set in ".\mfd\" for the stand-ins: ".1" with the marked header and its two
// dates, ".2" and ".4" (300 bytes each).
inline void GravaConjunto(const std::string& nome, std::initializer_list<const char*> partes = {".1", ".2", ".4"}) {
  for (const char* p : partes) {
    std::string conteudo(300, '0');
    if (std::string(p) == ".1") {
      conteudo.replace(0, 3, "\x16\x16\x16");
      conteudo.replace(204, 16, "0112201031122010");
    }
    // An image the front ends take: its size and a fabrication number; memory never written.
    if (std::string(p) == ".4") {
      conteudo.assign(0x100000, '\xFF');
      conteudo.replace(144, 20, "QM051000000012345678");
    }
    GravaArquivo("mfd/" + nome + p, conteudo);
  }
}

}  // namespace testkit
