// The PT8800 transfers: the exports, the thread, the download and upload sequences, the
// progress and the cancel. The exports read every setting on the application's thread and
// hand the thread a request of its own, so the thread touches no configuration.
#include "commands/pt8800/pt8800_transfer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/pt8800/pt8800.h"
#include "commands/pt8800/pt8800_files.h"
#include "commands/pt8800/pt8800_link.h"
#include "commands/pt8800/pt8800_settings.h"
#include "commands/pt8800/pt8800_trace.h"
#include "link/serial_link.h"
#include "link/transport_log.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace kestro::pt8800 {
namespace {

constexpr long kSemTamanho = -1;  // receive geometry of the report files: from the HEADER

// One transfer export: its file and its geometry.
struct Exportacao {
  const char* nome;
  Arquivo arquivo;
  bool envio;                // the PC sends the file
  std::size_t registro;      // sending: record length r
  long quadroRecepcao;       // receiving: DATA frame length D, or kSemTamanho
  long registroRecepcao;     // receiving: record length R written, or kSemTamanho
};

constexpr Exportacao kEnviarProdutos{"Kestro_PT8800_EnviarBancoProdutos", Arquivo::Produtos, true, 92, 0, 0};
constexpr Exportacao kEnviarUsuarios{"Kestro_PT8800_EnviarBancoUsuarios", Arquivo::Usuarios, true, 62, 0, 0};
constexpr Exportacao kEnviarConvenios{"Kestro_PT8800_EnviarBancoConvenio", Arquivo::Convenios, true, 128, 0, 0};
constexpr Exportacao kReceberProdutos{"Kestro_PT8800_ReceberBancoProdutos", Arquivo::Produtos, false, 0, 137, 92};
constexpr Exportacao kReceberUsuarios{"Kestro_PT8800_ReceberBancoUsuarios", Arquivo::Usuarios, false, 0, 109, 62};
constexpr Exportacao kReceberConvenios{"Kestro_PT8800_ReceberBancoConvenio", Arquivo::Convenios, false, 0, 139, 128};
constexpr Exportacao kReceberVendidos{"Kestro_PT8800_ReceberProdutosVendidos", Arquivo::ProdutosVendidos, false, 0, 137, 126};
constexpr Exportacao kReceberR60MA{"Kestro_PT8800_ReceberR60MA", Arquivo::R60MA, false, 0, kSemTamanho, kSemTamanho};
constexpr Exportacao kReceberR60D{"Kestro_PT8800_ReceberR60D", Arquivo::R60D, false, 0, kSemTamanho, kSemTamanho};
constexpr Exportacao kReceberR60R{"Kestro_PT8800_ReceberR60R", Arquivo::R60R, false, 0, kSemTamanho, kSemTamanho};

// What the thread needs, read on the application's thread when the export ran.
struct Pedido {
  Exportacao exportacao{};
  std::string arquivo;       // folder and file name
  std::size_t itens = 1;     // records per segment (n)
  std::string porta;         // the Porta value
  Millis espera{0};          // TempoEspera: the wait for BEGIN
  char prioridade = '1';
};

// TransferenciaPT8800.
struct Transferencia {
  Transferencia() {
    // What the thread uses outlives this object at exit, so the join below is safe.
    InterrompeExecucao();
    PortaAberta();
    Temporizacao();
  }
  ~Transferencia() {
    InterrompeExecucao();
    if (thread.joinable()) thread.join();
  }
  std::atomic<bool> falhou{false};
  std::atomic<bool> ativa{false};
  std::atomic<int32_t> progresso{0};
  std::atomic<int32_t> total{0};
  // Held by the cancel around its END and by the thread around closing the port, so the
  // END goes out before the port closes.
  std::mutex cancelamento;
  std::thread thread;
};

Transferencia& T() {
  static Transferencia t;
  return t;
}

CriadorThread& Criador() {
  static CriadorThread criador;
  return criador;
}

long Inteiro(const std::string& texto) { return std::strtol(texto.substr(0, 29).c_str(), nullptr, 10); }

// What a DATA frame's data becomes in the file.
std::string Registro(const std::string& dados, long registro) {
  if (registro == kSemTamanho) return dados;  // reports keep the segments as they came
  std::string texto = dados.substr(0, dados.find('\0'));
  texto.resize(static_cast<std::size_t>(registro) - 2, ' ');
  return texto + "\r\n";
}

// The next n lines of the file, joined.
std::string LeLinhas(std::istream& arquivo, std::size_t n, std::size_t registro) {
  std::string dados;
  for (std::size_t i = 0; i < n; ++i) dados += LeLinha(arquivo, registro);
  return dados;
}

int Falha(const char* texto) {
  Rastreia(kSaida, texto);
  return 0;
}

int Download(const Pedido& p) {
  Rastreia(kEntrada, "Kestro_PT8800_Download");
  // Written beside the target under a name of its own and put in its place on success only:
  // a failed or cancelled download leaves the old file as it was, a shorter new file leaves
  // no old tail, and nothing placed at a fixed name beside it is written through.
  platform::WholeFile f;
  if (!platform::FolderOfFileIsClosed(p.arquivo)) return Falha("ERRO: ABRIR ARQUIVO");
  platform::SweepBeside(p.arquivo);  // what a download killed here left
  if (!f.Open(p.arquivo)) return Falha("ERRO: ABRIR ARQUIVO");
  auto desiste = [&](const char* texto) {
    f.Abort();
    return Falha(texto);
  };
  bool escrito = true;
  auto escreve = [&](const std::string& bytes) { escrito = escrito && f.Write(bytes); };

  EnviaAck();
  Pausa(Temporizacao().pausaLinhas);
  if (EnviaConnection() != 1) return desiste("ERRO: ENVIAR CONNECTION");
  Header header;
  if (RecebeHeader(header) != 1) return desiste("ERRO: RECEBER HEADER");
  const int total = header.segmentos;
  T().total = total;
  EnviaAck();
  const Exportacao& e = p.exportacao;
  if (e.quadroRecepcao != kSemTamanho) escreve(MontaHeaderArquivo(Plu(e.arquivo), 1) + "\r\n");
  const std::size_t bytesQuadro = e.quadroRecepcao != kSemTamanho
                                      ? static_cast<std::size_t>(e.quadroRecepcao)
                                      : header.tamanhoSegmento + Tipo(Mensagem::Data).quadro;
  for (int progresso = 1; progresso <= total && Executando(); ++progresso) {
    T().progresso = progresso;
    const auto segmento = static_cast<uint16_t>(progresso - 1);
    if (EnviaAskData(segmento) != 1) return desiste("ERRO: ENVIANDO ASKDATA");
    std::string dados;
    if (RecebeData(bytesQuadro, segmento, dados) != 1) return desiste("ERRO: RECEBER DATA");
    EnviaAck();
    escreve(Registro(dados, e.registroRecepcao));
    if (progresso == total) {
      EnviaAskDataFinal(static_cast<uint16_t>(progresso));
      break;
    }
  }
  if (!Executando()) return desiste("ERRO: Transferencia cancelada pelo usuario");
  if (!escrito || !f.Commit()) return desiste("ERRO: GRAVAR ARQUIVO");
  Rastreia(kSaida, "OK");
  return 1;
}

// The last, partial segment: resto lines in a frame of their own length.
int EnviaRestoSegmento(std::istream& arquivo, const Pedido& p, uint16_t segmento,
                       std::size_t resto) {
  uint16_t pedido = 0;
  if (RecebeAskData(pedido) == 1) segmento = pedido;
  EnviaAck();
  const std::string dados = LeLinhas(arquivo, resto, p.exportacao.registro);
  if (EnviaData(dados, segmento, dados.size() + Tipo(Mensagem::Data).quadro) != 1) {
    Rastreia(kTexto, "ERRO: ERRO AO ENVIAR DATA RESTO DOS SEGMENTOS");
    return 0;
  }
  RecebeAskData(pedido);  // the terminal asks one past the last; only the ACK matters
  EnviaAck();
  return 1;
}

int Upload(const Pedido& p) {
  Rastreia(kEntrada, "Kestro_PT8800_Upload");
  std::ifstream f(platform::ResolvePath(p.arquivo), std::ios::binary | std::ios::ate);
  if (!f.is_open()) return Falha("ERRO: ERRO AO ABRIR O ARQUIVO");
  const auto fim = f.tellg();
  f.seekg(0);
  const std::size_t tamanho = fim > 0 ? static_cast<std::size_t>(fim) : 0;
  const std::size_t r = p.exportacao.registro;
  const std::size_t segmento = p.itens * r;
  const std::size_t quadro = segmento + Tipo(Mensagem::Data).quadro;
  const int total = static_cast<int>(tamanho / segmento);
  const std::size_t resto = (tamanho / r) % p.itens;
  // The segments the HEADER announces: the whole ones and the partial last one.
  const int segmentos = total + (resto != 0 ? 1 : 0);
  T().total = total;

  EnviaAck();
  if (EnviaConnection() != 1) return Falha("ERRO: ERRO AO ENVIAR CONNECTION");
  if (EnviaHeader(static_cast<uint32_t>(total * segmento), static_cast<uint16_t>(segmento),
                  static_cast<uint16_t>(segmentos)) != 1)
    return Falha("ERRO: ERRO AO ENVIAR HEADER");
  if (segmentos == 0) {
    if (EnviaRestoSegmento(f, p, 0, resto) != 1) return Falha("ERRO: ERRO AO ENVIAR RESTO SEGMENTO");
    EnviaEnd();
    T().total = 1;
    T().progresso = 1;
    Rastreia(kSaida, "OK");
    return 1;
  }
  // The terminal asks for the segments it wants, in its order and again when it needs:
  // each ask is answered with that segment, read at its place in the file. The transfer is
  // done once every segment went at least once; an ask past the last one is refused.
  T().total = segmentos;
  T().progresso = 1;  // under way: a cancel tells the terminal
  std::vector<bool> enviado(static_cast<std::size_t>(segmentos), false);
  int enviados = 0;
  while (enviados < segmentos && Executando()) {
    uint16_t pedido = 0;
    if (RecebeAskData(pedido) != 1) return Falha("ERRO: ERRO AO RECEBER O ASKDATA");
    if (pedido >= segmentos) return Falha("ERRO: SEGMENTO PEDIDO ALEM DO ULTIMO");
    EnviaAck();
    f.clear();
    f.seekg(static_cast<std::streamoff>(pedido * segmento));
    const bool parcial = pedido == total;
    const std::string dados = LeLinhas(f, parcial ? resto : p.itens, r);
    if (EnviaData(dados, pedido, parcial ? dados.size() + Tipo(Mensagem::Data).quadro : quadro) != 1)
      return Falha("ERRO: ERRO AO ENVIAR DATA");
    if (!enviado[pedido]) {
      enviado[pedido] = true;
      T().progresso = ++enviados;
    }
  }
  if (!Executando()) return Falha("ERRO: Transferencia cancelada pelo usuario");
  uint16_t pedido = 0;
  RecebeAskData(pedido);  // one past the last; only the ACK matters
  EnviaAck();
  EnviaEnd();
  Rastreia(kSaida, "OK");
  return 1;
}

int DownloadUpload(const Pedido& p) {
  Rastreia(kEntrada, "Kestro_PT8800_DownloadUpload");
  int resultado = 0;
  Begin begin;
  if (!ConectaTerminal(p.porta)) {
    resultado = Falha("ERRO - PORTA NAO ABERTA");
  } else if (RecebeBegin(p.espera, begin) != 1) {
    Rastreia(kSaida, "ERRO - O USUARIO NÃO INICIOU O PT8800");
    resultado = -1;
  } else {
    LimpaPorta();
    const bool terminalEnvia = begin.direcao == kTerminalEnvia;
    if (!terminalEnvia && begin.direcao != kTerminalPede) {
      resultado = 1;  // no exchange
      Rastreia(kSaida, "OK");
    } else if (terminalEnvia == p.exportacao.envio) {
      // The geometry was prepared for the other direction.
      resultado = Falha("ERRO - DIRECAO DIFERENTE DA PEDIDA");
    } else if (terminalEnvia) {
      resultado = Download(p);
      Rastreia(kSaida, resultado == 1 ? "OK - DOWNLOAD SUCESSO"
                                      : "ERRO - DOWNLOAD NAUM EXECUTADO COM SUCESSO");
    } else {
      resultado = Upload(p);
      Rastreia(kSaida, resultado == 1 ? "OK - UPLOAD SUCESSO"
                                      : "ERRO - UPLOAD NAUM EXECUTADO COM SUCESSO");
    }
  }
  std::lock_guard<std::mutex> lock(T().cancelamento);
  FecharSerial();
  return resultado;
}

bool AplicaPrioridade(char prioridade) {
  using platform::ThreadPriority;
  switch (prioridade) {
    case '1': return platform::SetCurrentThreadPriority(ThreadPriority::Normal);
    case '2': return platform::SetCurrentThreadPriority(ThreadPriority::AboveNormal);
    case '3': return platform::SetCurrentThreadPriority(ThreadPriority::Highest);
    case '4': return platform::SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    default: return false;  // stays normal
  }
}

void Corpo(const Pedido& p) {
  if (!AplicaPrioridade(p.prioridade)) LogTexto("ERRO AO SETAR PRIORIDADE DA THREAD");
  if (DownloadUpload(p) != 1) T().falhou = true;
  T().ativa = false;
}

int InicializaThread(const Pedido& p) {
  Rastreia(kEntrada, "Kestro_PT8800_Inicializa_Thread");
  Transferencia& t = T();
  if (t.thread.joinable()) t.thread.join();  // the last transfer has ended
  t.total = 0;
  t.progresso = 0;
  t.falhou = false;
  IniciaExecucao();
  t.ativa = true;
  try {
    auto corpo = [p] { Corpo(p); };
    t.thread = Criador() ? Criador()(corpo) : std::thread(corpo);
  } catch (const std::system_error&) {
    t.thread = std::thread();
  }
  if (!t.thread.joinable()) {
    t.ativa = false;
    t.falhou = true;
    return Falha("ERRO - HANDLE DA THREAD NULA");
  }
  Rastreia(kSaida, "OK - Inicializa_Thread");
  return 1;
}

int Transfere(const Exportacao& e) {
  Rastreia(kEntrada, e.nome);
  if (T().ativa) return Falha("ERRO - TRANSFERENCIA EM ANDAMENTO");
  const std::optional<std::string> arquivo = NomeArquivo(e.arquivo);
  if (!arquivo) {
    Rastreia(kSaida, "ERRO: NOME DO ARQUIVO");
    return -52;
  }
  Pedido p;
  p.exportacao = e;
  p.arquivo = *arquivo;
  p.itens = static_cast<std::size_t>(std::max(1L, Inteiro(LeValor(kGeral, "NumeroItens"))));
  p.porta = LeValor(kGeral, "Porta");
  p.espera = Millis{std::max(0L, Inteiro(LeValor(kGeral, "TempoEspera")))};
  const std::string prioridade = LeValor(kGeral, "PrioridadeThread");
  p.prioridade = prioridade.empty() ? '\0' : prioridade[0];
  if (e.envio) T().progresso = 0;
  // The terminal's port replaces the printer link's; closed here, on the caller's thread.
  Kestro_Comunic_FecharSerial();
  if (InicializaThread(p) != 1) return Falha("ERRO - THREAD NAO INICIADA");
  Rastreia(kSaida, "OK");
  return 1;
}

}  // namespace

void DefineCriadorThread(CriadorThread criador) { Criador() = std::move(criador); }

bool TransferenciaAtiva() { return T().ativa; }

}  // namespace kestro::pt8800

using namespace kestro::pt8800;

KESTRO_EXPORT int Kestro_PT8800_EnviarBancoProdutos() { return Transfere(kEnviarProdutos); }
KESTRO_EXPORT int Kestro_PT8800_EnviarBancoUsuarios() { return Transfere(kEnviarUsuarios); }
KESTRO_EXPORT int Kestro_PT8800_EnviarBancoConvenio() { return Transfere(kEnviarConvenios); }
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoProdutos() { return Transfere(kReceberProdutos); }
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoUsuarios() { return Transfere(kReceberUsuarios); }
KESTRO_EXPORT int Kestro_PT8800_ReceberBancoConvenio() { return Transfere(kReceberConvenios); }
KESTRO_EXPORT int Kestro_PT8800_ReceberProdutosVendidos() { return Transfere(kReceberVendidos); }
KESTRO_EXPORT int Kestro_PT8800_ReceberR60MA() { return Transfere(kReceberR60MA); }
KESTRO_EXPORT int Kestro_PT8800_ReceberR60D() { return Transfere(kReceberR60D); }
KESTRO_EXPORT int Kestro_PT8800_ReceberR60R() { return Transfere(kReceberR60R); }

KESTRO_EXPORT int Kestro_PT8800_LeStatusTransferencia() {
  Transferencia& t = T();
  if (!Executando()) {
    t.progresso = 0;
    return 0;
  }
  if (t.falhou) {
    t.progresso = 0;
    return -1;
  }
  const int32_t total = t.total;
  if (total == 0) return 0;
  return static_cast<int>(static_cast<int64_t>(t.progresso) * 100 / total);
}

KESTRO_EXPORT int Kestro_PT8800_LeStatusRecebimento() { return Kestro_PT8800_LeStatusTransferencia(); }

KESTRO_EXPORT int Kestro_PT8800_CancelaComunicacao() {
  Rastreia(kEntrada, "Kestro_PT8800_CancelaComunicacao");
  {
    std::lock_guard<std::mutex> lock(T().cancelamento);
    InterrompeExecucao();
    // Segments have moved: the terminal is told, when CTS is on at this moment.
    if (T().progresso > 0) EnviaEnd();
  }
  std::this_thread::sleep_for(Temporizacao().pausaCancelamento);
  T().progresso = 0;
  Rastreia(kSaida, "OK");
  return 1;
}

void Kestro_PT8800_Finaliza() {
  if (T().ativa) Kestro_PT8800_CancelaComunicacao();
  if (T().thread.joinable()) T().thread.join();
  FecharSerial();
  FechaCursores();
}
