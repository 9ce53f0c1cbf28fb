// Link objects of the image read-outs: the ring, the serial link with its reader thread and
// the block readers. Every wait is bounded: the reader waits on the port with a cancel
// token that closing fires, each block answer has a bound on the polls of the ring, and one
// that has begun ends at a short silence.
#include "images/enlace_ecf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "link/transport_log.h"

namespace kestro {

// What differs between the classes: how a command is sent and how an image block is asked
// for, laid out and checked.
struct PerfilEcf {
  bool comandoComXor;            // EnviaComando appends the XOR byte
  const char* prefixoBloco;      // the block command before the block number ("%04X")
  size_t tamanhoPrefixo;
  uint32_t cabecalho;            // bytes before the block in the answer
  // Where the header, after its ':', gives the block number as four hexadecimal digits;
  // the bytes between repeat the command from its third byte.
  size_t posicaoNumero;
  // Check: sum of the block bytes, then a closing byte; else XOR of the answer, last.
  bool somaSimples;
  int tamanhoBloco;
  int numeroBlocos;
  // The whole answer: header, block, check byte (and closing byte). Exactly this much is
  // taken: what follows on the line (the next answer, behind a late copy) stays for it.
  constexpr uint32_t Comprimento() const {
    return cabecalho + static_cast<uint32_t>(tamanhoBloco) + (somaSimples ? 2 : 1);
  }
};

namespace {

constexpr PerfilEcf kPerfilEcf{true, "\x1C" "R\xC9" "001", 6, 9, 5, false, 1024, 1024};
constexpr PerfilEcf kPerfilQm190{false, "\x1B\xC5", 2, 5, 1, true, 256, 4096};
constexpr PerfilEcf kPerfilQm4400{false, "\x1B\xC5", 2, 10, 1, true, 256, 4096};
static_assert(kPerfilEcf.Comprimento() == 1034 && kPerfilQm190.Comprimento() == 263 &&
              kPerfilQm4400.Comprimento() == 268);
constexpr uint32_t kComprimentoSoftware = 1 + 8 + 1024 + 1;  // ':', echo, block, XOR
constexpr int kTamanhoImagem = 0x100000;
constexpr int kTentativas = 3;

// The settings text "38400,n,8,1": speed, parity letter, data bits, stop bits.
bool LeConfiguracaoLinha(std::string_view texto, platform::LineSettings& linha) {
  std::string_view campos[4];
  for (int i = 0; i < 4; ++i) {
    const size_t virgula = texto.find(',');
    campos[i] = texto.substr(0, virgula);
    texto = virgula == std::string_view::npos ? std::string_view() : texto.substr(virgula + 1);
  }
  auto numero = [](std::string_view s, uint32_t& valor) {
    const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), valor);
    return erro == std::errc() && fim == s.data() + s.size();
  };
  uint32_t baud = 0, dados = 0, parada = 0;
  if (!numero(campos[0], baud) || campos[1].size() != 1 || !numero(campos[2], dados) ||
      !numero(campos[3], parada))
    return false;
  linha.baud = baud;
  linha.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(campos[1][0])));
  linha.dataBits = static_cast<uint8_t>(dados);
  linha.stopBits = static_cast<uint8_t>(parada);
  linha.rtsOn = true;
  linha.dtrOn = true;
  return true;
}

std::string NumeroBloco(int bloco) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%04X", bloco & 0xFFFF);
  return texto;
}

// Four hexadecimal digits of either case; -1 when they are not.
int LeNumeroBloco(const uint8_t* digitos) {
  int valor = 0;
  const auto [fim, erro] = std::from_chars(reinterpret_cast<const char*>(digitos),
                                           reinterpret_cast<const char*>(digitos) + 4, valor, 16);
  return erro == std::errc() && fim == reinterpret_cast<const char*>(digitos) + 4 ? valor : -1;
}

}  // namespace

TemporizacaoEcf& TemporizacaoLeituraEcf() {
  static TemporizacaoEcf t;
  return t;
}

const ModeloEcf TabelaModelosECF[kModelosEcf] = {
    {"Nenhum", 0, 0},   {"QM510", 1, 1},    {"QM510 USB", 1, 1}, {"QM3310T", 1, 2},
    {"QM4400", 0, 3},   {"QM190", 0, 4},    {"QM270", 0, 5},     {"QM270T", 0, 6},
    {"QM830", 0, 8},    {"QM265", 0, 7},    {"QM720 L", 1, 10},  {"QM720 H", 1, 11},
    {"QM720 M", 1, 12}, {"BRIV 1", 1, 13},  {"BRIV 2", 1, 14},   {"BRIV 3", 1, 15},
};

// ---- BufferCircular -------------------------------------------------------------------

BufferCircular::BufferCircular(uint32_t capacidade) : dados_(capacidade), capacidade_(capacidade) {}

uint32_t BufferCircular::Escreve(const uint8_t* bytes, uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t livre = capacidade_ - contagem_;
  const uint32_t toma = std::min(n, livre);
  if (toma == 0) return 0;
  const uint32_t ateFim = std::min(toma, capacidade_ - escrita_);
  std::memcpy(dados_.data() + escrita_, bytes, ateFim);
  std::memcpy(dados_.data(), bytes + ateFim, toma - ateFim);
  escrita_ = (escrita_ + toma) % capacidade_;
  if (escrita_ == leitura_) {
    cheio_ = true;
    contagem_ = capacidade_;
  } else {
    cheio_ = false;
    contagem_ = escrita_ > leitura_ ? escrita_ - leitura_ : capacidade_ - leitura_ + escrita_;
  }
  if (contagem_ != 0) vazio_ = false;
  return toma;
}

uint32_t BufferCircular::Le(uint8_t* destino, uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (vazio_) return 0;
  const uint32_t toma = std::min(n, contagem_);
  if (toma == 0) return 0;
  const uint32_t ateFim = std::min(toma, capacidade_ - leitura_);
  std::memcpy(destino, dados_.data() + leitura_, ateFim);
  std::memcpy(destino + ateFim, dados_.data(), toma - ateFim);
  leitura_ = (leitura_ + toma) % capacidade_;
  if (leitura_ == escrita_) {
    vazio_ = true;
    leitura_ = escrita_ = contagem_ = 0;
  } else {
    vazio_ = false;
    contagem_ = escrita_ > leitura_ ? escrita_ - leitura_ : capacidade_ - leitura_ + escrita_;
  }
  cheio_ = false;
  return toma;
}

void BufferCircular::Limpa() {
  std::lock_guard<std::mutex> lock(mutex_);
  leitura_ = escrita_ = contagem_ = 0;
  vazio_ = true;
  cheio_ = false;
}

uint32_t BufferCircular::Contagem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contagem_;
}

bool BufferCircular::Vazio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return vazio_;
}

bool BufferCircular::Cheio() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cheio_;
}

// ---- SerialEcf ------------------------------------------------------------------------

SerialEcf::SerialEcf(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel) {
  if (!configuracao.empty()) configuracao_ = configuracao.substr(0, 39);
  if (tamanhoAnel > 0) tamanhoAnel_ = tamanhoAnel;
  porta_ = porta.substr(0, 19);
  if (!porta.empty()) Abre(porta, configuracao, tamanhoAnel);
}

SerialEcf::~SerialEcf() { Fecha(); }

bool SerialEcf::Abre(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel) {
  if (lendo_) Fecha();
  if (porta.empty()) return false;
  porta_ = porta.substr(0, 19);
  if (!configuracao.empty()) configuracao_ = configuracao.substr(0, 39);
  tamanhoAnel_ = tamanhoAnel > 0 ? tamanhoAnel : 1024;
  anel_ = std::make_unique<BufferCircular>(static_cast<uint32_t>(tamanhoAnel_));
  platform::LineSettings linha;
  if (!port_.Open(porta_)) {
    erroAbertura_ = static_cast<uint32_t>(port_.lastError());
    return false;
  }
  if (!LeConfiguracaoLinha(configuracao_, linha) || !port_.Configure(linha)) {
    erroAbertura_ = static_cast<uint32_t>(port_.lastError() != 0 ? port_.lastError() : EINVAL);
    port_.Close();
    return false;
  }
  erroAbertura_ = 0;
  parar_.Reset();
  lendo_ = true;
  leitor_ = std::thread([this] { LacoLeitura(); });
  return true;
}

void SerialEcf::LacoLeitura() {
  uint8_t recepcao[2048];
  while (!parar_.Cancelled()) {
    // Each read returns with what has arrived, at most 1200 bytes, or after 1200 ms.
    const long n = port_.ReadFor(recepcao, 1200, std::chrono::milliseconds{1200}, &parar_);
    if (n < 0) break;  // the port failed: nothing more arrives, the block waits run out
    if (n > 0) anel_->Escreve(recepcao, static_cast<uint32_t>(n));
  }
}

void SerialEcf::Fecha() {
  if (leitor_.joinable()) {
    parar_.Cancel();
    leitor_.join();
  }
  lendo_ = false;
  port_.Close();
  anel_.reset();
}

int SerialEcf::Escreve(const uint8_t* bytes, uint32_t n) {
  if (!port_.IsOpen()) return 0;
  return port_.Write(bytes, n) == static_cast<long>(n) ? 1 : 0;
}

uint32_t SerialEcf::Le(uint8_t* destino, uint32_t n) { return anel_ ? anel_->Le(destino, n) : 0; }

void SerialEcf::LimpaRecepcao() {
  if (anel_) anel_->Limpa();
}

uint32_t SerialEcf::Contagem() const { return anel_ ? anel_->Contagem() : 0; }

// ---- Ecf ------------------------------------------------------------------------------

Ecf::Ecf(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel)
    : Ecf(kPerfilEcf, porta, configuracao, tamanhoAnel) {}

Ecf::Ecf(const PerfilEcf& perfil, const std::string& porta, const std::string& configuracao,
         int32_t tamanhoAnel)
    : perfil_(perfil) {
  if (porta.empty()) return;
  enlace_ = std::make_unique<SerialEcf>(porta, configuracao, tamanhoAnel);
  erroAbertura_ = enlace_->ErroAbertura();
  portaAberta_ = erroAbertura_ == 0;
}

Ecf::~Ecf() = default;

Qm190::Qm190(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel)
    : Ecf(kPerfilQm190, porta, configuracao, tamanhoAnel) {}
Qm4400::Qm4400(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel)
    : Ecf(kPerfilQm4400, porta, configuracao, tamanhoAnel) {}
Qm270::Qm270(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel)
    : Ecf(kPerfilQm190, porta, configuracao, tamanhoAnel) {}
Qm830::Qm830(const std::string& porta, const std::string& configuracao, int32_t tamanhoAnel)
    : Ecf(kPerfilQm190, porta, configuracao, tamanhoAnel) {}

void Ecf::FechaPorta() {
  if (enlace_) enlace_->Fecha();
  portaAberta_ = false;
}

bool Ecf::SelecionaModelo(std::string_view nome) {
  for (const ModeloEcf& m : TabelaModelosECF) {
    if (std::string_view(m.nome).substr(0, nome.size()) != nome) continue;
    protocoloNovo_ = m.protocoloNovo;
    codigoModelo_ = m.codigo;
    return true;
  }
  return false;
}

uint8_t Ecf::CalculaXor(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t i = 0; i < n; ++i) x ^= bytes[i];
  return x;
}

void Ecf::EnviaComando(const uint8_t* bytes, size_t n) {
  if (!enlace_) return;
  enlace_->Escreve(bytes, static_cast<uint32_t>(n));
  if (perfil_.comandoComXor) {
    const uint8_t x = CalculaXor(bytes, n);
    enlace_->Escreve(&x, 1);
  }
}

bool Ecf::Aguarda(uint32_t alvo, std::chrono::milliseconds pausa, int limite) {
  if (!enlace_) return false;
  for (int i = 0; i < limite && !Parado(); ++i) {
    if (enlace_->Contagem() >= alvo) return true;
    std::this_thread::sleep_for(pausa);
  }
  return enlace_->Contagem() >= alvo;
}

bool Ecf::FalhaBloco() {
  falhaLinha_ = !Parado();
  return false;
}

Ecf::Espera Ecf::AguardaBloco(uint32_t alvo, Prazo fim) {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  if (!enlace_) return Espera::Silencio;
  uint32_t anterior = 0;
  auto desde = std::chrono::steady_clock::now();
  for (int i = 0; i < t.limitePausasBloco && !Parado(); ++i) {
    const uint32_t n = enlace_->Contagem();
    if (n >= alvo) return Espera::Completa;
    if (n == 0 && i >= t.limitePausasPrimeiroByte) return Espera::Silencio;
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= fim) break;
    if (n != anterior) {
      anterior = n;
      desde = agora;
    } else if (n > 0 && agora - desde >= t.silencioResposta) {
      return Espera::Cortada;
    }
    std::this_thread::sleep_for(t.pausaBloco);
  }
  const uint32_t n = enlace_->Contagem();
  return n >= alvo ? Espera::Completa : n == 0 || Parado() ? Espera::Silencio : Espera::Cortada;
}

Ecf::Prazo Ecf::PrazoBloco() const {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  return std::chrono::steady_clock::now() + t.pausaBloco * t.limitePausasBloco;
}

bool Ecf::PreparaTentativa(int tentativa, Prazo fim) {
  if (!enlace_) return false;
  if (tentativa > 0) {
    // What is still coming of the failed answer (or of one the printer sent twice) would be
    // taken for the start of the next: let it come, within the block's one bound.
    const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
    uint32_t anterior = enlace_->Contagem();
    auto desde = std::chrono::steady_clock::now();
    for (int i = 0; i < t.limitePausasBloco && !Parado(); ++i) {
      std::this_thread::sleep_for(t.pausaBloco);
      const uint32_t n = enlace_->Contagem();
      const auto agora = std::chrono::steady_clock::now();
      // A line that never goes quiet within the bound: no try is left.
      if (agora >= fim) return false;
      if (n != anterior) {
        anterior = n;
        desde = agora;
      } else if (agora - desde >= t.silencioResposta) {
        break;
      }
    }
  }
  enlace_->LimpaRecepcao();
  return true;
}

std::string Ecf::LeRegistro(const char* digitos, uint32_t minimo) {
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  std::string comando = "\x1C" "R\xC8";
  comando += digitos;
  if (enlace_) enlace_->LimpaRecepcao();
  EnviaComando(reinterpret_cast<const uint8_t*>(comando.data()), comando.size());
  Aguarda(minimo, t.pausaCurta, t.limitePausasCurtas);
  uint8_t resposta[20];
  const uint32_t n = enlace_ ? enlace_->Le(resposta, sizeof resposta) : 0;
  if (n < minimo) return {};
  // An answer that names a register (':' 'R' and its digits) names this one, or it is
  // another read's.
  if (n >= 5 && resposta[1] == 'R' && std::isdigit(resposta[2]) && std::isdigit(resposta[3]) &&
      std::isdigit(resposta[4]) && std::memcmp(resposta + 2, digitos, 3) != 0) {
    LogFormato("Resposta de outro registrador para o registrador %s", digitos);
    return {};
  }
  return std::string(reinterpret_cast<const char*>(resposta), n);
}

int Ecf::LeModelo() {
  if (protocoloNovo_ == 0) return 1;
  // Ten characters from the sixth byte name the model: all of them are waited for, or a
  // slow line's last one would be missing when the answer is taken.
  const std::string r = LeRegistro("138", 15);
  if (r.size() < 15) return 0;
  const std::string_view nome(r.data() + 5, 10);
  if (nome == "     QM190") return 1;
  if (nome == "    QM4400") return 2;
  return 0;
}

int Ecf::LeConfiguracao() {
  if (protocoloNovo_ == 0) return '2';
  const std::string r = LeRegistro("141", 6);
  if (r.size() < 6) return '2';
  return static_cast<signed char>(r[5]);
}

bool Ecf::ProgramaConfiguracao(int modo, char caractere) {
  if (protocoloNovo_ == 0) return false;
  const TemporizacaoEcf& t = TemporizacaoLeituraEcf();
  const uint8_t comando[4] = {0x1B, 0xBE, static_cast<uint8_t>(modo == 2 ? '2' : '3'),
                              static_cast<uint8_t>(caractere)};
  if (enlace_) enlace_->LimpaRecepcao();
  EnviaComando(comando, sizeof comando);
  Aguarda(2, t.pausaCurta, t.limitePausasCurtas);
  uint8_t resposta[20];
  const uint32_t n = enlace_ ? enlace_->Le(resposta, sizeof resposta) : 0;
  if (n < 2) return false;
  if (resposta[0] == ':' && resposta[1] == '\r') {
    modo_ = modo;
    return true;
  }
  modo_ = LeModelo();
  return false;
}

bool Ecf::LeBlocos(uint8_t* destino, int primeiro, int n) {
  const uint32_t comprimento = perfil_.Comprimento();
  std::vector<uint8_t> resposta(comprimento);
  const size_t tamanho = static_cast<size_t>(perfil_.tamanhoBloco);
  for (int bloco = primeiro; bloco < primeiro + n; ++bloco) {
    std::string comando(perfil_.prefixoBloco, perfil_.tamanhoPrefixo);
    comando += NumeroBloco(bloco);
    bool lido = false;
    // The tries share the block's bound: a printer that keeps answering damaged or slowly
    // ends the block read within it, not within a bound for each try.
    const Prazo fim = PrazoBloco();
    for (int tentativa = 0; tentativa < kTentativas && !lido; ++tentativa) {
      if (!PreparaTentativa(tentativa, fim)) break;
      EnviaComando(reinterpret_cast<const uint8_t*>(comando.data()), comando.size());
      bool outroBloco = false;
    aguarda:
      // The tries are for an answer that came damaged: a printer that does not answer at
      // all is not asked again. The whole answer is waited for (the QM4400's tail comes a
      // little after the rest), and no more than it is taken.
      const Espera espera = AguardaBloco(comprimento, fim);
      if (espera == Espera::Silencio && !outroBloco) return FalhaBloco();
      if (espera != Espera::Completa) continue;
      const uint32_t m = enlace_->Le(resposta.data(), comprimento);
      if (m < comprimento) continue;
      if (perfil_.somaSimples) {
        uint8_t soma = 0;
        for (size_t i = perfil_.cabecalho; i < perfil_.cabecalho + tamanho; ++i)
          soma = static_cast<uint8_t>(soma + resposta[i]);
        lido = soma == resposta[m - 2];
      } else {
        lido = CalculaXor(resposta.data(), m - 1) == resposta[m - 1];
      }
      // A whole answer to another block (one the printer sent twice, late) must not take
      // this block's place: every later block would land one place off.
      const size_t p = perfil_.posicaoNumero;
      const bool desteBloco = resposta[0] == ':' &&
                              std::memcmp(resposta.data() + 1, comando.data() + 2, p - 1) == 0 &&
                              LeNumeroBloco(resposta.data() + p) == (bloco & 0xFFFF);
      if (lido && !desteBloco) {
        // This block's own answer is still owed: it is waited for (within the block's
        // bound), not asked again, however late the other answer came.
        LogFormato("Resposta de outro bloco recebida para o bloco %d", bloco);
        lido = false;
        outroBloco = true;
        goto aguarda;
      }
      if (lido) std::memcpy(destino, resposta.data() + perfil_.cabecalho, tamanho);
    }
    if (!lido) return FalhaBloco();
  }
  return true;
}

bool Ecf::LeBlocosSoftware(int tipo, uint8_t* destino, int primeiro, int n) {
  static constexpr const char* kDigitos[] = {"006", "005", "004"};
  if (tipo < 1 || tipo > 3 || !enlace_) return false;
  // Up to six bytes may come before the answer's ':'.
  uint8_t resposta[kComprimentoSoftware + 6];
  for (int bloco = primeiro; bloco < primeiro + n; ++bloco) {
    std::string comando = "\x1C" "R\xC9";
    comando += kDigitos[tipo - 1];
    comando += NumeroBloco(bloco);
    bool lido = false;
    const Prazo fim = PrazoBloco();
    for (int tentativa = 0; tentativa < kTentativas && !lido; ++tentativa) {
      if (!PreparaTentativa(tentativa, fim)) break;
      EnviaComando(reinterpret_cast<const uint8_t*>(comando.data()), comando.size());
      bool outroBloco = false;
    aguarda:
      Espera espera = AguardaBloco(kComprimentoSoftware, fim);
      if (espera == Espera::Silencio && !outroBloco) return FalhaBloco();
      if (espera != Espera::Completa) continue;
      uint32_t m = enlace_->Le(resposta, kComprimentoSoftware);
      if (m < kComprimentoSoftware) continue;
      const uint8_t* dois = static_cast<const uint8_t*>(std::memchr(resposta, ':', 7));
      if (dois == nullptr) continue;
      const size_t k = static_cast<size_t>(dois - resposta);
      // The answer ends its own length after the ':', and no further.
      if (k > 0) {
        espera = AguardaBloco(static_cast<uint32_t>(k), fim);
        if (espera != Espera::Completa) continue;
        m += enlace_->Le(resposta + m, static_cast<uint32_t>(k));
        if (m < k + kComprimentoSoftware) continue;
      }
      lido = CalculaXor(resposta + k, m - 1 - k) == resposta[m - 1];
      if (lido && std::memcmp(resposta + k + 1, comando.data() + 2, 8) != 0) {
        // A whole answer to another block: this one's is still owed, as in LeBlocos.
        LogFormato("Resposta de outro bloco recebida para o bloco %d", bloco);
        lido = false;
        outroBloco = true;
        goto aguarda;
      }
      if (lido) std::memcpy(destino, resposta + k + 9, 1024);
    }
    if (!lido) return FalhaBloco();
  }
  return true;
}

int Ecf::TamanhoImagem() const { return kTamanhoImagem; }
int Ecf::TamanhoBloco() const { return perfil_.tamanhoBloco; }
int Ecf::NumeroBlocos() const { return perfil_.numeroBlocos; }

}  // namespace kestro
