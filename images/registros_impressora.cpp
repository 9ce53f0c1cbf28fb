// E01, E02 and E03 record files from the printer's registers, and E01 of a detail-tape
// memory read with ESC 0xEC and a fiscal-memory image.
#include "images/registros_impressora.h"

#include <cstring>
#include <optional>

#include "images/arquivo_registro.h"
#include "images/bcd.h"
#include "images/enlace_impressora.h"
#include "images/linha_registro.h"
#include "images/lmf.h"

namespace kestro {
namespace {

// The answer buffer after a query: the transport fills it with "0" characters before
// each query, so a byte that did not arrive reads "0".
class Resposta {
 public:
  // Without an answer the buffer is empty, so every Byte reads '0'.
  explicit Resposta(std::optional<std::string> r) : bytes_(r ? std::move(*r) : std::string()) {}
  char Byte(size_t i) const { return i < bytes_.size() ? bytes_[i] : '0'; }
  // Bytes inicio to fim (inclusive) up to a zero byte.
  std::string Texto(size_t inicio, size_t fim) const {
    std::string t;
    // The range is inclusive and stops at the first zero byte (not at '0'), so Texto(5, 24) gives
    // at most 20 characters.
    for (size_t i = inicio; i <= fim && Byte(i) != 0; ++i) t += Byte(i);
    return t;
  }

 private:
  std::string bytes_;
};

Resposta Registrador(int registrador, int tamanho) {
  return Resposta(EnlaceImpressoraAtual().LeRegistrador(registrador, tamanho));
}

// Cuts to largura, then pads on the right, or on the left when esquerda is set. For example,
// Ajusta("12", 6, '0', true) gives "000012".
std::string Ajusta(std::string t, size_t largura, char enchimento = ' ', bool esquerda = false) {
  if (t.size() > largura) t.resize(largura);
  if (esquerda)
    t.insert(0, largura - t.size(), enchimento);
  else
    t.append(largura - t.size(), enchimento);
  return t;
}

// Keeps only the digits and then blank-pads or cuts them. For example, "12.345.678/0001-90" gives
// "12345678000190".
std::string Digitos(const std::string& t, size_t largura) {
  std::string d;
  for (char c : t)
    if (c >= '0' && c <= '9') d += c;
  return Ajusta(d, largura);
}

// Trims spaces at both ends. An all-blank or empty text gives an empty string.
std::string Apara(const std::string& t) {
  const size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

int GravaLinha(const ContextoRegistros& contexto, const char* nome, const std::string& linha) {
  ArquivoRegistro arquivo;
  if (!arquivo.Abre(contexto.pasta + nome)) return kErroAbrirArquivo;
  // The whole line, including its "\r\n", is written with its own length.
  if (!arquivo.Grava(linha, linha.size())) return kErroGravarArquivo;
  return arquivo.Fecha() ? kRegistroGravado : kErroGravarArquivo;
}

// Field widths are set by the callers, not here.
std::string LinhaE01(const CamposImpressoraE01& c) {
  return "E01" + c.fabricacao + c.letra + c.tipo + c.marca + c.modelo + c.versao + c.data +
         c.hora + c.sequencia + c.cnpj + c.decimais + c.origem + "\r\n";
}

}  // namespace

// c is cleared first and keeps what is read here, so E02 and E03 reuse its fabricacao, letra,
// modelo, cnpj and ie. Run this before them. When the port is not ready, the result is 0 and
// nothing is written.
int GravaE01DaImpressora(const ContextoRegistros& contexto, const std::string& origem,
                         CamposImpressoraE01& c) {
  c = CamposImpressoraE01{};
  if (EnlaceImpressoraAtual().PreparaPorta() != 1) return 0;
  c.cnpj = Digitos(Registrador(90, 20).Texto(5, 24), 14);
  c.fabricacao = Ajusta(Registrador(78, 20).Texto(5, 24), 20);
  c.letra = " ";
  c.tipo = "ECF-IF ";
  c.marca = Ajusta(Registrador(80, 20).Texto(5, 24), 20);
  const Resposta modelo = Registrador(81, 20);
  // When byte 7 is blank, bytes 5–6 and 8–21 are joined, dropping that blank. Otherwise bytes 5–24
  // are used.
  const std::string m =
      modelo.Byte(7) == ' ' ? modelo.Texto(5, 6) + modelo.Texto(8, 21) : modelo.Texto(5, 24);
  c.modelo = Ajusta(Apara(m), 20);
  c.versao = Ajusta(Registrador(83, 6).Texto(5, 10), 10);
  const Resposta dataHora = Registrador(85, 14);
  // Register 85 holds the date in bytes 5–12 and the time in bytes 13–18.
  c.data = Ajusta(dataHora.Texto(5, 12), 8);
  c.hora = Ajusta(dataHora.Texto(13, 18), 6);
  c.sequencia = Ajusta(Registrador(107, 3).Texto(5, 7), 3);
  c.cnpj = Digitos(Registrador(90, 40).Texto(5, 24), 14);
  c.ie = Digitos(Registrador(91, 20).Texto(5, 24), 14);
  const Resposta decimais = Registrador(139, 7);
  // Two raw answer bytes; a missing byte reads '0'.
  c.decimais = std::string{decimais.Byte(5), decimais.Byte(6)};
  c.origem = Ajusta(origem, 3);
  return GravaLinha(contexto, "E1.txt", LinhaE01(c));
}

int GravaE02DaImpressora(const ContextoRegistros& contexto, CamposImpressoraE01& c) {
  c.nome = Ajusta(Registrador(87, 40).Texto(5, 44), 40);
  c.endereco = Ajusta(Registrador(89, 69).Texto(5, 73), 120);
  const Resposta usuario = Registrador(93, 21);
  c.dataUsuario = Ajusta(usuario.Texto(5, 12), 8);
  c.horaUsuario = Ajusta(usuario.Texto(13, 18), 6);
  // Numeric fields are zero-padded on the left. For example, a CRO of "042" becomes "000042".
  c.cro = Ajusta(usuario.Texto(19, 21), 6, '0', true);
  c.grandeTotal = Ajusta(Registrador(1, 18).Texto(5, 22), 18, '0', true);
  c.usuario = Ajusta(Registrador(94, 2).Texto(5, 6), 2, '0', true);
  const std::string linha = "E02" + Ajusta(c.fabricacao, 20) + Ajusta(c.letra, 1) +
                            Ajusta(c.modelo, 20) + Ajusta(c.cnpj, 14) + Ajusta(c.ie, 14) +
                            c.nome + c.endereco + c.dataUsuario + c.horaUsuario + c.cro +
                            c.grandeTotal + c.usuario + "\r\n";
  return GravaLinha(contexto, "E2.txt", linha);
}

int GravaE03(const ContextoRegistros& contexto, const CamposImpressoraE01& c) {
  // After the prefix fields taken from c, the rest of the line is fixed blanks and zeros.
  const std::string linha = "E03" + c.fabricacao + c.letra + c.modelo + "00" + std::string(8, ' ') +
                            std::string(6, ' ') + std::string(14, '0') + std::string(14, ' ') +
                            std::string(18, '0') + "\r\n";
  return GravaLinha(contexto, "E3.txt", linha);
}

int GravaE01Mfd(const ContextoRegistros& contexto, const std::string& origem,
                const std::string& imagem, CamposImpressoraE01& c) {
  c = CamposImpressoraE01{};
  EnlaceImpressora& enlace = EnlaceImpressoraAtual();
  const int porta = enlace.PreparaPorta();
  // A negative port result gives -1, and any other result that is not ready gives 0.
  if (porta != 1) return porta < 0 ? -1 : 0;
  const Resposta r(enlace.EnviaComando(std::string("\x1B\xEC", 2), 25));
  // The ESC 0xEC answer gives the serial in bytes 2–9, the version in 10–13 and the sequence in
  // 14–16.
  c.fabricacao = Ajusta(r.Texto(2, 9), 20);
  c.versao = Ajusta(r.Texto(10, 13), 10);
  c.sequencia = Ajusta(r.Texto(14, 16), 3);
  c.letra = "0";
  c.tipo = "ECF-IF ";

  // The image of the last record run; without one the file is not written.
  Lmf leitor;
  if (imagem.empty() || !leitor.AbreImagem(imagem)) return kErroAbrirArquivo;
  uint8_t cabecalho[32];
  leitor.LeImagem(0, cabecalho, sizeof cabecalho);
  // The first 16 header bytes are the brand, and the next 16 are the model, trimmed.
  c.marca = Ajusta(TextoFixo(reinterpret_cast<const char*>(cabecalho), 16), 20);
  c.modelo = Ajusta(Apara(TextoFixo(reinterpret_cast<const char*>(cabecalho) + 16, 16)), 20);
  uint8_t versao[16];
  int ultima = -1;
  // Up to 15 version slots of 16 bytes start at 512. The last one before a 0xFF mark gives the
  // date (BCD bytes 6–8) and the time (bytes 9 onward).
  for (int i = 0; i < 15; ++i) {
    uint8_t slot[16];
    leitor.LeImagem(512 + 16 * i, slot, sizeof slot);
    if (slot[0] == 0xFF) break;
    std::memcpy(versao, slot, sizeof versao);
    ultima = i;
  }
  if (ultima >= 0) {
    c.data = Ajusta(DigitosBcd(versao + 6, 3), 8);
    c.hora = HoraBcd(versao + 9);  // without the summer-time bit
  } else {
    c.data = std::string(8, ' ');
    c.hora = std::string(6, ' ');
  }
  c.cnpj = std::string(14, ' ');
  c.ie = std::string(14, ' ');
  // Up to 51 user records of 80 bytes start at 4096. The last one read supplies the CNPJ (bytes
  // 10–29) and the IE (30–49), and both stay blank when there are none.
  for (int i = 0; i < 51; ++i) {
    uint8_t usuario[80];
    leitor.LeImagem(4096 + 80 * i, usuario, sizeof usuario);
    if (usuario[0] == 0xFF) break;
    c.cnpj = Digitos(TextoFixo(reinterpret_cast<const char*>(usuario) + 10, 20), 14);
    c.ie = Digitos(TextoFixo(reinterpret_cast<const char*>(usuario) + 30, 20), 14);
  }
  c.decimais = "00";
  int64_t posicao = 0xFFFD0;
  std::array<uint8_t, 64> evento{};
  // Every event read whose first byte is 4 overwrites decimais, so the last one read wins. For
  // example, bytes 12 and 13 holding 2 and 3 give "23".
  for (int n = 0; n < imagem_mf::kMaxEventosPulados && leitor.LeEventoAnterior(posicao, evento); ++n)
    if (evento[0] == 4) c.decimais = {static_cast<char>('0' + evento[12]), static_cast<char>('0' + evento[13])};
  c.origem = Ajusta(origem, 3);
  return GravaLinha(contexto, "E1.txt", LinhaE01(c));
}

}  // namespace kestro
