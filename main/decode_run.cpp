// The decode run, steps I to X.
#include "main/decode_run.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <optional>
#include <set>

#include "main/assinatura.h"
#include "main/bitmap_rz.h"
#include "main/datas_mfd.h"
#include "main/divide_ato.h"
#include "main/imagem_mf.h"
#include "main/linha_comando.h"
#include "main/mescla_tdm.h"
#include "main/nf_estadual.h"
#include "main/relatorio_mfd.h"
#include "main/resultado_decodificacao.h"
#include "main/texto_erro.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace kestro::ordalix {
namespace {

// The run the libraries' callbacks reach.
std::atomic<DecodeRun*> atual{nullptr};
// Held by an interruption to the end of the process: the run is not taken down under it.
std::mutex mutexInterrupcao;

constexpr char kNaoAplicavel[] = "Não Aplicável";
constexpr char kAbortada[] = "Decodificação Abortada!";
constexpr char kLegendaFalha[] = " - Decodificação com erro";
constexpr char kPerguntaRecuperacao[] = "*** ATENÇÃO ***\r\n\r\n* Odralix RMF *\r\n\r\n      Continuar?";
constexpr auto kIntervaloAborto = std::chrono::milliseconds(100);

std::string Numero(int n) { return std::to_string(n); }

// The result window's serial number: the digits after the last "_" as a whole number.
std::string SerieResultado(const std::string& serie) {
  if (serie.empty() || serie.find_first_not_of("0123456789") != std::string::npos) return serie;
  const size_t primeiro = serie.find_first_not_of('0');
  return primeiro == std::string::npos ? "0" : serie.substr(primeiro);
}

// What the last message box shown since the count `caixas` said, without its blank lines;
// empty when none was shown.
std::string CaixaDesde(unsigned long caixas) {
  if (platform::MessageBoxCount() == caixas) return {};
  const std::string texto = platform::LastMessageBoxText();
  const size_t inicio = texto.find_first_not_of("\r\n"), fim = texto.find_last_not_of("\r\n");
  return inicio == std::string::npos ? std::string() : texto.substr(inicio, fim - inicio + 1);
}

std::string Mensagem(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

void EncerraEmInterrupcao() {
  platform::EndOnInterrupt(
      [](int sinal) {
        const std::string nome = std::string("SIG") + sigabbrev_np(sinal);
        mutexInterrupcao.lock();
        DecodeRun* r = atual.load();
        const int codigo = r != nullptr ? r->Interrompido("Processo interrompido (" + nome + ").") : -1;
        // A run that had ended has its own words in its log; the line does not stand for them.
        const std::string linha = "Ordalix: processo interrompido (" + nome + ")" +
                                  (codigo >= 0 ? "; a decodificacao ja tinha terminado" : "") + "\n";
        (void)!::write(STDERR_FILENO, linha.data(), linha.size());
        // A run whose log and record were already written ended as they say: so does the process.
        if (codigo >= 0) platform::EndInterruptedWith(codigo);
      },
      3);
  // The console is not this program's output: a reader of it that went away costs nothing.
  ::signal(SIGPIPE, SIG_IGN);
}

DecodeRun::DecodeRun(Componentes componentes, Anfitriao& anfitriao, Ajustes ajustes)
    : c_(componentes), anfitriao_(anfitriao), ajustes_(std::move(ajustes)), painel_(anfitriao) {
  atual.store(this);
}

DecodeRun::~DecodeRun() {
  Aguarda();
  std::lock_guard<std::mutex> trava(mutexInterrupcao);
  DecodeRun* eu = this;
  atual.compare_exchange_strong(eu, nullptr);
}

void DecodeRun::CallbackLeitura(int tipo, const char* texto) {
  if (DecodeRun* r = atual.load()) r->RecebeMensagemLeitura(tipo, texto);
}

int DecodeRun::CallbackScanner(const unsigned char* quadros, int tamanho) {
  DecodeRun* r = atual.load();
  return r != nullptr ? r->RecebeBitmapRZ(quadros, tamanho) : 1;
}

bool DecodeRun::Inicia(const OpcoesRun& opcoes) {
  if (emCurso_ || std::this_thread::get_id() == thread_.get_id()) return false;
  if (opcoes.recuperacao &&
      anfitriao_.Caixa(kPerguntaRecuperacao, platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return false;
  Aguarda();
  o_ = opcoes;
  {
    std::lock_guard<std::recursive_mutex> trava(registros_);
    registro_ = {};
    gerados_.clear();
    notas_.clear();
    pastaPronta_ = false;
    registrosGravados_ = false;
    codigoRun_ = 3;
  }
  saidas_.Solta();
  abortar_ = false;
  erroRun_ = 0;
  resultadoRun_ = 0;
  c_.thread.Descarta();
  painel_.Limpa();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aceitaParar_ = true;
    parando_ = false;
    capturando_ = false;
  }
  emCurso_ = true;
  thread_ = std::thread([this] { Executa(); });
  return true;
}

void DecodeRun::Aguarda() {
  if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

void DecodeRun::Executa() {
  try {
    Corre();
  } catch (...) {
    // Nothing may leave the run's thread; the run ends with the error shown, and the files
    // already in place get the log and record of a failed run (or go back).
    erroRun_ = 1;
    Envia(kErro, "Erro inesperado: " + Mensagem(std::current_exception()));
    try {
      bool pronta = false;
      {
        std::lock_guard<std::recursive_mutex> trava(registros_);
        pronta = pastaPronta_;
      }
      if (pronta) GravaRegistros(true);
    } catch (...) {
    }
  }
  // Told to stop as it ended: the interruption's last words write the run's log and record
  // (the run's own gave way to them) and end the process. The run does not end first, nor
  // lets the window end the process before them.
  if (platform::Interrupted())
    for (;;) ::pause();
  std::thread abortador;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aceitaParar_ = false;
    abortador = std::move(abortador_);
  }
  if (abortador.joinable()) abortador.join();
  timerAtivo_ = false;
  emCurso_ = false;
  // Only now may "Decodificar" be pressed again: a stopped capture still returns first.
  anfitriao_.FimRun();
}

void DecodeRun::Para() {
  int etapa = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!aceitaParar_ || parando_) return;
    parando_ = true;  // "Parar" is disabled once pressed
    timerAtivo_ = false;
    abortar_ = true;
    etapa = painel_.etapaAtual();
    if (etapa >= 1 && etapa <= 6) abortador_ = std::thread([this] { AbortaCaptura(); });
  }
  Envia(kLinha, "Abortando decodificação...");
  if (etapa >= 1 && etapa <= 6) return;
  erroRun_ = 2;
  if (etapa == 7 || etapa == 9) c_.thread.Posta([this] { c_.motor.DecAbort(); });
}

void DecodeRun::AbortaCaptura() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (capturando_) {
    lock.unlock();
    c_.leitor.AbortReadMFDBin();
    lock.lock();
    cv_.wait_for(lock, kIntervaloAborto, [this] { return !capturando_; });
  }
}

bool DecodeRun::Falha(const std::string& linha) {
  if (linha.empty()) return true;
  erroRun_ = 1;
  Envia(kErro, linha);
  return false;
}

void DecodeRun::Prepara(std::vector<Saida>& saidas, const std::string& origem, const std::string& destino,
                        const std::string& tipo, bool assinar, const std::string& nome, std::string& linha) {
  Saida s{std::make_unique<platform::WholeFile>(), destino, tipo, kNaoAplicavel,
          "Erro ao copiar " + nome + " para " + NomeDe(destino)};
  int erro = 0;
  if (!s.arquivo->Open(destino)) {
    erro = s.arquivo->lastError();
  } else if (!platform::CopyInto(origem, *s.arquivo, &erro)) {
    if (erro == 0) erro = EIO;
  } else if (assinar) {
    // Signed where it was copied, before it takes its name.
    errno = 0;
    if (const auto status = Assina(s.arquivo->tempPath()))
      s.status = *status;
    else
      erro = errno != 0 ? errno : EIO;
  }
  if (erro != 0) {
    linha = ComCausa(s.falha, erro) + ".";
    return;
  }
  saidas.push_back(std::move(s));
}

void DecodeRun::PreparaSegundoNome(std::vector<Saida>& saidas, const std::string& destino, const std::string& tipo,
                                   const std::string& nome, std::string& linha) {
  Saida& primeira = saidas.back();
  Saida s{std::make_unique<platform::WholeFile>(), destino, tipo, primeira.status,
          "Erro ao copiar " + nome + " para " + NomeDe(destino)};
  int erro = 0;
  if (!s.arquivo->OpenAsLinkOf(*primeira.arquivo, destino) &&
      (!s.arquivo->Open(destino) || !platform::CopyInto(primeira.arquivo->tempPath(), *s.arquivo, &erro))) {
    if (erro == 0) erro = s.arquivo->lastError() != 0 ? s.arquivo->lastError() : EIO;
    linha = ComCausa(s.falha, erro) + ".";
    saidas.pop_back();
    return;
  }
  s.segundoNome = true;
  saidas.push_back(std::move(s));
}

void DecodeRun::PoeNoLugar(std::vector<Saida>& saidas, std::string& linha) {
  if (saidas.empty()) return;
  platform::WholeFileGroup grupo;
  // A file and its second name: either both take their names or neither. The listing's
  // parts likewise, all together.
  const Saida* primeiraParte = nullptr;
  for (size_t i = 0; i < saidas.size(); ++i) {
    grupo.Add(*saidas[i].arquivo);
    if (i > 0 && saidas[i].segundoNome) grupo.Tie(*saidas[i - 1].arquivo, *saidas[i].arquivo);
    if (!saidas[i].parteDaListagem) continue;
    if (primeiraParte == nullptr)
      primeiraParte = &saidas[i];
    else
      grupo.Tie(*primeiraParte->arquivo, *saidas[i].arquivo);
  }
  // The names and their rows go together: an interruption's record lists what is in place.
  const platform::NamingHold nomeando;
  grupo.Commit();
  for (Saida& s : saidas)
    if (s.arquivo->lastError() == 0) saidas_.Anota(s.destino);
  for (Saida& s : saidas) {
    if (s.arquivo->lastError() != 0) {
      // One given up for the file it is tied to: that file's line tells it, once.
      if (s.arquivo->lastError() == ECANCELED) continue;
      const std::string texto = ComCausa(s.falha, s.arquivo->lastError()) + ".";
      if (linha.empty())
        linha = texto;
      else
        Envia(kLinha, texto);
      continue;
    }
    AdicionaArquivo(kGradeGerados, s.tipo, s.status, s.destino);
  }
  saidas.clear();
}

Assinador DecodeRun::Assinatura() {
  return [this](const std::string& arquivo) { return Assina(arquivo); };
}

bool DecodeRun::VerificaAborto() {
  if (!abortar_) return true;
  Envia(kErro, kAbortada);
  return false;
}

void DecodeRun::RecebeMensagemLeitura(int tipo, const char* texto) {
  std::string t = texto != nullptr ? texto : "";
  if (t.rfind("Apenas leitura da memória fiscal", 0) == 0) {
    painel_.MarcaEtapasNaoRealizadas();
    return;
  }
  if (t.rfind("Etapa", 0) == 0) t = RenomeiaEtapa(t);
  // Shown without waiting for the window: the reader's worker never blocks on it, so an
  // abort that waits for the worker cannot wait for ever.
  painel_.Mostra(tipo, t);
}

bool DecodeRun::PastaCapturasUsavel() {
  const auto recusa = PreparaPastaCapturas(true);
  if (recusa) Envia(kErro, ComCausa(recusa->texto, recusa->causa) + ".");
  return !recusa;
}

int DecodeRun::RecebeBitmapRZ(const unsigned char* quadros, int tamanho) {
  const ResultadoBitmap r = DesempacotaBitmapRZ(c_.driver, quadros, tamanho);
  if (r.codigo != 0) {
    Envia(kErro, r.mensagem);
    return r.codigo;
  }
  if (!PastaCapturasUsavel()) return 1;
  errno = 0;
  if (!CopiaArquivo(CaminhoTemp("rz.bin"), r.mensagem)) {
    Envia(kErro, ComCausa("Erro no Binário RZ [09]", errno));
    return 1;
  }
  std::string nome = NomeDe(r.mensagem);
  nome = nome.substr(0, nome.rfind('.'));
  nomePDF_ = nome;
  anfitriao_.MostraPDF(nome);
  flagScannerOk_ = true;
  return 0;
}

std::string DecodeRun::Cabecalho() const {
  const std::string tracos(36, '-');
  const FlagsRun& f = o_.tela.flags;
  std::string c = tracos + "\r\n" + ajustes_.versoes.programa + "\r\n\r\n" + ajustes_.versoes.kestroD + "\r\n" +
                  ajustes_.versoes.kestroDec + "\r\n" + ajustes_.versoes.tornel + "\r\n\r\n";
  c += "DECODIFICAÇÃO: ";
  if (!o_.porta.empty()) {
    c += "Impressora (" + o_.porta + ")\r\n         TIPO: " +
         (f.mfDownload && f.mfdDownload ? "TDM" : f.mfDownload ? "MF" : "MFD") + "\r\n";
    c += "    INTERVALO: " + TextoIntervalo(o_.intervalo) + "\r\n";
  } else {
    c += !o_.pdf.empty() ? std::string("Bitmap RZ\r\n         TIPO: RZ\r\n")
                         : "Arquivo (" + platform::Cp1252FromLocale(o_.arquivo) + ")\r\n         TIPO: " + o_.tipoArquivo + "\r\n";
    c += "    INTERVALO: do arquivo\r\n";
  }
  const ProgramaNF* programa = ProgramaDoIndice(o_.uf);
  c += "           NF: " +
       (f.nf && programa != nullptr ? std::string(programa->uf) + " - " + programa->nome : std::string("Não")) +
       "\r\n";
  c += std::string(" ASS. DIGITAL: ") + (f.assina ? "Sim" : "Não") + "\r\n";
  return c + tracos + "\r\n";
}

bool DecodeRun::Corre() {
  painel_.DefineResumo(std::nullopt);
  Envia(kLinha, "***** INÍCIO DA DECODIFICAÇÃO *****");
  Envia(kLinha, Cabecalho());
  // One run at a time in the installation: its work folder is this run's until it ends.
  struct Solta {
    platform::WorkFolderLock& trava;
    ~Solta() { trava.Unlock(); }
  } solta{trava_};
  // Private before anything is made or locked in it, where others could place links there.
  if (const auto recusa = PreparaPastaTrabalho(true)) {
    Envia(kErro, ComCausa(recusa->texto, recusa->causa) + ".");
    return false;
  }
  CriaPastasTrabalho();
  if (!trava_.TryLock(CaminhoTemp(""))) {
    Envia(kErro, trava_.lastError() == EWOULDBLOCK
                     ? std::string("Outra decodificação em andamento nesta instalação.")
                     : ComCausa("Erro ao abrir a pasta de trabalho", trava_.lastError()) + ".");
    return false;
  }
  // What killed runs left, now that none can be writing.
  VarreTemporarios();
  // The capture sets are stored and read in a folder no one else may fill.
  if (!PastaCapturasUsavel()) return false;
  if (!o_.porta.empty()) {
    if (!Captura()) return false;
  } else if (!o_.pdf.empty()) {
    if (!Escaneia()) return false;
  } else {
    Envia(kLinha, "Etapas I a VI já realizadas.");
    painel_.MarcaEtapasRealizadas();
    registro_.conjunto = o_.arquivo;
    registro_.tipoFonte = IndiceTipoBinario(o_.tipoArquivo);
  }
  if (!Prepara()) return false;
  if (!EtapaVII() || !VerificaAborto() || !EtapaVIII() || !VerificaAborto() || !EtapaIX() || !VerificaAborto() ||
      !EtapaX()) {
    // The files the run put in place stay: its log and its history record, marked as a
    // failed run's, say where they come from and let them be deleted with it.
    GravaRegistros(true);
    return false;
  }
  Fim();
  return true;
}

bool DecodeRun::Captura() {
  PedidoIntervalo pedido = o_.intervalo;
  pedido.mfDownload = o_.tela.flags.mfDownload;
  pedido.mfdDownload = o_.tela.flags.mfdDownload;
  pedido.opcaoLeitura = o_.opcaoLeitura;
  const Intervalo intervalo = MontaIntervalo(pedido);
  if (!intervalo.erro.empty()) {
    Envia(kErro, intervalo.erro);
    return false;
  }
  Envia(kLinha, "Etapa I - Comunicando com ECF...");
  c_.leitor.ConfigParameters(intervalo.opcoes);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capturando_ = true;
  }
  // A capture stopped before it began is not begun.
  const int resultado =
      abortar_ ? 50 : c_.leitor.ReadMFDBin(o_.porta.c_str(), intervalo.inicio.c_str(), intervalo.fim.c_str());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capturando_ = false;
  }
  cv_.notify_all();
  resultadoRun_ = resultado;
  if (resultado != 0 && resultado != 0x8200 && resultado < 0x8100) {
    Envia(kErro, "");  // the reader has told why
    return false;
  }
  char nome[260] = {};
  c_.leitor.GetMFDFileName(nome, sizeof nome);
  nome[sizeof nome - 1] = '\0';
  registro_.conjunto = nome;
  registro_.tipoFonte = TipoConjunto(".\\mfd\\", registro_.conjunto);
  return true;
}

bool DecodeRun::Escaneia() {
  flagScannerOk_ = false;
  anfitriao_.NaJanela([this] {
    try {
      resultadoRun_ = c_.scanner.ExecuteScan();
    } catch (...) {
      resultadoRun_ = 1;
    }
    if (!flagScannerOk_) resultadoRun_ = 1;
  });
  if (resultadoRun_ != 0) {
    Envia(kErro, "");
    return false;
  }
  registro_.conjunto = nomePDF_;
  registro_.tipoFonte = kTipoRZ;
  return true;
}

bool DecodeRun::Prepara() {
  // The name becomes folder and file names: nothing but an accepted model, "_" and a
  // serial of letters and digits.
  const auto partes = SeparaConjunto(registro_.conjunto);
  if (!partes) {
    Envia(kErro, "Nome de arquivo inválido (" + platform::Cp1252FromLocale(registro_.conjunto) + ").");
    return false;
  }
  if (o_.porta.empty() && o_.pdf.empty())
    painel_.DefineResumo(RelatorioConjunto(".\\mfd\\", registro_.conjunto, kTextosOrdalix));
  // A first stream without its second is a capture cut short, not a fiscal-memory set.
  if (platform::FileExists(Membro(".1")) && !platform::FileExists(Membro(".2"))) {
    Envia(kAviso, "ATENÇÃO: conjunto incompleto: " + registro_.conjunto + ".2 não encontrado; a MFD não será decodificada.");
    painel_.Sinaliza(9, Led::Aviso);
  }
  tipoModelo_ = TipoModelo(partes->modelo);
  LimpaTrabalho();
  CriaPastasTrabalho();
  errno = 0;
  if (!saida_.Cria(*partes, std::time(nullptr))) {
    Envia(kErro, !saida_.pastaAberta().empty()
                     ? PastaAbertaAOutros("A pasta de saída", saida_.pastaAberta(), true) + "."
                     : !saida_.pastaFalha().empty()
                     ? ComCausa("Erro ao criar a pasta de saída " + CaminhoAbsoluto(saida_.pastaFalha()), errno) + "."
                     : ComCausa("Erro ao criar arquivos", errno) + ".");
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> trava(registros_);
    registro_.pasta = saida_.pasta();
    registro_.base = saida_.base();
    pastaPronta_ = true;
  }
  if (o_.tela.tipoSaida.rfind("BINÁRIO", 0) == 0) {
    if (o_.tela.flags.mfdDownload) {
      AdicionaArquivo(kGradeGerados, "BINÁRIO MFD", kNaoAplicavel, Membro(".1"));
      AdicionaArquivo(kGradeGerados, "BINÁRIO MFD", kNaoAplicavel, Membro(".2"));
    }
    if (o_.tela.flags.mfDownload) AdicionaArquivo(kGradeGerados, "BINÁRIO MF", kNaoAplicavel, Membro(".4"));
  }
  return true;
}

void DecodeRun::AdicionaArquivo(int grade, const std::string& tipo, const std::string& status,
                                const std::string& caminho) {
  const LinhaGrade linha{tipo, NomeDe(caminho), status};
  std::lock_guard<std::recursive_mutex> trava(registros_);
  (grade == kGradeNF ? notas_ : gerados_).push_back(linha);
  anfitriao_.AdicionaArquivo(grade, linha);
}

std::optional<std::string> DecodeRun::Assina(const std::string& arquivo) {
  auto status = StatusAssinatura(c_.driver, o_.tela.flags.assina, arquivo);
  // A key that signs nothing fails each signed output; why is said once, before them.
  if (!status && errno == kAssinaturaRecusada && !recusaDita_.exchange(true)) {
    Envia(kErro, RecusaDaChave(kArquivoChave, true) + ".");
    errno = kAssinaturaRecusada;
  }
  return status;
}

void DecodeRun::ExecutaMotor(std::chrono::milliseconds intervalo, const std::function<void()>& chamada) {
  mostrou100_ = false;
  statusPendente_ = false;
  timerAtivo_ = !abortar_;
  c_.thread.Executa(
      [&] {
        chamada();
        timerAtivo_ = false;
      },
      intervalo, [this] { PulsoStatus(); });
  timerAtivo_ = false;
}

// The progress timer: one DecStatus at a time, run by the engine between two items.
void DecodeRun::PulsoStatus() {
  if (!timerAtivo_ || statusPendente_.exchange(true)) return;
  c_.thread.Posta([this] {
    statusPendente_ = false;
    if (!timerAtivo_) return;
    int16_t tipo = 1;
    const int32_t percentual = c_.motor.DecStatus(&tipo);
    if (percentual == -1) return;
    if (percentual > 99)
      MostraCem();
    else
      Envia(kProgresso, "Decodificando...   [ " + Numero(percentual) + "% ]");
  });
}

void DecodeRun::MostraCem() {
  if (mostrou100_.exchange(true)) return;
  Envia(kProgresso, "Decodificando...   [ 100% ]");
  Envia(kLinha, "Gerando Arquivos...");
}

void DecodeRun::AvisaDanos(int etapa, const std::string& membro1, const std::string& membro2) {
  const auto danos = [this](int32_t* fluxo, int64_t* corte, int64_t* ignorados, int64_t* primeiro, char* avisos,
                            int32_t tamanho) {
    return c_.driver.DanosDecodificacao(fluxo, corte, ignorados, primeiro, avisos, tamanho);
  };
  for (const std::string& linha : AvisosDanosCaptura(danos, membro1, membro2)) Envia(kAviso, linha);
  painel_.Sinaliza(etapa, Led::Aviso);
}

bool DecodeRun::EtapaVII() {
  Envia(kLinha, "Etapa VII - Decodificação RZ...");
  if (registro_.tipoFonte != kTipoRZ) {
    Envia(kLinha, "Decodificação RZ não disponível.");
    return true;
  }
  const std::string pasta = CaminhoTemp("qm510\\ReducaoZ\\");
  errno = 0;
  if (!CopiaTrabalho("Template_Z.mdb", pasta + "Z.mdb")) {
    Envia(kErro, ComCausa("Erro ao copiar MFD Z!", errno) + ".");
    return false;
  }
  if (!CopiaTrabalho("Template_Ato_COTEPE_17.mdb", pasta + "AtoCotep\\AtoCotep_MFD.mdb")) {
    Envia(kErro, ComCausa("Erro ao copiar Cotepe BD!", errno) + ".");
    return false;
  }
  std::string falha;
  int16_t resultado = 0;
  ExecutaMotor(ajustes_.pulsoRZ, [&] {
    try {
      // 0: no stream could be decoded (a file error, or damage in its first block).
      if (c_.driver.DescompactarPFD(Membro(".5").c_str(), pasta.c_str()) != 1) {
        const std::string causa = c_.driver.ErroDescompactarPFD();
        falha = "Descompactação RZ" + (causa.empty() ? std::string() : ": " + causa);
        return;
      }
    } catch (...) {
      falha = "Descompactação RZ";
      return;
    }
    // Both streams come from the frames member: the warnings name its bytes.
    c_.driver.NomeiaMembros((registro_.conjunto + ".5").c_str(), (registro_.conjunto + ".5").c_str());
    const unsigned long caixas = platform::MessageBoxCount();
    resultado = c_.motor.DecodificaRZ();
    if (resultado == 0) {
      // The engine tells its failure in a box: the run's log keeps what it said.
      const std::string causa = CaixaDesde(caixas);
      falha = "Decodficação" + (causa.empty() ? std::string() : "\r\n" + causa);
      return;
    }
    timerAtivo_ = false;
    MostraCem();
  });
  std::string linha;
  if (!falha.empty()) linha = "Erro na Decodificacao:\r\n" + falha;
  // 1: the report as far as its capture was whole; both streams come from the frames member.
  if (linha.empty() && resultado == 1) AvisaDanos(7, registro_.conjunto + ".5", registro_.conjunto + ".5");
  std::vector<Saida> saidas;
  if (linha.empty()) Prepara(saidas, pasta + "z.mdb", saida_.Nome("BDZ_", "mdb"), "Banco RZ", false, "Z.mdb", linha);
  if (linha.empty())
    Prepara(saidas, pasta + "AtoCotep\\AtoCotep_Z.txt", saida_.Nome("CTZ_", "txt"), "Ato Cotepe", true, "Ato.txt",
            linha);
  PoeNoLugar(saidas, linha);
  RecolheArquivosE(pasta + "AtoCotep\\");
  return Falha(linha);
}

bool DecodeRun::EtapaVIII() {
  // The listing and the joined file take their names together, whatever ended the step.
  std::vector<Saida> saidas;
  const bool ok = DecodificaMF(saidas);
  std::string linha;
  PoeNoLugar(saidas, linha);
  if (ok) return Falha(linha);
  if (!linha.empty()) Envia(kLinha, linha);
  return false;
}

bool DecodeRun::DecodificaMF(std::vector<Saida>& saidas) {
  Envia(kLinha, "Etapa VIII - Decodificação MF...");
  const FlagsRun& f = o_.tela.flags;
  std::string linha;
  if (!f.mfTexto) {
    Envia(kLinha, registro_.tipoFonte == kTipoMF || registro_.tipoFonte == kTipoTDM
                      ? "Decodificação MF não solicitada."
                      : "Decodificação MF não disponível.");
  } else {
    std::array<char, 20> campo{}, segundo{};
    if (registro_.tipoFonte == kTipoMF) {
      campo[0] = '3';
    } else {
      campo[0] = '2';
      errno = 0;
      if (!LeDatasMFD(campo, Membro(".1"))) {
        Envia(kErro, ComCausa("Erro de Limite", errno) + ".");
        return false;
      }
    }
    const std::string imagem = platform::FileExists(Membro(".4")) ? Membro(".4") : Membro(".MF");
    if (!platform::FileExists(imagem)) {
      Envia(kErro, "Erro ao copiar Binario MF.");
      return false;
    }
    // An image the readers cannot take: every file made from it would be wrong. Beside a
    // detail tape it costs only what is made from it: the tape is decoded as without one.
    const ImagemMF verificada = VerificaImagemMF(imagem);
    if (verificada.defeito != ImagemMF::kNenhum) {
      const std::string defeito =
          ComCausa(DefeitoImagemMF(verificada, registro_.conjunto + imagem.substr(imagem.rfind('.'))), verificada.erro);
      if (registro_.tipoFonte != kTipoTDM || !f.mfdTexto) {
        Envia(kErro, defeito + ".");
        return false;
      }
      imagemSemUso_ = true;
      Envia(kAviso, AvisoImagemSemUso(defeito));
      painel_.Sinaliza(8, Led::Aviso);
      return true;
    }
    // One serial for the run: an image whose fabrication number nothing confirms is not used.
    if (registro_.tipoFonte == kTipoTDM &&
        PesaSerie(imagem, verificada.fabricacao, 8) == SerieDaCaptura::kNenhuma) {
      if (!f.mfdTexto) {
        Envia(kErro, serieEmDuvida_ + ".");
        return false;
      }
      imagemSemUso_ = true;
      Envia(kAviso, AvisoImagemSemUso(serieEmDuvida_));
      painel_.Sinaliza(8, Led::Aviso);
      return true;
    }
    const std::string mfBin = CaminhoTemp("MF.bin");
    if (!CopiaTrabalho(imagem, mfBin)) {
      Envia(kErro, ComCausa("Erro ao copiar Binario MF", errno) + ".");
      return false;
    }
    // Its fabrication number outvoted by the tape's serial: its records carry the tape's.
    if (int erro = 0; decisaoSerie_ == SerieDaCaptura::kFita && !PoeSerieNaImagem(mfBin, serieDaCaptura_, &erro)) {
      Envia(kErro, ComCausa("Erro ao gravar " + mfBin, erro) + ".");
      return false;
    }
    // A reading's start the image's reductions prove damaged: the reading from the tape's first COO.
    if (registro_.tipoFonte == kTipoTDM && !LeDatasMFD(campo, Membro(".1"), ReducoesDaImagemMF(imagem, tipoModelo_))) {
      Envia(kErro, ComCausa("Erro de Limite", errno) + ".");
      return false;
    }
    // Its own fields against what the tape states: put right in the copy, or their lines withdrawn.
    std::vector<DanoDaImagem> danosImagem;
    if (registro_.tipoFonte == kTipoTDM && platform::FileExists(Membro(".2"))) {
      int erro = 0;
      danosImagem = ConfereImagemComFita(mfBin, Membro(".1"), Membro(".2"), registro_.conjunto,
                                         registro_.conjunto + ".1", registro_.conjunto + ".2", &erro, tipoModelo_);
      if (erro != 0) {
        Envia(kErro, ComCausa("Erro ao gravar " + mfBin, erro) + ".");
        return false;
      }
      const std::string membro = registro_.conjunto + imagem.substr(imagem.rfind('.'));
      for (const DanoDaImagem& d : danosImagem) Envia(kAviso, AvisoDanoDaImagem(d, membro));
      if (!danosImagem.empty()) painel_.Sinaliza(8, Led::Aviso);
    }
    // Each driver call: zero or less fails; an exception is shown in a box, and in the log,
    // and fails too.
    const auto chama = [this](const char* rotulo, const std::function<int()>& chamada) {
      try {
        return chamada();
      } catch (...) {
        const std::string texto = rotulo + Mensagem(std::current_exception());
        Envia(kErro, texto);
        anfitriao_.Caixa(texto, platform::kMbOk | platform::kMbIconError);
        return 0;
      }
    };
    int falha = 0, causa = 0;
    const std::string listagem = saida_.Nome("EMF_", "txt");
    {
      // Written and signed under its temporary name, put in place with the step's others; the
      // listing's writer makes the file at its path itself: a named one.
      Saida emf{std::make_unique<platform::WholeFile>(), listagem, "Espelho MF", {}, "Erro ao gravar " + NomeDe(listagem)};
      platform::WholeFile& arquivo = *emf.arquivo;
      if (!arquivo.OpenNamed(listagem)) {
        falha = 1;
        causa = arquivo.lastError() != 0 ? arquivo.lastError() : EIO;
      } else if (errno = 0; chama("Erro TxtMF: ", [&] {
                   return c_.driver.LeituraConversaoMF(arquivo.tempPath().c_str(), mfBin.c_str(), tipoModelo_);
                 }) <= 0) {
        falha = 1;
        causa = errno;
      } else if (errno = 0; const auto status = Assina(arquivo.tempPath())) {
        emf.status = *status;
        saidas.push_back(std::move(emf));
      } else {
        return Falha(ComCausa(emf.falha, errno != 0 ? errno : EIO) + ".");
      }
    }
    errno = 0;
    if (falha == 0 && chama("Erro DecMF: ", [&] {
          return c_.driver.MontaAtoCotep(mfBin.c_str(), CaminhoTemp("").c_str(), "MF", 0, campo.data(),
                                         segundo.data(), tipoModelo_);
        }) <= 0) {
      falha = 2;
      causa = errno;
    }
    if (!VerificaAborto()) return false;
    if (errno = 0; falha == 0 && !RetiraLinhasDaImagem(CaminhoTemp(""), danosImagem)) {
      falha = 2;
      causa = errno;
    }
    // The join answers -52 when its target cannot be opened: that is no success either.
    errno = 0;
    if (falha == 0 && chama("Erro MontaArquivo: ", [&] {
          return c_.driver.MontaArquivoGeral(CaminhoTemp("").c_str(), "MF.txt");
        }) <= 0) {
      falha = 3;
      causa = errno;
    }
    if (falha != 0) {
      // The file the failure met: the listing, the records' folder or their join.
      const std::string arquivo = falha == 1 ? NomeDe(listagem) : falha == 2 ? CaminhoTemp("") : CaminhoTemp("MF.txt");
      // A disk that would not take the files is said so, not taken for a bad image.
      if (ErroDeGravacao(causa))
        return Falha(ComCausa(falha == 2 ? "Erro ao gravar os registros da MF em " + arquivo : "Erro ao gravar " + arquivo,
                              causa) +
                     ".");
      const std::string linha = "Erro ao decodificar MF (" + Numero(falha) + ")";
      return Falha((causa == 0 ? linha : ComCausa(linha + ": " + arquivo, causa)) + ".");
    }
    if (!VerificaAborto()) return false;
    if (!f.mfdTexto) {
      if (!CopiaTrabalho(CaminhoTemp("MF.txt"), CaminhoTemp("Ato.txt")))
        linha = ComCausa("Erro ao copiar MF.txt", errno) + ".";
      else
        Prepara(saidas, CaminhoTemp("Ato.txt"), saida_.Nome("CTP_", "txt"), "Ato Cotepe", true, "Ato.txt", linha);
    }
  }
  RecolheArquivosE(CaminhoTemp(""));
  return Falha(linha);
}

int DecodeRun::PesaSerie(const std::string& imagem, const std::string& fabricacao, int etapa) {
  if (decisaoSerie_ >= 0) return decisaoSerie_;
  const std::string membro = registro_.conjunto + imagem.substr(imagem.rfind('.'));
  const SerieDaCaptura s = DecideSerie(fabricacao, Membro(".1"), Membro(".2"), registro_.conjunto);
  decisaoSerie_ = s.decisao;
  serieDaCaptura_ = s.serie;
  if (s.decisao == SerieDaCaptura::kNenhuma) serieEmDuvida_ = DefeitoSerieDaImagem(s, membro, registro_.conjunto + ".2");
  if (s.decisao == SerieDaCaptura::kFita) {
    Envia(kAviso, AvisoSerieDaImagem(s, membro, registro_.conjunto + ".2"));
    painel_.Sinaliza(etapa, Led::Aviso);
  }
  return decisaoSerie_;
}

bool DecodeRun::EtapaIX() {
  Envia(kLinha, "Etapa IX - Decodificação MFD...");
  const FlagsRun& f = o_.tela.flags;
  if (!f.mfdTexto) {
    Envia(kLinha, registro_.tipoFonte == kTipoMFD || registro_.tipoFonte == kTipoTDM
                      ? "Decodificação MFD não solicitada."
                      : "Decodificação MFD não disponível.");
    return true;
  }
  struct Copia {
    std::string de, para;
    const char* erro;
  };
  const Copia copias[] = {
      {Membro(".1"), CaminhoTemp("mfd1.bin"), "Erro ao copiar Binario 1"},
      {Membro(".1"), CaminhoTemp("qm510\\mfd\\mfd1.bin"), "Erro ao copiar Binario 1"},
      {Membro(".2"), CaminhoTemp("mfd2.bin"), "Erro ao copiar Binario 2"},
      {Membro(".2"), CaminhoTemp("qm510\\mfd\\mfd2.bin"), "Erro ao copiar Binario 2"},
      {"Template_MFD.mdb", CaminhoTemp("qm510\\mfd\\MFD.mdb"), "Erro ao copiar MFD BD!"},
      {"Template_Ato_COTEPE_17.mdb", CaminhoTemp("qm510\\mfd\\atocotep\\AtoCotep_MFD.mdb"),
       "Erro ao copiar Cotepe BD"},
  };
  for (size_t i = 0; i < std::size(copias); ++i) {
    const Copia& c = copias[i];
    errno = 0;
    // A member's other work copy is only read: the same bytes under a second name.
    const bool segunda = i > 0 && copias[i - 1].de == c.de;
    if (!(segunda ? LigaTrabalho(copias[i - 1].para, c.para) : CopiaTrabalho(c.de, c.para))) {
      Envia(kErro, ComCausa(c.erro, errno) + ".");
      return false;
    }
  }
  // A header rate the image beside the tape contradicts, or a printer-data record's rate the
  // image or the other statements of the table contradict, is put right before any document
  // takes it. So is the header's serial, to the printer's as the run weighed it.
  const std::string imagem = platform::FileExists(Membro(".4")) ? Membro(".4") : Membro(".MF");
  std::string serieDaImagem;
  std::string tabelaImagem;  // for the decoder, which puts right the layout without marks
  std::set<std::string> aliquotasDaFita;  // positions whose tape rate was kept against the image's
  ReducaoDaImagem contagemImagem;          // its last reduction, where the COO never wrapped
  std::vector<ReducaoDaImagem> naoFiscaisImagem;  // and every one, for their non-fiscal totals
  std::string usuariosImagem;              // its users' registration moments
  std::string casasImagem;                 // and the decimals its events state
  std::vector<ReducaoCorrigida> datas;     // the reductions' dates it contradicts
  if (registro_.tipoFonte == kTipoTDM || registro_.tipoFonte == kTipoMFD) {
    bool comImagem = registro_.tipoFonte == kTipoTDM && !imagemSemUso_ && platform::FileExists(imagem) &&
                     VerificaImagemMF(imagem).defeito == ImagemMF::kNenhum;
    if (comImagem && PesaSerie(imagem, VerificaImagemMF(imagem).fabricacao, 9) == SerieDaCaptura::kNenhuma) {
      imagemSemUso_ = true;
      comImagem = false;
      Envia(kAviso, AvisoImagemSemUso(serieEmDuvida_));
      painel_.Sinaliza(9, Led::Aviso);
    }
    if (comImagem) serieDaImagem = serieDaCaptura_;
    std::array<int, 16> reducoesImagem{};
    const auto tabela = comImagem ? AliquotasDaImagemMF(imagem, tipoModelo_, &reducoesImagem) : std::array<std::string, 16>{};
    for (const std::string& entrada : tabela) tabelaImagem += entrada.size() == 5 ? entrada : std::string(5, ' ');
    // Each work name put right alike (the second is the same file where there are hard links):
    // the first one's findings are told, and a write that fails ends the step.
    const auto emCadaCopia = [&](auto& achado, const auto& corrige) {
      for (const char* copia : {"mfd1.bin", "qm510\\mfd\\mfd1.bin"}) {
        int erro = 0;
        auto feito = corrige(CaminhoTemp(copia), &erro);
        if (erro != 0) {
          Envia(kErro, ComCausa("Erro ao gravar " + CaminhoTemp(copia), erro) + ".");
          return false;
        }
        GuardaOPrimeiro(achado, std::move(feito));
      }
      return true;
    };
    std::vector<AliquotaCorrigida> corrigidas;
    if (!emCadaCopia(corrigidas, [&](const std::string& copia, int* erro) {
          return CorrigeAliquotasCabecalho(copia, tabela, erro, &reducoesImagem);
        }))
      return false;
    const std::string nomeImagem = imagem.substr(imagem.find_last_of("/\\") + 1);
    for (const AliquotaCorrigida& a : corrigidas) {
      Envia(kAviso, AvisoAliquotaCorrigida(a, registro_.conjunto + ".1", nomeImagem));
      if (a.fonte == 3) aliquotasDaFita.insert((a.posicao < 10 ? "0" : "") + std::to_string(a.posicao));
    }
    if (!corrigidas.empty()) painel_.Sinaliza(9, Led::Aviso);
    // The header's user number the image's users contradict, the same way.
    std::optional<UsuarioCorrigido> usuario;
    if (comImagem && !emCadaCopia(usuario, [&](const std::string& copia, int* erro) {
          return CorrigeUsuarioCabecalho(copia, imagem, erro);
        }))
      return false;
    if (usuario) {
      Envia(kAviso, AvisoUsuarioCorrigido(*usuario, registro_.conjunto + ".1"));
      painel_.Sinaliza(9, Led::Aviso);
    }
    // A reduction's type, counters or dates the image contradicts, the same way: the day it
    // closes names its day file.
    const auto reducoes = comImagem ? ReducoesDaImagemMF(imagem, tipoModelo_) : std::vector<ReducaoDaImagem>{};
    contagemImagem = UltimaReducaoSemVolta(reducoes);
    naoFiscaisImagem = reducoes;
    if (comImagem) usuariosImagem = MomentosDosUsuarios(imagem);
    if (comImagem) casasImagem = CasasDecimaisDaImagem(imagem);
    if (!emCadaCopia(datas, [&](const std::string& copia, int* erro) {
          return CorrigeReducoes(copia, reducoes, erro);
        }))
      return false;
    for (const ReducaoCorrigida& r : datas) Envia(kAviso, AvisoReducaoCorrigida(r, registro_.conjunto + ".1", nomeImagem));
    if (!datas.empty()) painel_.Sinaliza(9, Led::Aviso);
    // A reading's start the image's reductions prove damaged, as the image step took it.
    std::optional<InicioLeituraDanificado> inicio;
    if (!emCadaCopia(inicio, [&](const std::string& copia, int* erro) {
          return CorrigeInicioLeitura(copia, reducoes, erro);
        }))
      return false;
    if (inicio) {
      Envia(kAviso, AvisoInicioLeitura(*inicio, registro_.conjunto + ".1", nomeImagem));
      painel_.Sinaliza(9, Led::Aviso);
    }
  }
  int32_t resultado = 2;
  // The engine's warning names the members as AvisaDanos does.
  c_.driver.NomeiaMembros((registro_.conjunto + ".1").c_str(), (registro_.conjunto + ".2").c_str());
  c_.driver.DeclaraSerie(serieDaImagem.c_str());
  c_.driver.AliquotasDaImagem(tabelaImagem.empty() ? nullptr : tabelaImagem.c_str());
  c_.driver.ContagemDaImagem(contagemImagem.crz, contagemImagem.coo);
  const NaoFiscaisEmColunas naoFiscais = EmColunas(naoFiscaisImagem);
  c_.driver.NaoFiscaisDaImagem(naoFiscais.crz.data(), naoFiscais.coo.data(), naoFiscais.total.data(),
                               naoFiscais.Quantas());
  c_.driver.ParciaisDaImagem(naoFiscais.parciais.data(), naoFiscais.Quantas());
  c_.driver.NomeiaImagem(naoFiscaisImagem.empty() ? "" : imagem.substr(imagem.find_last_of("/\\") + 1).c_str());
  c_.driver.UsuariosDaImagem(usuariosImagem.c_str());
  c_.driver.CasasDaImagem(casasImagem.c_str());
  const unsigned long caixas = platform::MessageBoxCount();
  ExecutaMotor(ajustes_.pulsoMFD, [&] {
    SysString pasta = SysAllocString(CaminhoTemp("").c_str());
    SysString banco = SysAllocString("file.mdb");
    resultado = c_.motor.DecodificaMFD(&pasta, &banco);
    SysFreeString(pasta);
    SysFreeString(banco);
    timerAtivo_ = false;
    if (resultado != 2) MostraCem();  // 1, finished after a warning, is a success too
  });
  // The decode's copies of the capture are read by nothing after it: gone before the step's
  // sync pass, their bytes never reach the disk.
  for (size_t i = 0; i < 4; ++i) platform::RemoveFile(copias[i].para);
  // An engine failure has no line of its own. A decode that failed or was stopped left its
  // listing cut wherever it was: nothing of it is delivered.
  const bool falhou = resultado == 2;
  const bool entrega = !falhou && !abortar_;
  // Where the decode's count ended, before another call of the driver: the tape's last document.
  const int64_t ultimoCoo = falhou ? -1 : c_.driver.UltimoCooDecodificado();
  danoNaFita_ = resultado == 1;
  if (resultado == 1) AvisaDanos(9, registro_.conjunto + ".1", registro_.conjunto + ".2");
  std::string linha;
  // The engine tells its failure in a box: the run's log keeps what it said.
  if (falhou) linha = CaixaDesde(caixas);
  const bool tdm = f.mfTexto && f.mfdTexto && !imagemSemUso_;
  if (!falhou && tdm) {
    // A tape cut between two records, after its last texts, shows only beside the image: its
    // reductions, all of them, listed by a record run of their own.
    std::array<char, 20> intervalo{};
    const std::string pastaImagem = CaminhoTemp("imagem\\");
    const std::array<char, 20> todas = CampoTodasReducoes();
    if (LeDatasMFD(intervalo, Membro(".1"), ReducoesDaImagemMF(imagem, tipoModelo_)) &&
        platform::CreateFolders(pastaImagem) &&
        c_.driver.MontaAtoCotep(CaminhoTemp("MF.bin").c_str(), pastaImagem.c_str(), "MF", 0, todas.data(), nullptr,
                                tipoModelo_) > 0) {
      const std::string aviso =
          AvisoFaltasDaFita(FaltasDaFitaNaPasta(CaminhoTemp(""), pastaImagem, intervalo, ultimoCoo),
                            registro_.conjunto + ".1", Membro(".1"), resultado == 1);
      std::vector<std::string> avisos =
          AvisosAliquotasNaPasta(CaminhoTemp(""), pastaImagem, registro_.conjunto + ".1", Membro(".1"), aliquotasDaFita);
      if (!aviso.empty()) avisos.insert(avisos.begin(), aviso);
      for (const std::string& a : avisos) Envia(kAviso, a);
      if (!avisos.empty()) painel_.Sinaliza(9, Led::Aviso);
    }
    int causa = 0;
    linha = MesclaTDM(CaminhoTemp(""), &causa);
    if (!linha.empty() && causa != 0) linha = linha.substr(0, linha.size() - 1) + ": " + TextoErro(causa) + ".";
    if (linha.empty() && !LigaTrabalho(CaminhoTemp("TDM.txt"), CaminhoTemp("Ato.txt")))
      linha = ComCausa("Erro ao gerar Ato.txt", errno) + ".";
  }
  const std::string ato = CaminhoTemp("Ato.txt");
  // A reduction's moment in a tie between the tape and the image: neither is written.
  if (linha.empty() && !DeixaEmBrancoReducoes(CaminhoTemp(""), datas))
    linha = ComCausa("Erro ao gerar Ato.txt", errno) + ".";
  // The work files the run keeps (the database the next step reads, the record files, the
  // joined file) are complete: on their way to the disk while the outputs are made, as the
  // step's sync pass writes them anyway.
  if (entrega) {
    platform::StartWritebackOfKept(CaminhoTemp("qm510\\mfd\\MFD.mdb"));
    for (int n = 25; n >= 1; --n) platform::StartWritebackOfKept(CaminhoTemp("E" + std::to_string(n) + ".txt"));
    if (linha.empty()) platform::StartWritebackOfKept(ato);
  }
  // Copied and signed one by one, in the order of the steps (which stop at the first that
  // failed), then put in place together.
  std::vector<Saida> saidas;
  if (entrega && linha.empty())
    Prepara(saidas, CaminhoTemp("qm510\\mfd\\MFD.mdb"), saida_.Nome("MFD_", "mdb"), "Banco MFD", false, "MFD.mdb",
            linha);
  if (entrega && linha.empty())
    Prepara(saidas, ato, saida_.Nome("CTP_", "txt"), "Ato Cotepe", true, "Ato.txt", linha);
  if (entrega && linha.empty() && tdm)
    PreparaSegundoNome(saidas, saida_.NomeComCauda("TDM"), "TDM Fisco", "Ato.txt", linha);
  // Each part is the listing the operator asked for: one that cannot be copied fails the step,
  // and the listing is one output, its index naming every part: none of it takes its name.
  const size_t antesDasPartes = saidas.size();
  for (const std::string& parte : entrega ? PartesMFD() : std::vector<std::string>{}) {
    std::string erro;
    Prepara(saidas, CaminhoTemp("MFDsplit\\" + parte), saida_.Nome(parte.substr(0, parte.size() - 4) + "_", "txt"),
            TipoParteMFD(parte).value_or(parte), false, parte, erro);
    if (erro.empty()) {
      saidas.back().parteDaListagem = true;
      continue;
    }
    saidas.erase(saidas.begin() + static_cast<std::ptrdiff_t>(antesDasPartes), saidas.end());
    if (linha.empty() && !falhou)
      linha = erro;
    else
      Envia(kLinha, erro);
    break;
  }
  PoeNoLugar(saidas, linha);
  RecolheArquivosE(CaminhoTemp(""));
  if (!VerificaAborto()) return false;
  if (falhou || !linha.empty()) {
    erroRun_ = 1;
    Envia(kErro, linha);
    Envia(kLinha, "Erro na Decodificação!");
    return false;
  }
  return true;
}

bool DecodeRun::EtapaX() {
  const ProgramaNF* programa = ProgramaDoIndice(o_.uf);
  Envia(kLinha, std::string("Etapa X - Arquivos ") + (programa != nullptr ? programa->nome : "") + "...");
  if (!o_.tela.flags.nf) {
    Envia(kLinha, o_.tela.ckNFP ? "Geração de Arquivos NF não solicitada." : "Geração de Arquivos NF não disponível.");
    return true;
  }
  if (programa == nullptr || programa->tipo == kNFNenhum) {
    Envia(kLinha, std::string("Geração de Arquivos para ") + (programa != nullptr ? programa->uf : "") +
                      " não disponível.");
    return true;
  }
  std::string caixa;
  bool erro = false;
  // The engine's list of reductions and the split belong to the engine's thread.
  c_.thread.Executa([&] { GeraArquivosNF(programa->tipo, caixa, erro); });
  // Stopped: the run ends as a stopped one, whatever of the step was done is whole.
  if (!VerificaAborto()) return false;
  // The cause goes to the log and the record as well as to the box.
  if (!caixa.empty()) {
    Envia(kErro, caixa);
    anfitriao_.Caixa(caixa, platform::kMbOk | platform::kMbIconError);
  }
  return Falha(erro ? "Erro ao gerar Arquivos NF!" : "");
}

void DecodeRun::GeraArquivosNF(int tipo, std::string& caixa, bool& erro) {
  int32_t abre = 1;
  if (c_.motor.SetupNFP(&abre) == 0) {
    erro = true;
    caixa = "Erro no Setup";
    return;
  }
  int32_t indice = 0;
  SysString item = nullptr;
  const int32_t n = c_.motor.GetRZ(&indice, &item);
  std::vector<EntradaRZ> lista;
  if (n < 0) {
    erro = true;
    caixa = "Erro ao ler RZs";
  }
  for (int32_t i = 1; i <= n; ++i) {
    indice = i;
    const int32_t r = c_.motor.GetRZ(&indice, &item);
    if (r == 0) break;
    // An error in the middle of the list is no entry: the list is incomplete.
    if (r < 0 || item == nullptr) {
      erro = true;
      caixa = "Erro ao ler RZs";
      break;
    }
    lista.push_back(EntradaDeGetRZ(std::string(item, SysStringByteLen(item))));
  }
  SysFreeString(item);
  int32_t fecha = 0;
  c_.motor.SetupNFP(&fecha);
  if (erro || lista.empty()) return;

  // The files and their rows go together: an interruption's record lists what is in place.
  // The split, waited for meanwhile, ends between two lines once the interruption began.
  const platform::NamingHold nomeando;
  if (tipo == kNFUnico) {
    const std::string arquivo = saida_.NomeComCauda("MFD");
    std::string mensagem, status;
    int causa = 0;
    if (!GeraArquivoNFUnico(arquivo, lista, mensagem, Assinatura(), status, causa)) {
      erro = true;
      caixa = ComCausa(mensagem, causa) + ".";
      return;
    }
    saidas_.Anota(arquivo);
    AdicionaArquivo(kGradeNF, TextoPeriodo(lista.front().dataMovimento, lista.back().dataMovimento, 4, "Inválida"),
                    status, arquivo);
    return;
  }
  std::string mensagem;
  // "Parar" ends the split between two lines: none of its day files is put in place.
  std::vector<DiaSemArquivo> semArquivo;
  if (!DivideAtoPorRZ(CaminhoTemp("Ato.txt"), saida_.pasta(), mensagem, lista, tipo, Assinatura(),
                      [this] { return abortar_.load() || platform::Interrupted(); }, &saidas_, &semArquivo)) {
    erro = true;
    if (mensagem != kTextoDivisaoParada) caixa = mensagem;
    return;
  }
  for (const auto& e : lista) {
    if (!e.dono) continue;
    if (e.semNome) {
      AdicionaArquivo(kGradeNF, DataDia(e.dataMovimento), "", e.textoErro);
      Envia(kAviso, "ATENÇÃO: " + AvisoDiaSemNome(e) + ".");
      painel_.Sinaliza(10, Led::Aviso);
    } else if (e.erro) {
      // The day's file is not there: its name and its cause, in the row and in the log.
      const std::string texto =
          ComCausa(e.textoErro + (e.nomeArquivo.empty() ? "" : " " + e.nomeArquivo), e.causa);
      AdicionaArquivo(kGradeNF, DataDia(e.dataMovimento), "", texto);
      Envia(kErro, texto + ".");
      // A day file that could not be written is a failed step, as in the console program.
      erro = true;
    } else {
      AdicionaArquivo(kGradeNF, DataDia(e.dataMovimento), e.status, saida_.pasta() + e.nomeArquivo);
    }
  }
  // A day the damage left without its reduction has no day file: said, with its documents.
  // A day still open at the end of a sound tape has none either, as it should.
  for (const DiaSemArquivo& d : semArquivo) {
    if (!d.antesDeReducao && !danoNaFita_) continue;
    AdicionaArquivo(kGradeNF, DataDia(d.data), "", "Sem reducao Z");
    Envia(kAviso, "ATENÇÃO: " + AvisoDiaSemArquivo(d) + ".");
    painel_.Sinaliza(10, Led::Aviso);
  }
}

void DecodeRun::Fim() {
  if (const auto resumo = painel_.resumo()) {
    Envia(kAviso, *resumo);
    // Damage the capture itself reports cost data of the detail tape.
    if (!resumo->empty()) painel_.Sinaliza(9, Led::Aviso);
  }
  Envia(kLinha, "***** FIM DA DECODIFICAÇÃO *****");
  bool gravou = true;
  ResultadoRun r = GravaRegistros(false, &gravou);
  // The result window waits for the operator: the installation is free for other runs.
  trava_.Unlock();
  // A run whose log or record is missing did not end well: no result window says it did;
  // nor for a run an interruption ends, whose log and record are the interruption's.
  if (gravou && !platform::Interrupted()) anfitriao_.MostraResultado(r);
}

int DecodeRun::Interrompido(const std::string& linha) {
  std::lock_guard<std::recursive_mutex> trava(registros_);
  if (registrosGravados_) return codigoRun_;
  if (!emCurso_ || !pastaPronta_) return -1;
  erroRun_ = 1;
  Envia(kErro, linha);
  GravaRegistros(true);
  return -1;
}

ResultadoRun DecodeRun::GravaRegistros(bool falhou, bool* gravou) {
  // Before the records' lock, as an interruption's last words take them.
  const platform::NamingHold nomeando;
  std::lock_guard<std::recursive_mutex> trava(registros_);
  if (gravou != nullptr) *gravou = true;
  // Once: by the run's end or by an interruption, whichever comes first.
  if (registrosGravados_) return {};
  registrosGravados_ = true;
  // A file that cannot be written whole is not left half-written, and the run says so: it
  // failed. A run that had not failed yet has its last step marked (a failed run's step is
  // already).
  bool naoGravouAlgum = false;
  const auto naoGravou = [&](const std::string& arquivo, int erro) {
    if (!falhou && !naoGravouAlgum) painel_.Sinaliza(10, Led::Erro);
    naoGravouAlgum = true;
    erroRun_ = 1;
    if (gravou != nullptr) *gravou = false;
    Envia(kErro, ComCausa("Erro ao gravar " + NomeDe(arquivo), erro) + ".");
  };
  const std::string arquivoLog = saida_.Nome("LOG_", "txt");
  const std::string registro = saida_.Nome("Dec_", "bin");
  const LinhaGrade linhaLog{"Arquivo de Log", NomeDe(arquivoLog), kNaoAplicavel};
  ResultadoRun r;
  r.entrada = o_.tela.entrada;
  r.serie = SerieResultado(saida_.serie());
  r.tipoEntrada = o_.tela.tipoEntrada;
  r.data = saida_.DataRun();
  r.tipoSaida = o_.tela.tipoSaida;
  r.nf = o_.tela.textoNF;
  r.assinatura = o_.tela.textoAssinatura;
  r.notas = notas_;
  r.pasta = saida_.pasta();
  // The record first, listing the log that follows it and holding its text: a log in place
  // then never says less than the record, and a record that could not be written is a line
  // of the log. A failed run's record says so where it is opened, in the caption.
  r.legenda = falhou ? o_.legenda + kLegendaFalha : o_.legenda;
  r.gerados = gerados_;
  r.gerados.push_back(linhaLog);
  r.log = painel_.log();
  // Once the record is in place the run's end is decided: its log follows it even when an
  // interruption came meanwhile (the record would otherwise stand with no log beside it).
  std::optional<platform::DecidedNaming> decidido;
  errno = 0;
  if (GravaResultado(r, registro)) {
    saidas_.Anota(registro);
    decidido.emplace();
  } else if (platform::Interrupted()) {
    // Interrupted as it was written: the interruption's log and record stand in its place.
    registrosGravados_ = false;
    return {};
  } else {
    naoGravou(registro, errno != 0 ? errno : EIO);
  }
  platform::WholeFile log;
  if (log.Open(arquivoLog) && log.Write(painel_.log()) && log.Commit()) {
    AdicionaArquivo(kGradeGerados, linhaLog.tipo, linhaLog.status, arquivoLog);
    saidas_.Solta();
  } else if (!decidido && platform::Interrupted()) {
    registrosGravados_ = false;
    return {};
  } else {
    naoGravou(arquivoLog, log.lastError() != 0 ? log.lastError() : EIO);
    // With no log nothing would say where the run's files come from, nor that it failed:
    // they are taken back, the earlier files of their names put back.
    const SaidasDoRun::Retirada retirada = saidas_.Retira();
    for (const auto& [caminho, erro] : retirada.falhas)
      Envia(kErro, ComCausa("Erro ao retirar " + CaminhoAbsoluto(caminho), erro) + ".");
    if (retirada.retirados > 0)
      Envia(kErro, "Arquivos desta decodificação retirados (" + Numero(static_cast<int>(retirada.retirados)) +
                       "): sem o log, nada diria de onde vêm.");
  }
  codigoRun_ = falhou || naoGravouAlgum ? 3 : 0;
  r.legenda = falhou || naoGravouAlgum ? o_.legenda + kLegendaFalha : o_.legenda;
  r.gerados = gerados_;
  r.log = painel_.log();
  return r;
}

}  // namespace kestro::ordalix
