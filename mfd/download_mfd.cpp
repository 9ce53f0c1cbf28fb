// The detail-tape download. Frames are gathered from what has arrived on the port, each
// wait bounded; the stream goes to RETORNO.TXT of the configured Path and is read back
// from there. The command goes out through the status-checked transport without an answer
// read, so the first frame stays on the line for the reception.
#include "mfd/download_mfd.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "link/config_view.h"
#include "link/limites_leitura.h"
#include "link/serial_link.h"
#include "link/transport.h"
#include "link/transport_log.h"
#include "mfd/comandos_mfd.h"
#include "mfd/decoder_thread.h"
#include "mfd/estado_decodificador.h"
#include "mfd/recepcao.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace kestro::mfd {
namespace {

constexpr uint8_t kAck = 0x06, kNack = 0x15;
constexpr size_t kMaximoQuadro = 65534;
// The first two blocks are completed in a 2500-byte buffer: at most 2498 data bytes each.
constexpr size_t kMaximoBlocoCabecalho = 2498;
constexpr size_t kCompletaNumerico = 49;
constexpr size_t kCompletaTexto = 21;

struct FechaArquivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FechaArquivo>;

// A file written is a work file: created afresh, following no link.
Arquivo Abre(const std::string& caminho, const char* modo) {
  if (modo[0] == 'w') return Arquivo(platform::CreateWorkStream(caminho, modo));
  return Arquivo(std::fopen(platform::ResolvePath(caminho).c_str(), modo));
}

std::string NaPasta(const char* nome) { return std::string(kPastaTrabalho) + nome; }

// The work folder is read back as well as written: used only while no one but the user and
// root may change it, so that what is read back is what was written.
bool PastaTrabalhoFechada() { return platform::FolderOfFileIsClosed(NaPasta("temp.bin")); }

bool Envia(uint8_t byte) { return Kestro_Comunic_EscreverSerial(&byte, 1) == 1; }

// Gathers a frame's n bytes; false when the line stays silent for the data bound, or the
// bytes do not all come within the frame's bound (by its length) or the reception's.
bool LeDados(uint8_t* destino, size_t n, const PrazoLeitura& prazo) {
  const TemporizacaoDownload& t = TemporizacaoDownloadMFD();
  const PrazoLeitura quadro(Temporizacao().poll * t.pollsDados +
                            std::chrono::ceil<std::chrono::milliseconds>(t.porByte * static_cast<int64_t>(n)));
  size_t lidos = 0;
  while (lidos < n) {
    LogFormato("%zu", n - lidos);
    LogTexto(" antes de Ler a porta Serial");
    const size_t veio = LePedacoSerial(destino + lidos, n - lidos, quadro.Polls(prazo.Polls(t.pollsDados)));
    LogTexto(" apos ler a porta serial");
    if (veio == 0) return false;
    lidos += veio;
    if (lidos < n && (quadro.Vencido() || prazo.Vencido())) {
      LogTexto("Quadro nao recebido dentro do prazo");
      return false;
    }
  }
  return true;
}

// The head of a frame: ':' (after at most four bytes of noise), the sequence byte and the
// two length bytes. Every one of them must come: a byte that does not is silence, and the
// search for ':' ends at the first silent read.
struct CabecaQuadro {
  uint8_t inicio = 0, sequencia = 0, alto = 0, baixo = 0;
};
enum class Cabeca { Recebida, SemInicio, Silencio };

Cabeca LeCabecaQuadro(CabecaQuadro& c, const PrazoLeitura& prazo) {
  const int polls = TemporizacaoDownloadMFD().pollsByte;
  for (int i = 0; i < 5; ++i) {
    if (!LeByteSerial(c.inicio, prazo.Polls(polls))) return Cabeca::Silencio;
    if (c.inicio == ':') break;
  }
  if (c.inicio != ':') return Cabeca::SemInicio;
  if (!LeByteSerial(c.sequencia, prazo.Polls(polls)) || !LeByteSerial(c.alto, prazo.Polls(polls)))
    return Cabeca::Silencio;
  LogTexto(" Antes de Chamar a RceberRespostaECFZ");
  const bool veio = LeByteSerial(c.baixo, prazo.Polls(polls));
  LogTexto(" Apos   Chamar a RceberRespostaECFZ");
  return veio ? Cabeca::Recebida : Cabeca::Silencio;
}

// A COO as the command takes it: six characters, '0'-filled on the left; a longer one keeps
// its first six. Only digits.
std::optional<std::string> Coo(const char* texto) {
  if (texto == nullptr || texto[0] == '\0') return std::nullopt;
  std::string s(texto, strnlen(texto, 64));
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  if (s.size() > 6) s.resize(6);
  return std::string(6 - s.size(), '0') + s;
}

// A date's digits, separators removed: exactly DDMMYY.
std::optional<std::string> Data(const char* texto) {
  if (texto == nullptr) return std::nullopt;
  std::string digitos;
  for (const char* p = texto; *p != '\0' && digitos.size() <= 8; ++p)
    if (*p >= '0' && *p <= '9') digitos += *p;
  if (digitos.size() != 6) return std::nullopt;
  return digitos;
}

std::string DataLeitura(const std::string& ddmmyy) {
  return "20" + ddmmyy.substr(4, 2) + ddmmyy.substr(2, 2) + ddmmyy.substr(0, 2);
}

// A register read by its width: the answer is ':' and four characters, the register's
// characters and CR, and the transport takes no answer of another length.
struct Registro {
  std::optional<std::string> valor;
  bool semResposta = false;  // nothing usable came: silence, noise, a cut or malformed answer
};
Registro LeRegistro(int numero, size_t largura) {
  DefineErroExtendido("");
  Registro r{LeRegistrador(numero, static_cast<int>(5 + largura + 1), largura)};
  // A refusal leaves the printer's own error digits; anything else is the line's.
  const std::string_view erro = Status().ErroExtendido;
  r.semResposta = !r.valor && (erro.empty() || erro == "999");
  if (r.semResposta) LogFormato("Registrador %03d sem resposta", numero);
  return r;
}

// Characters de..de+n-1 (1-based) of a register, or the value for "not read".
std::string Campo(const std::optional<std::string>& registro, size_t de, size_t n, const char* semLeitura) {
  if (!registro || registro->size() < de - 1 + n) return semLeitura;
  return registro->substr(de - 1, n);
}

std::string Oito(const std::string& s) {
  std::string r = s.substr(0, 8);
  return r + std::string(8 - r.size(), '0');
}

struct Bloco {
  uint16_t cabecalho = 0;
  std::vector<uint8_t> dados;
};

bool LeBloco(std::FILE* f, Bloco& b) {
  uint8_t h[2];
  if (std::fread(h, 1, 2, f) != 2) return false;
  b.cabecalho = static_cast<uint16_t>(h[0] << 8 | h[1]);
  const size_t n = b.cabecalho & 0x7FFF;
  if (n > kMaximoBlocoCabecalho) return false;
  b.dados.resize(n);
  return std::fread(b.dados.data(), 1, n, f) == n;
}

bool EscreveBloco(std::FILE* f, uint16_t cabecalho, const std::vector<uint8_t>& dados, const std::string& mais) {
  const uint8_t h[2] = {static_cast<uint8_t>(cabecalho >> 8), static_cast<uint8_t>(cabecalho & 0xFF)};
  return std::fwrite(h, 1, 2, f) == 2 && std::fwrite(dados.data(), 1, dados.size(), f) == dados.size() &&
         std::fwrite(mais.data(), 1, mais.size(), f) == mais.size();
}

}  // namespace

TemporizacaoDownload& TemporizacaoDownloadMFD() {
  static TemporizacaoDownload t;
  return t;
}

int Kestro_MFD_RecebeDownload() {
  const TemporizacaoDownload& t = TemporizacaoDownloadMFD();
  LogTexto("Entrada da Funcao : Kestro_MFD_EscrevePDFArquivo");
  if (!Kestro_Comunic_CriaArquivoRetorno()) {
    LogTexto("ERRO: Erro ao Abrir Arquivo Retorno");
    return 0;
  }
  LogTexto("Atualizando status do comando");
  LogTexto("Recebendo resposta do ECF e Gravando no Arquivo");
  std::vector<uint8_t> quadro(kMaximoQuadro + 2);
  const PrazoLeitura prazo(LimiteTempo("DownloadTotalSeconds", t.limiteTotal));
  uint8_t esperado = 0;
  bool algumAceito = false;
  int repeticoes = 0;
  // Why the reception ended early: the line (silence, noise, a frame out of order, one
  // that stays damaged) or the return file. Only the line's failures are the printer's.
  enum class Falha { Nenhuma, Linha, Arquivo } falha = Falha::Nenhuma;
  for (;;) {
    CabecaQuadro c;
    if (LeCabecaQuadro(c, prazo) != Cabeca::Recebida) {
      LogFormato("Cabecalho do quadro %u nao recebido", esperado);
      falha = Falha::Linha;
      break;
    }
    // The frame just taken, sent again by a printer that missed its ACK: acknowledged
    // again and dropped.
    const bool repetido = algumAceito && c.sequencia == static_cast<uint8_t>(esperado - 1);
    if (c.sequencia != esperado && !repetido) {
      LogFormato("Sequencia %u fora de ordem, esperada %u", c.sequencia, esperado);
      falha = Falha::Linha;
      break;
    }
    const size_t n = static_cast<size_t>(c.alto) << 8 | c.baixo;
    if (n == 0 && !repetido) break;
    if (n > kMaximoQuadro) {
      LogFormato("Quadro de %zu bytes recusado", n);
      falha = Falha::Linha;
      break;
    }
    if (n > 0 && !LeDados(quadro.data(), n + 2, prazo)) {
      LogFormato("Quadro de %zu bytes nao recebido", n);
      falha = Falha::Linha;
      break;
    }
    uint8_t x = c.inicio ^ c.sequencia ^ c.alto ^ c.baixo;
    for (size_t i = 0; n > 0 && i < n + 2; ++i) x ^= quadro[i];
    Kestro_Comunic_LimpaSerial();
    // A printer that keeps sending the same frame (damaged or repeated) gives up the
    // reception after the same count.
    if (x != 0 || repetido) {
      if (repetido) LogFormato("Quadro %u repetido", c.sequencia);
      const uint8_t resposta = x == 0 ? kAck : kNack;
      LogTexto(resposta == kAck ? " Antes de mandar o ACK" : " Antes de mandar o NACK");
      const bool enviado = Envia(resposta);
      LogTexto(resposta == kAck ? " Apos Mandar o ACK" : " Apos Mandar o NACK");
      if (!enviado || ++repeticoes > t.repeticoesQuadro) {
        falha = Falha::Linha;
        break;
      }
      continue;
    }
    if (Kestro_Comunic_EscreverRetorno(quadro.data(), n) != 1) {
      falha = Falha::Arquivo;
      break;
    }
    ++esperado;
    algumAceito = true;
    repeticoes = 0;
    LogTexto(" Antes de mandar o ACK");
    const bool enviado = Envia(kAck);
    LogTexto(" Apos Mandar o ACK");
    if (!enviado) {
      falha = Falha::Linha;
      break;
    }
  }
  // Only a whole reception takes the name RETORNO.TXT; the stream read back below is it.
  if (falha != Falha::Nenhuma) {
    DescartaArquivoRetorno();
  } else if (!FechaArquivoRetorno()) {
    falha = Falha::Arquivo;
  }
  // A printer that stopped answering, or whose frames could not be taken, is a failure of
  // the line, never an empty range.
  if (falha == Falha::Linha) DefineErroExtendido("999");
  if (falha != Falha::Nenhuma) return 0;

  const std::string retorno = CaminhoRetorno();
  const int64_t tamanho = TamanhoArquivo(retorno);
  LogTexto(" Tamnaho");
  LogFormato("%lld", static_cast<long long>(tamanho));
  if (tamanho == 0) {
    platform::ShowMessageBox("Não há dados na MFD neste período!", "Zemic Kestro",
                             platform::kMbOk | platform::kMbIconInformation);
    return 0;
  }
  // The body without its 20 leading and 9 closing bytes, as the Z command keeps it.
  if (tamanho < 29 || !PastaTrabalhoFechada() ||
      !CopiaTrecho(retorno, NaPasta("ArquivoLimpo.bin"), 20, static_cast<uint64_t>(tamanho - 29))) {
    LogTexto(" Return False porque nao leu nada do arquivo");
    return 0;
  }
  return 1;
}

int Kestro_MFD_CompletaCabecalhoDownload(const char* arquivo) {
  if (arquivo == nullptr) return 0;
  Arquivo entrada = Abre(arquivo, "rb");
  Bloco numerico, texto;
  if (!entrada || !LeBloco(entrada.get(), numerico) || !LeBloco(entrada.get(), texto)) return 0;
  // The first block is numeric and the second the texts; anything else is no download stream.
  if ((numerico.cabecalho & 0x8000) != 0 || (texto.cabecalho & 0x8000) == 0) return 0;

  // The serial number follows the 64th text of the header; when it is the printer's own
  // (register 078), the header is completed from the printer's registers.
  size_t posicao = 0;
  int ff = 0;
  for (size_t i = 0; i < texto.dados.size() && ff < 64; ++i)
    if (texto.dados[i] == 0xFF && ++ff == 64) posicao = i + 1;
  if (ff < 64) return 0;
  // A printer that stops answering here gives no header: zeros in its place would reach the
  // decoded header and the record files as the printer's values. A serial number the printer
  // refuses is one that does not match (the header keeps its values for "not read"); once it
  // matched, the first register that gives no value, unanswered or refused, fails the
  // completion (the later ones are not waited for), with "999" or the printer's own digits.
  std::optional<std::string> r094, r080, r093, r085;
  const Registro r078 = LeRegistro(78, 20);
  if (r078.semResposta) {
    DefineErroExtendido("999");
    return 0;
  }
  if (r078.valor && posicao + 20 <= texto.dados.size() &&
      std::memcmp(texto.dados.data() + posicao, r078.valor->data(), 20) == 0) {
    for (auto [numero, largura, destino] : {std::tuple{94, size_t{2}, &r094}, std::tuple{80, size_t{20}, &r080},
                                            std::tuple{93, size_t{21}, &r093}, std::tuple{85, size_t{21}, &r085}}) {
      const Registro r = LeRegistro(numero, largura);
      if (!r.valor) {
        if (r.semResposta) DefineErroExtendido("999");
        LogFormato("Registrador %03d sem valor: cabecalho nao completado", numero);
        return 0;
      }
      *destino = r.valor;
    }
  }
  std::string usuario = r094 ? r094->substr(0, 2) : "00";
  for (char& c : usuario)
    if (c == ' ') c = '0';
  usuario = std::string(2 - usuario.size(), '0') + usuario;
  const EstadoDecodificador& e = EstadoMFD();
  const std::string completaNumerico = Campo(r085, 1, 8, "00000000") + Campo(r085, 9, 6, "000000") + usuario +
                                       Campo(r093, 1, 8, "00000000") + Campo(r093, 9, 6, "000000") +
                                       Campo(r093, 19, 3, "000") + Oito(e.Dados.LeituraIni) +
                                       Oito(e.Dados.LeituraFim);
  std::string marca = r080 ? r080->substr(0, 20) : std::string();
  marca.resize(20, ' ');
  const std::string completaTexto = marca + '\xFF';

  const std::string temporario = NaPasta("temp.bin");
  if (!PastaTrabalhoFechada()) return 0;
  {
    Arquivo saida = Abre(temporario, "wb");
    if (!saida) return 0;
    const uint16_t h1 = static_cast<uint16_t>(numerico.dados.size() + kCompletaNumerico);
    const uint16_t h2 = static_cast<uint16_t>((texto.dados.size() + kCompletaTexto) | 0x8000);
    if (!EscreveBloco(saida.get(), h1, numerico.dados, completaNumerico) ||
        !EscreveBloco(saida.get(), h2, texto.dados, completaTexto))
      return 0;
    std::vector<char> pedaco(2500);
    for (;;) {
      const size_t n = std::fread(pedaco.data(), 1, pedaco.size(), entrada.get());
      if (n > 0 && std::fwrite(pedaco.data(), 1, n, saida.get()) != n) return 0;
      if (n < pedaco.size()) break;
    }
    if (std::ferror(entrada.get()) || std::fclose(saida.release()) != 0) return 0;
  }
  entrada.reset();
  // The caller's stream is replaced only by the whole completed one: a copy that fails
  // leaves it as it was.
  platform::SweepBeside(arquivo);  // what a completion killed there left
  return platform::CopyFileWhole(temporario, arquivo) ? 1 : 0;
}

}  // namespace kestro::mfd

using namespace kestro;
using namespace kestro::mfd;

KESTRO_EXPORT int Kestro_MFD_DownloadMemoriaFiscal(const char* primeiro, const char* ultimo, int tipo) {
  EstadoDecodificador& e = EstadoMFD();
  // The reading interval is the decoder's: a download never overlaps a decode.
  if (TrabalhoEmCurso()) {
    LogTexto("Download recusado: decodificacao em andamento");
    return 0;
  }
  e.Dados.LeituraIni.clear();
  e.Dados.LeituraFim.clear();
  e.TipoIntervaloMFD = tipo;
  Kestro_Comunic_LimpaSerial();
  LogTexto("Entrada da Funcao Kestro_MFD_LeituraMemoriaFiscal");

  const auto de = tipo == 1 ? Coo(primeiro) : Data(primeiro);
  const auto ate = tipo == 1 ? Coo(ultimo) : Data(ultimo);
  if (!de || !ate) {
    LogTexto("Saida da Funcao Kestro_MFD_LeituraMemoriaFiscal por Intervalo Invalido");
    return 0;
  }
  std::string comando = "\x1C" "R\xC9";
  comando += tipo == 1 ? "0072" : "0071";
  comando += *de + *ate;
  if (tipo == 1) {
    e.Dados.LeituraIni = "00" + *de;
    e.Dados.LeituraFim = "00" + *ate;
  } else {
    e.Dados.LeituraIni = DataLeitura(*de);
    e.Dados.LeituraFim = DataLeitura(*ate);
  }
  LogFormato("Comando de Download %s", comando.c_str());

  // No answer is read after the command: its answer is the frames. The transport clears
  // SemResposta only when the command went out.
  SemResposta() = true;
  const int enviado = EnviaComandoComXor(reinterpret_cast<const uint8_t*>(comando.data()), comando.size());
  const bool saiu = !SemResposta();
  SemResposta() = false;
  if (enviado != 1 || !saiu) {
    LogTexto("Saida da Funcao Kestro_MFD_LeituraMemoriaFiscal: comando nao enviado");
    return 0;
  }
  const int recebido = Kestro_MFD_RecebeDownload();
  Envia(kAck);
  if (recebido != 1) return 0;
  const std::string retorno = CaminhoRetorno();
  if (Kestro_MFD_CompletaCabecalhoDownload(retorno.c_str()) != 1) return 0;
  if (Kestro_MFD_LeituraMF_SeparaAlfaNumerico(retorno.c_str()) != 1) return 0;
  // A serial number the printer refused left its digits: the download is whole all the same.
  DefineErroExtendido("");
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_LeituraMF_SeparaAlfaNumerico(const char* arquivo) {
  if (arquivo == nullptr) return 0;
  // Both streams are written beside the earlier pair and put in its place only once the
  // whole file was split: a failed split keeps the earlier MFD1.bin and MFD2.bin.
  Arquivo entrada = Abre(arquivo, "rb");
  platform::WholeFile mfd1, mfd2;
  if (!entrada || !PastaTrabalhoFechada()) return 0;
  platform::SweepBeside(NaPasta("MFD1.bin"));  // what a split killed here left
  if (!mfd1.Open(NaPasta("MFD1.bin")) || !mfd2.Open(NaPasta("MFD2.bin"))) return 0;
  std::vector<uint8_t> bloco(65536);
  for (;;) {
    uint8_t h[2];
    const size_t veio = std::fread(h, 1, 2, entrada.get());
    if (veio == 0) break;
    if (veio != 2) return 0;  // a header cut in half
    const bool texto = (h[0] & 0x80) != 0;
    const size_t n = (static_cast<size_t>(h[0] & 0x7F) << 8) | h[1];
    if (std::fread(bloco.data(), 1, n, entrada.get()) != n) return 0;  // a cut last block
    if (!(texto ? mfd2 : mfd1).Write(bloco.data(), n)) return 0;
  }
  if (std::ferror(entrada.get())) return 0;
  // The two are one capture: they take their names together or neither does, across a kill too.
  platform::WholeFileGroup par;
  par.Add(mfd1);
  par.Add(mfd2);
  return par.CommitAll() == nullptr ? 1 : 0;
}
