// The command transport of the older and newer printers: status gate, answers read until
// the line goes silent, the printer's error number and extended error text, and the
// print, query and capture transports. All waits are bounded by the link's timings.
#include "link/transport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "link/config_view.h"
#include "link/limites_leitura.h"
#include "link/serial_link.h"
#include "link/transport_log.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace kestro {
namespace {

uint8_t gBufferComando[kTamanhoComando] = {};
int gEstadoComandoLongo = 0;
bool gComandoPendente = false;
bool gSemResposta = false;
int gResultadoUltimoComando = 0;
InvalidaCachesFn gInvalidaCaches = nullptr;

bool Comeca(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Status request bytes by model; a model not listed has none.
struct PedidoStatus {
  const char* modelo;
  bool prefixo;
  uint8_t bytes[2];
};
constexpr PedidoStatus kPedidosStatus[] = {
    {"QM510", true, {0x1D, 0xFF}},   {"QM720", true, {0x1D, 0xFF}},
    {"QM3310T", false, {0x1D, 0xFF}}, {"QM190", false, {0x1D, 0xFF}},
    {"BRIV", true, {0x1D, 0xFF}},     {"QM270", true, {0x1D, 0x05}},
    {"QM4400", false, {0x1D, 0x05}},  {"QM830", false, {0x1D, 0x05}},
};

// ST1 bits from the status nibbles, by model.
struct RegraST1 {
  uint8_t bit;
  int nibble;  // 0: none
  uint8_t mascara;
  bool poucoPapel;  // only when IgnorarPoucoPapel is "0"
};
struct RegrasModelo {
  const char* modelo;
  bool prefixo;
  RegraST1 regras[4];
};
constexpr RegrasModelo kRegrasST1[] = {
    {"QM190", false, {{0x80, 1, 0x01, false}, {0x40, 2, 0x01, true}, {0x20, 10, 0x02, false},
                      {0x10, 2, 0x08, false}}},
    {"QM270", true, {{0x80, 1, 0x01, false}, {0x40, 2, 0x01, true}, {0x20, 0, 0, false},
                     {0x10, 2, 0x08, false}}},
    {"QM4400", false, {{0x80, 2, 0x02, false}, {0x40, 2, 0x01, true}, {0x20, 10, 0x02, false},
                       {0x10, 3, 0x01, false}}},
};

// An error field of an answer as the extended error text: leading zeros dropped unless
// Separador is ",", then only its digits.
std::string CampoErro(const char* campo) {
  std::string f(campo, strnlen(campo, 2));
  if (cfg::Separador() != ",") {
    while (f.size() > 1 && f[0] == '0') f.erase(0, 1);
  }
  std::string digitos;
  for (char c : f)
    if (c >= '0' && c <= '9') digitos += c;
  return digitos;
}

bool Digito(char c) { return c >= '0' && c <= '9'; }

// The QM270 reports the fiscal day in N6 and N8 its own way. N6 is rebuilt once, as the
// status answer is read, so that every reader of it (the ST1 rules, the fiscal-day test,
// the status queries) sees the QM190 meaning of its bits.
void ReescreveN6QM270(StatusECF& st) {
  const uint8_t n6 = st.N[6], n8 = st.N[8];
  st.N[6] = static_cast<uint8_t>((n6 & 0x0B) | ((n6 & 0x04) << 1) | (n8 & 0x0D) | ((n8 & 0x02) << 1));
}

// An answer that filled the whole answer buffer is longer than any answer of a talk: it is
// not one (noise, or answers run together); the next talk drops what is left of it.
bool RespostaCabe(int n) {
  if (static_cast<size_t>(n) < kTamanhoResposta) return true;
  LogTexto("Resposta maior que o buffer de resposta");
  DefineErroExtendido("999");
  return false;
}

// A register read (0x1C 'R' 0xC8 and three digits): an answer that names a register (':',
// 'R' and three digits) must name the one asked for, or it is another read's answer.
bool EcoRegistrador(const uint8_t* command, size_t length, const char* r) {
  if (length < 6 || command[0] != 0x1C || command[1] != 'R' || command[2] != 0xC8) return true;
  if (r[1] != 'R' || !Digito(r[2]) || !Digito(r[3]) || !Digito(r[4])) return true;
  return std::memcmp(r + 2, command + 3, 3) == 0;
}

int FalhaResposta() {
  LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdSemImpressao");
  return RecusaResposta();
}

// ST1 bit 0x02 while a fiscal coupon is open.
void AplicaBitCupom(bool todosModelos) {
  if ((todosModelos || !ModeloQM4400()) && (Status().N[4] & 0x04)) Status().ST1 |= 0x02;
}

// The status gate: -1 when the command may go, else the transport's result.
int RegraRecusa(bool impressao) {
  StatusECF& st = Status();
  if ((st.ST1 & (0x80 | 0x20 | 0x10)) == 0) return -1;
  LogFormato("Saida da Funcao Kestro_Comunic_EnviarCmdECF com ST1=%u ST2=%u", st.ST1, st.ST2);
  if (st.ST1 & 0x80) {
    DefineErroExtendido((ModeloQM190() || (impressao && ModeloQM4400())) ? "50" : "10");
    st.ST2 |= 0x01;
    return 0;
  }
  if (st.ST1 & 0x10) {
    DefineErroExtendido("27");
    st.ST2 |= 0x01;
    return 0;
  }
  st.ST2 |= 0x01;
  return 1;
}

void LogComando(const char* entrada, const uint8_t* command, size_t length) {
  LogTexto(entrada);
  LogFormato("Comando: <%u><%u>", length > 0 ? command[0] : 0u, length > 1 ? command[1] : 0u);
}

bool Escreve(const void* bytes, size_t length) {
  return Kestro_Comunic_EscreverSerial(bytes, length) == 1;
}

// RETORNO.TXT while an export writes it: beside its name, unnamed, until it is whole.
// Never destroyed: an exit with the file open leaves it to go with the process (or, hidden,
// to the next writer's sweep), not to a registry already gone.
platform::WholeFile& Retorno() {
  static platform::WholeFile* arquivo = new platform::WholeFile;
  return *arquivo;
}
bool gFalhaRetorno = false;  // a write into the open return file failed

// A return file, only in a folder no one else may change: the application reads back what
// stands there as the printer's answer. Empty (no file opens) otherwise.
std::string CaminhoSaida(const char* nome) {
  const std::string caminho = std::string(cfg::Path()) + nome;
  return platform::FolderOfFileIsClosed(caminho) ? caminho : std::string();
}

}  // namespace

StatusECF& Status() {
  static StatusECF status;
  return status;
}

RespostaECF& Resposta() {
  static RespostaECF resposta;
  return resposta;
}

uint8_t* BufferComando() { return gBufferComando; }
int& EstadoComandoLongo() { return gEstadoComandoLongo; }
bool& ComandoPendente() { return gComandoPendente; }
bool& SemResposta() { return gSemResposta; }
int& ResultadoUltimoComando() { return gResultadoUltimoComando; }

bool ModeloAtual(std::string_view modelo, bool prefixo) {
  return prefixo ? Comeca(cfg::Produto(), modelo) : cfg::Produto() == modelo;
}

int RecusaResposta() {
  // Nothing was obtained. The printer's own error digits stay as the extended error;
  // without them the answer counts as malformed.
  Status().ST2 |= 0x01;
  if (Status().ErroExtendido[0] == '\0') DefineErroExtendido("999");
  return 0;
}

bool ModeloQM190() { return cfg::Produto() == "QM190"; }
bool ModeloQM270() { return Comeca(cfg::Produto(), "QM270"); }
bool ModeloQM4400() { return cfg::Produto() == "QM4400"; }

void DefineErroExtendido(std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), 3);
  std::memcpy(Status().ErroExtendido, text.data(), n);
  Status().ErroExtendido[n] = '\0';
}

void DefineInvalidaCaches(InvalidaCachesFn fn) { gInvalidaCaches = fn; }

bool FechaArquivoRetorno() {
  platform::WholeFile& f = Retorno();
  if (f.IsOpen()) {
    if (gFalhaRetorno) {
      f.Abort();
    } else if (!f.Commit()) {
      gFalhaRetorno = true;
    }
  }
  if (gFalhaRetorno) LogTexto("Erro ao gravar RETORNO.TXT");
  const bool gravado = !gFalhaRetorno;
  gFalhaRetorno = false;
  return gravado;
}

void DescartaArquivoRetorno() {
  if (Retorno().IsOpen()) Retorno().Abort();
  gFalhaRetorno = false;
}

bool ArquivoRetornoAberto() { return Retorno().IsOpen(); }

std::string_view CamposResposta() {
  const char* r = Resposta().BufferResposta;
  const std::string_view texto(r, strnlen(r, kTamanhoResposta));
  return texto.substr(0, texto.find('\r'));
}

}  // namespace kestro

using namespace kestro;

bool Kestro_Comunic_LerStatus() {
  StatusECF& st = Status();
  struct Em {
    StatusECF& s;
    ~Em() { s.statusEmCurso = false; }
  } emCurso{st};
  st.statusEmCurso = true;
  if (!PortaSerialAberta()) return false;

  const PedidoStatus* pedido = nullptr;
  for (const auto& p : kPedidosStatus)
    if (ModeloAtual(p.modelo, p.prefixo)) {
      pedido = &p;
      break;
    }
  if (pedido == nullptr) return false;

  // Every talk starts here: what is left on the line of an earlier answer (one that came
  // late, or twice) must not be read as this one's.
  EsvaziaLinha();
  bool repetido = false;  // a request went unanswered within its wait and was sent again
  for (int tentativa = 0; tentativa < 5; ++tentativa) {
    if (!Escreve(pedido->bytes, 2)) return false;
    char resp[30];
    const int n = Kestro_Comunic_LerResposta(resp, 29, Temporizacao().pollsStatus);
    if (n <= 0) {
      repetido = true;
      continue;
    }
    if (EstadoComandoLongo() == 3 && (ModeloQM4400() ? resp[2] == '4' : resp[1] == '8'))
      EstadoComandoLongo() = 2;
    const char* dois = static_cast<const char*>(std::memchr(resp, ':', n));
    if (dois == nullptr) continue;
    const size_t resto = static_cast<size_t>(n - (dois - resp));
    const char* cr = static_cast<const char*>(std::memchr(dois, '\r', resto));
    if (cr == nullptr || cr - dois != 13) continue;
    // The answer to the request sent again may still be coming (the printer was slow, not
    // deaf): it must not be taken for the next talk's answer.
    if (repetido && cr + 1 - resp == n) AguardaRespostaAtrasada(Temporizacao().poll * Temporizacao().pollsStatus);
    std::memcpy(st.area, dois, 13);
    st.area[13] = '\0';
    std::memcpy(st.texto, dois + 1, 12);
    st.texto[12] = '\0';
    for (int i = 1; i <= 12; ++i) {
      const unsigned char c = static_cast<unsigned char>(dois[i]);
      st.N[i] = static_cast<uint8_t>((c > '9' ? c + 9 : c) & 0x0F);
    }
    st.N[5] &= static_cast<uint8_t>(~0x04);
    if (ModeloQM270()) ReescreveN6QM270(st);
    return true;
  }
  return false;
}

void Kestro_Comunic_MontaST1ST2() {
  StatusECF& st = Status();
  st.erro = 0;
  st.ST1 = 0;
  st.ST2 = 0;
  const bool poucoPapel = cfg::Zero(cfg::IgnorarPoucoPapel());
  for (const auto& m : kRegrasST1) {
    if (!ModeloAtual(m.modelo, m.prefixo)) continue;
    for (const auto& r : m.regras) {
      if (r.nibble == 0 || (r.poucoPapel && !poucoPapel)) continue;
      if (st.N[r.nibble] & r.mascara) st.ST1 |= r.bit;
    }
    break;
  }
}

namespace {

// One answer, as Kestro_Comunic_LerResposta reads it; with a deadline, no wait runs past it,
// not even inside an answer that keeps coming.
int LeResposta(char* buffer, size_t length, int polls, const PrazoLeitura* prazo) {
  StatusECF& st = Status();
  std::memset(buffer, 0, length + 1);
  if (!st.statusEmCurso) st.ErroExtendido[0] = '\0';
  if (EstadoComandoLongo() == 1) {
    polls += 10000;
    EstadoComandoLongo() = 0;
  }
  const TemporizacaoSerial& t = Temporizacao();
  if (prazo != nullptr) polls = prazo->Polls(polls);
  uint8_t byte = 0;
  bool veio = false;
  for (int i = 0; i < polls && !veio; ++i)
    veio = TiraByteRecepcao(byte) || (AguardaRecepcao(t.poll) && TiraByteRecepcao(byte));
  if (!veio) {
    DefineErroExtendido("999");
    return 0;
  }
  // Without the caller's deadline the answer has its own, from its first byte.
  const PrazoLeitura proprio(t.limiteResposta + std::chrono::ceil<std::chrono::milliseconds>(
                                                    t.porByteResposta * static_cast<int64_t>(length)));
  if (prazo == nullptr) prazo = &proprio;
  size_t n = 0;
  buffer[n++] = static_cast<char>(byte);
  bool vencido = false;
  while (n < length) {
    if (prazo->Vencido()) {
      vencido = true;
      break;
    }
    if (!TiraByteRecepcao(byte) && !(AguardaRecepcao(t.silencio) && TiraByteRecepcao(byte)))
      break;
    buffer[n++] = static_cast<char>(byte);
  }
  buffer[n] = '\0';
  if (n >= length) {
    DefineErroExtendido("999");
    return static_cast<int>(length);
  }
  if (vencido && prazo == &proprio) {
    // Still coming at its bound: no answer (the next talk drops the rest of it).
    LogTexto("Resposta sem fim dentro do prazo");
    DefineErroExtendido("999");
    return 0;
  }
  if (ModeloQM270() || ModeloQM4400()) {
    if ((buffer[2] == '0' && buffer[3] == '0') || st.statusEmCurso) return static_cast<int>(n);
    DefineErroExtendido(CampoErro(buffer + 2));
  } else if (buffer[0] == ':' && buffer[1] == 'E') {
    DefineErroExtendido(CampoErro(buffer + 2));
  }
  return static_cast<int>(n);
}

}  // namespace

int Kestro_Comunic_LerResposta(char* buffer, size_t length, int polls) {
  return LeResposta(buffer, length, polls, nullptr);
}

void Kestro_Comunic_AnalisaResposta() {
  StatusECF& st = Status();
  char* r = Resposta().BufferResposta;
  if (ModeloQM190()) {
    char* e = std::strstr(r, ":E");
    if (e != nullptr && e[2] != '\0' && e[3] != '\0' && e[4] == '\r' && Digito(e[2]) &&
        Digito(e[3])) {
      e[4] = '\0';
      int numero = (e[2] - '0') * 10 + (e[3] - '0');
      if (numero == 21) numero = 0;
      st.erro = static_cast<uint8_t>(numero);
      if (numero != 0) st.ST2 |= 0x01;
    }
    return;
  }
  if (Digito(r[2]) && Digito(r[3]) && !(r[2] == '0' && r[3] == '0')) {
    r[6] = '\0';
    const int situacao = (r[2] - '0') * 10 + (r[3] - '0');
    int numero = 0;
    for (int i = 4; i < 6 && Digito(r[i]); ++i) numero = numero * 10 + (r[i] - '0');
    if (numero == 1 && situacao == 0) numero = 0;
    st.erro = static_cast<uint8_t>(numero);
    if (numero != 1 && situacao != 0) st.ST2 |= 0x01;
  }
}

int Kestro_Comunic_AguardaFimImpressao() {
  const uint8_t cr = 0x0D;
  if (!Escreve(&cr, 1)) return 0;
  const StatusECF& st = Status();
  const TemporizacaoSerial& t = Temporizacao();
  for (int i = 1;; ++i) {
    if (!Kestro_Comunic_LerStatus()) return 0;
    if (ModeloQM4400()) {
      if (st.N[3] & 0x01) return 0;
      if ((st.N[5] & 0x03) == 0x03) return 1;
    } else {
      if (st.N[2] & 0x08) return 0;
      if ((st.N[4] & 0x02) && !(st.N[8] & 0x01)) return 1;
    }
    if (i >= t.limitePollsFimImpressao) {
      // Still printing when the bound ran out: reported as a time-out.
      DefineErroExtendido("999");
      LogTexto("Fim de impressao nao informado pelo ECF");
      return -1;
    }
    std::this_thread::sleep_for(t.poll);
  }
}

int Kestro_Comunic_EnviarCmdECF(const uint8_t* command, size_t length, int wait) {
  StatusECF& st = Status();
  char* resposta = Resposta().BufferResposta;
  LogComando("Entrada da Funcao Kestro_Comunic_EnviarCmdECF", command, length);
  auto falha = [&] {
    LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdECF");
    st.ST1 = 0;
    st.ST2 = 1;
    ComandoPendente() = false;
    return 0;
  };

  if (ComandoPendente()) {
    st.ST1 = 0;
    st.ST2 = 0;
    LogTexto("Enviando comando ao ECF");
    EsvaziaLinha();  // no status read before it: this talk starts here
    if (!Escreve(command, length)) return falha();
    LogTexto("Aguardando resposta do ECF");
    const TemporizacaoSerial& t = Temporizacao();
    const int n = Kestro_Comunic_LerResposta(resposta, kTamanhoResposta,
                                             ModeloQM4400() ? t.pollsComandoPendenteQM4400
                                                            : t.pollsComandoPendente);
    if (n == 0 || !RespostaCabe(n)) return falha();
    LogTexto("Analisando resposta do ECF");
    Kestro_Comunic_AnalisaResposta();
    LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdECF");
    if (wait != 0 && st.erro == 0) {
      const int fim = Kestro_Comunic_AguardaFimImpressao();
      if (fim < 0) return falha();
      if (fim == 0) st.ST1 |= 0x10;
    }
    ComandoPendente() = false;
    return 1;
  }

  if (!Kestro_Comunic_LerStatus()) return falha();
  LogTexto("Atualizando status do comando");
  Kestro_Comunic_MontaST1ST2();
  AplicaBitCupom(false);
  if (const int recusa = RegraRecusa(true); recusa >= 0) return recusa;

  if (gInvalidaCaches != nullptr) gInvalidaCaches();
  LogTexto("Enviando comando ao ECF");
  if (!Escreve(command, length)) return falha();
  LogTexto("Aguardando resposta do ECF");
  std::memset(resposta, 0, kTamanhoResposta + 1);
  if (SemResposta()) {
    SemResposta() = false;
    return 1;
  }
  const int n = Kestro_Comunic_LerResposta(resposta, kTamanhoResposta, 50);
  if (n == 0 || !RespostaCabe(n)) return falha();
  if (resposta[0] == ':' && !EcoRegistrador(command, length, resposta)) {
    LogTexto("Resposta de outro registrador");
    DefineErroExtendido("999");
    return falha();
  }
  LogTexto("Analisando resposta do ECF");
  std::memcpy(Resposta().RespostaAnterior, resposta, kTamanhoResposta + 1);
  Kestro_Comunic_AnalisaResposta();
  LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdECF");
  if (wait != 0 && st.erro == 0) {
    const int fim = Kestro_Comunic_AguardaFimImpressao();
    if (fim < 0) return falha();
    // An error or a silence while printing: the document may be incomplete.
    if (fim == 0) st.ST1 |= 0x10;
  }
  return 1;
}

int Kestro_Comunic_EnviarCmdSemImpressao(const uint8_t* command, size_t length, int expected) {
  char* r = Resposta().BufferResposta;
  LogComando("Entrada da Funcao Kestro_Comunic_EnviarCmdSemImpressao", command, length);
  std::memset(r, 0, kTamanhoResposta + 1);
  auto falha = [] {
    LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdSemImpressao");
    return 0;
  };

  if (!Kestro_Comunic_LerStatus()) return falha();
  LogTexto("Atualizando status do comando");
  Kestro_Comunic_MontaST1ST2();
  AplicaBitCupom(false);
  // A query that was not sent has obtained nothing, whichever bit refused it.
  if (RegraRecusa(false) >= 0) return 0;

  if (!Escreve(command, length)) return falha();
  size_t n = static_cast<size_t>(Kestro_Comunic_LerResposta(r, kTamanhoResposta, 50));
  if (n == 0) return falha();
  if (!RespostaCabe(static_cast<int>(n))) return FalhaResposta();
  // An answer of the length the caller knows, closed by CR, is taken whole: binary fields
  // (a memory block) may hold the byte 0x0D before the closing CR.
  const bool porTamanho = expected > 0 && n == static_cast<size_t>(expected) && r[0] == ':' &&
                          r[n - 1] == '\r';
  const char* cr = porTamanho ? r + n - 1 : static_cast<const char*>(std::memchr(r, '\r', n));
  if (cr != nullptr) {
    const size_t corte = static_cast<size_t>(cr - r) + 1;
    std::memset(r + corte, 0, n - corte);
    n = corte;
  }
  // An error answer (":E" and the printer's two digits) carries no value. The QM4400 tells
  // its errors in the status after the command byte, which may itself be 'E' (cheque release).
  const char* dois = static_cast<const char*>(std::memchr(r, ':', n));
  if (dois != nullptr && dois[1] == 'E' && !ModeloQM4400()) return FalhaResposta();
  // The answer is ':', its fields and CR: of the expected length when the caller knows it.
  if (cr == nullptr || (expected > 0 && n != static_cast<size_t>(expected))) {
    LogTexto("CR não está na última posição da String");
    return FalhaResposta();
  }
  if (r[0] != ':') return FalhaResposta();
  if (!EcoRegistrador(command, length, r)) {
    LogTexto("Resposta de outro registrador");
    return FalhaResposta();
  }
  LogTexto("Saida da Funcao Kestro_Comunic_EnviarCmdSemImpressao");
  return 1;
}

int Kestro_Comunic_CapturaRespostaCmdECF(const uint8_t* command, size_t length) {
  char* r = Resposta().BufferResposta;
  LogComando("Entrada da Funcao Kestro_Comunic_CapturaRespostaCmdECF", command, length);
  LogTexto("Aguardando final do comando anterior");
  auto saida = [](int resultado) {
    LogTexto("Saida da Funcao Kestro_Comunic_CapturaRespostaCmdECF");
    return resultado;
  };
  if (!Kestro_Comunic_LerStatus()) return saida(0);
  // The reading is written beside RETORNO.TXT and takes its name only once its end mark
  // came: a reading that fails leaves the earlier file as it was.
  DescartaArquivoRetorno();
  const std::string retorno = CaminhoSaida("RETORNO.TXT");
  if (!retorno.empty()) platform::SweepBeside(retorno);  // what a reading killed here left
  platform::WholeFile leitura;
  if (!leitura.Open(retorno)) return -8;
  LogTexto("Atualizando status do comando");
  Kestro_Comunic_MontaST1ST2();
  AplicaBitCupom(true);
  LogTexto("Enviando comando ao ECF");
  if (!Escreve(command, length)) return saida(0);
  LogTexto("Recebendo resposta do ECF");

  // QM190 ends its answer with FF CR (not written); the others with CR LF (written), and
  // their answer loses its first 2 bytes. An end mark may straddle two pieces. An answer
  // that keeps coming is cut at the capture's bound.
  const bool qm190 = ModeloQM190();
  const char marca0 = qm190 ? '\xFF' : '\r';
  const char marca1 = qm190 ? '\r' : '\n';
  size_t total = 0;
  bool gravado = true;
  auto grava = [&](const char* bytes, size_t n) {
    total += n;
    gravado = gravado && leitura.Write(bytes, n);
  };
  bool primeiro = true, fim = false, retido = false;
  const PrazoLeitura prazo(LimiteTempo("SerialReadingTotalSeconds", Temporizacao().limiteTempoCaptura));
  int polls = Temporizacao().pollsCapturaInicio;
  while (!fim && gravado) {
    // No wait runs past the deadline; a piece missing at it leaves the extended error 999.
    const size_t n = static_cast<size_t>(LeResposta(r, kTamanhoResposta, polls, &prazo));
    if (n == 0) break;
    size_t inicio = 0, final = n;
    if (retido) {
      // The previous piece ended on the first byte of the mark.
      retido = false;
      if (r[0] == marca1) {
        fim = true;
        // Kept as when the mark lies inside one piece: the whole piece (not on QM190).
        if (!qm190) {
          grava(&marca0, 1);
          grava(r, n);
        }
        break;
      }
      grava(&marca0, 1);
    }
    for (size_t i = 0; i + 1 < n; ++i)
      if (r[i] == marca0 && r[i + 1] == marca1) {
        fim = true;
        final = qm190 ? i : n;
        break;
      }
    if (!fim && r[n - 1] == marca0) {
      retido = true;
      final = n - 1;
    }
    if (primeiro && !qm190) inicio = std::min<size_t>(2, final);
    primeiro = false;
    grava(r + inicio, final - inicio);
    if (!fim && total > Temporizacao().limiteCaptura) {
      DefineErroExtendido("999");
      LogTexto("Resposta maior que o limite da captura");
      break;
    }
    if (!fim && prazo.Vencido()) {
      DefineErroExtendido("999");
      LogTexto("Resposta sem final dentro do prazo da captura");
      break;
    }
    polls = Temporizacao().pollsCapturaSeguinte;
  }
  // A capture cut short by a full disk is no capture: it must not be read as complete.
  if (!gravado) {
    LogTexto("Erro ao gravar RETORNO.TXT");
    return saida(-8);
  }
  // An answer that never came, or stopped before its end mark, is not a capture.
  if (!fim) return saida(0);
  if (!leitura.Commit()) {
    LogTexto("Erro ao gravar RETORNO.TXT");
    return saida(-8);
  }
  return saida(1);
}

void Kestro_Comunic_GuardaStatus() {
  StatusECF& st = Status();
  st.guardado[0] = st.erro;
  st.guardado[1] = st.ST1;
  st.guardado[2] = st.ST2;
}

void Kestro_Comunic_RestauraStatus() {
  StatusECF& st = Status();
  st.erro = st.guardado[0];
  st.ST1 = st.guardado[1];
  st.ST2 = st.guardado[2];
}

bool Kestro_Comunic_CriaArquivoRetorno() {
  StatusECF& st = Status();
  st.erro = 0;
  st.ST1 = 0;
  st.ST2 = 0;
  // Written beside its name and put in place whole at the export's exit: until then the
  // earlier file stays as it was.
  DescartaArquivoRetorno();
  const std::string caminho = CaminhoSaida("RETORNO.TXT");
  if (caminho.empty()) return false;
  platform::SweepBeside(caminho);  // what an export killed here left
  return Retorno().Open(caminho);
}

int Kestro_Comunic_EscreverRetorno(const void* bytes, size_t length) {
  if (Retorno().IsOpen() && !gFalhaRetorno && length > 0 && !Retorno().Write(bytes, length)) gFalhaRetorno = true;
  return gFalhaRetorno ? -8 : 1;
}

int Kestro_Util_GravaStatus(uint8_t byte0, uint8_t st1, uint8_t st2) {
  if (!cfg::Um(cfg::Status())) return 1;
  // The three bytes in place whole, or the earlier file as it was.
  const std::string caminho = CaminhoSaida("STATUS.TXT");
  if (caminho.empty()) return -8;
  platform::SweepBeside(caminho);  // what an export killed here left
  platform::WholeFile f;
  const uint8_t bytes[3] = {byte0, st1, st2};
  if (f.Open(caminho) && f.Write(bytes, 3) && f.Commit()) return 1;
  LogTexto("Erro ao gravar STATUS.TXT");
  return -8;
}

namespace {

int Saida(int result, const char* name, bool consulta) {
  StatusECF& st = Status();
  std::string linha = "Saida da Funcao ";
  linha += name != nullptr ? name : "";
  if (cfg::Um(cfg::ControlePorta())) Kestro_Comunic_FecharSerial();
  // An answer that did not reach the return file whole was not delivered.
  if (consulta && cfg::Um(cfg::Retorno()) && !FechaArquivoRetorno() && result == 1) result = -8;
  if (result != 1) {
    linha += " com erro na Funcao";
    LogTexto(linha.c_str());
    // The failure is told already; STATUS.TXT that could not be written says so in the log.
    Kestro_Util_GravaStatus(0, 0, 1);
    return UltimoResultadoEscrita() == -5 ? -5 : result;
  }
  // A status the caller cannot read in its file is no success.
  if (Kestro_Util_GravaStatus(6, st.ST1, st.ST2) != 1) {
    linha += " com erro ao gravar STATUS.TXT";
    LogTexto(linha.c_str());
    return -8;
  }
  const bool statusFuncaoZero = cfg::Zero(cfg::StatusFuncao());
  if (st.erro != 0) {
    char texto[48];
    std::snprintf(texto, sizeof texto, " com erro %u reportado pelo ECF", st.erro);
    linha += texto;
    LogTexto(linha.c_str());
    if (consulta) return statusFuncaoZero ? 1 : -27;
    return (!statusFuncaoZero && (st.ST1 != 0 || st.ST2 != 0)) ? -27 : 1;
  }
  if (!consulta && name != nullptr && std::strcmp(name, "Kestro_FI_IdentificaConsumidor") == 0 &&
      st.ST1 != 0 && st.ST2 == 0)
    return 1;
  linha += " com SUCESSO";
  LogTexto(linha.c_str());
  if (consulta || statusFuncaoZero) return 1;
  if (cfg::Um(cfg::StatusFuncao())) return (st.ST1 != 0 || st.ST2 != 0) ? -27 : 1;
  return -27;
}

}  // namespace

int Kestro_Util_SaidaFuncao(int result, const char* name) { return Saida(result, name, false); }

int Kestro_Util_SaidaFuncaoSemStatus(int result, const char* name) {
  StatusECF& st = Status();
  st.erro = 0;
  st.ST1 = 0;
  st.ST2 = 0;
  return Saida(result, name, false);
}

int Kestro_Util_SaidaFuncaoConsulta(int result, const char* name) {
  return Saida(result, name, true);
}

bool Kestro_Util_ParametroAusente(const char* text) {
  if (text != nullptr && text[0] != '\0') return false;
  LogTexto("Saida de Funcao por Ausencia de Parametro Obrigatorio");
  return true;
}

size_t Kestro_Util_AnexaXor(uint8_t* command, size_t length, size_t capacity) {
  if (command == nullptr || length > 199 || length + 1 > capacity) return 0;
  uint8_t x = 0;
  for (size_t i = 0; i < length; ++i) x ^= command[i];
  command[length] = x;
  if (length + 2 <= capacity) command[length + 1] = 0;
  return length + 1;
}
