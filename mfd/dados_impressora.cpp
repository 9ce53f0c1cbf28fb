// Printer data of the last decode. Read by the consumer after item 998, while the
// decoder waits in the hand-over, or after the decode: the mailbox orders the accesses.
#include "mfd/dados_impressora.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mfd/estado_decodificador.h"
#include "mfd/usuarios_imagem.h"

namespace kestro::mfd {
namespace {

// The rate table handed to the consumer: kAliquotasDevolvidas entries, zero-filled at start,
// written by Kestro_MFD_MandaAliq and emptied again by LimpaAliquotasDevolvidas.
AliquotaDevolvida g_aliquotas[kAliquotasDevolvidas]{};

// A field never read has no bytes behind it (a null data pointer): only a non-empty one is
// copied.
void Copia(char* destino, std::string_view campo) {
  if (destino == nullptr) return;
  if (!campo.empty()) std::memcpy(destino, campo.data(), campo.size());
  // The terminator is written even for an empty field, so the buffer then reads as an empty text.
  destino[campo.size()] = '\0';
}

// Writes the field's bytes with no terminator, so whatever the caller had after them stays as it
// was, as the tests' blank-filled buffers show.
void CopiaSemFim(char* destino, std::string_view campo) {
  if (destino != nullptr && !campo.empty()) std::memcpy(destino, campo.data(), campo.size());
}

// Exactly n bytes: the field, NUL bytes after it when it is shorter.
void CopiaLargura(char* destino, std::string_view campo, size_t n) {
  if (destino == nullptr) return;
  // A longer field is cut at n bytes: with n 6, "1180012" gives "118001" and no NUL.
  const size_t t = std::min(campo.size(), n);
  if (t > 0) std::memcpy(destino, campo.data(), t);
  std::memset(destino + t, 0, n - t);
}

// Each slot from primeiro to ultimo, ends included, is followed by a 0xFF byte, and one NUL closes
// the whole: slots 0 to 20 holding "TOT00" to "TOT20" give 21 × 6 = 126 bytes and the NUL, and an
// empty slot gives a lone 0xFF.
template <size_t N>
void Junta(char* destino, const std::array<std::string, N>& slots, int primeiro, int ultimo) {
  if (destino == nullptr) return;
  size_t n = 0;
  for (int i = primeiro; i <= ultimo; ++i) {
    const std::string& t = slots[static_cast<size_t>(i)];
    std::memcpy(destino + n, t.data(), t.size());
    n += t.size();
    destino[n++] = static_cast<char>(0xFF);
  }
  destino[n] = '\0';
}

// Printer control codes out of an owner text (at most 300 characters kept).
std::string RetiraControles(const char* texto, size_t n) {
  std::string saida;
  // Bytes 10, 13, 14, 15, 18, 20 and 24 are dropped, and output stops growing at 300 bytes.
  for (size_t i = 0; i < n && saida.size() < 300; ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    switch (c) {
      case 10: case 13: case 14: case 15: case 18: case 20: case 24:
        break;
      case 27: {
        // An ESC that is the last byte ends the text there: "LOJA\x1B" gives "LOJA".
        if (i + 1 >= n) return saida;
        const char seguinte = texto[i + 1];
        // ESC followed by '-', 'E', 'G' or 'W' takes one parameter byte, so three bytes go; any
        // other ESC drops two. The '\0' check is needed because strchr also finds the terminator
        // of "-EGW". Trace: "AB\x1BE1CD\x0EEF\r\n\x1BxG" gives "ABCDEFG".
        const size_t salto = std::strchr("-EGW", seguinte) != nullptr && seguinte != '\0' ? 3 : 2;
        // A sequence cut by the end of the text drops the rest of the text with it.
        if (i + salto > n) return saida;
        i += salto - 1;
        break;
      }
      default:
        saida += static_cast<char>(c);
    }
  }
  return saida;
}

// The cleaned text goes out without a terminator.
void CopiaSemControles(char* destino, const std::string& campo) {
  CopiaSemFim(destino, RetiraControles(campo.data(), campo.size()));
}

// A digit gives a one-byte view into the static table, which outlives the call; anything else, a
// '\0' included, gives an empty view, so Copia writes only the terminator.
std::string_view Flag(char c) {
  static const char digitos[] = "0123456789";
  if (c >= '0' && c <= '9') return {digitos + (c - '0'), 1};
  return {};
}

// The value is written in decimal with its terminator: 123 becomes "123".
void Decimal(char* destino, int32_t valor) {
  if (destino != nullptr) std::sprintf(destino, "%d", valor);
}

}  // namespace

AliquotaDevolvida* AliquotasDevolvidas() { return g_aliquotas; }

void LimpaAliquotasDevolvidas() {
  for (auto& a : g_aliquotas) a = AliquotaDevolvida{};
}

}  // namespace kestro::mfd

using kestro::mfd::g_aliquotas;

// Copies each field of the last decode's printer data into the caller's buffer; a null pointer
// skips that field. The three owner texts lose their printer controls and get no terminator, the
// name lists are joined with 0xFF, and the result is always 1.
KESTRO_EXPORT int Kestro_MFD_DadosdoEcf(
    char* operador, char* loja, char* razaoSocial, char* nomeFantasia, char* endereco,
    char* tabelaGT, char* moeda, char* reservado1, char* reservado2, char* totalizadores,
    char* relatorioX, char* relatorios, char* reservado3, char* formasPagamento, char* numeroSerie,
    char* cnpj, char* ie, char* im, char* modelo, char* campoZ, char* horarioVerao, char* digitoZ1,
    char* digitoZ2, char* numeroEcf, char* versao, char* casasQuantidade, char* casasPreco,
    char* aliquotas, char* gtInicioDia, char* aberturaZ) {
  using namespace kestro::mfd;
  const kestro::DadosImpressoraMFD& d = kestro::EstadoMFD().Dados;
  Copia(operador, d.Operador);
  Copia(loja, d.Loja);
  CopiaSemControles(razaoSocial, d.RazaoSocial);
  CopiaSemControles(nomeFantasia, d.NomeFantasia);
  CopiaSemControles(endereco, d.Endereco);
  Copia(tabelaGT, d.TabelaGT);
  Copia(moeda, d.Moeda);
  Copia(reservado1, d.TextoReservado1);
  Copia(reservado2, d.TextoReservado2);
  // Totalizer names 0 to 20: 21 names, each followed by 0xFF.
  Junta(totalizadores, d.NomesTotalizadores, 0, 20);
  // Report name 1 goes out alone; names 2 to 20 follow as one joined list.
  Copia(relatorioX, d.NomesRelatorios[1]);
  Junta(relatorios, d.NomesRelatorios, 2, 20);
  Copia(reservado3, d.TextoReservado3);
  // Payment names 1 to 21, so slot 0 is never handed out.
  Junta(formasPagamento, d.NomesFormasPagamento, 1, 21);
  Copia(numeroSerie, d.NumeroSerie);
  Copia(cnpj, d.CNPJ);
  Copia(ie, d.IE);
  Copia(im, d.IM);
  Copia(modelo, d.CodigoImpressora);
  Copia(campoZ, d.CampoImpressoraZ);
  Copia(horarioVerao, Flag(d.Flags[0]));
  Copia(digitoZ1, d.DigitoZ1);
  Copia(digitoZ2, d.DigitoZ2);
  Copia(numeroEcf, d.NumeroECF);
  // The version is padded or cut to six bytes, then split in pairs: "010400" becomes "01.04.00",
  // eight bytes with no terminator.
  char seis[6];
  CopiaLargura(seis, d.Versao, 6);
  const char v[8] = {seis[0], seis[1], '.', seis[2], seis[3], '.', seis[4], seis[5]};
  CopiaSemFim(versao, std::string_view(v, sizeof v));
  Copia(casasQuantidade, Flag(d.CasasDecimais[0]));
  Copia(casasPreco, Flag(d.CasasDecimais[1]));
  if (aliquotas != nullptr) {
    // Rates 1 to 16 at six bytes each, 96 bytes in all, entry i at offset (i − 1) × 6, each
    // NUL-padded: "11800" fills 5 bytes and one NUL.
    for (size_t i = 1; i <= 16; ++i) CopiaLargura(aliquotas + (i - 1) * 6, d.TabelaAliquotas[i], 6);
  }
  Copia(gtInicioDia, d.GTInicioDia);
  Copia(aberturaZ, d.AberturaZ);
  return 1;
}

// Every field goes out with no terminator, so the caller's fill after each stays. The two reading
// numbers are exactly eight bytes each. The result is always 1.
KESTRO_EXPORT int Kestro_MFD_DadosdoEcfExtendido(char* numeroUsuario, char* marca, char* numeroEcf,
                                                 char* modelo, char* dataSb, char* horaSb,
                                                 char* dataUsr, char* horaUsr, char* croUsr,
                                                 char* leituraIni, char* leituraFim) {
  using namespace kestro::mfd;
  const kestro::DadosImpressoraMFD& d = kestro::EstadoMFD().Dados;
  CopiaSemFim(numeroUsuario, d.NumeroUsuario);
  CopiaSemFim(marca, d.Marca);
  CopiaSemFim(numeroEcf, d.NumeroECF);
  if (modelo != nullptr) {
    CopiaSemFim(modelo, d.CodigoImpressora);
    // With an empty model, the blank alone lands at offset 0.
    modelo[d.CodigoImpressora.size()] = ' ';  // the blank takes the place of the terminator
  }
  CopiaSemFim(dataSb, d.DataSb);
  CopiaSemFim(horaSb, d.HoraSb);
  CopiaSemFim(dataUsr, d.DataUsr);
  CopiaSemFim(horaUsr, d.HoraUsr);
  CopiaSemFim(croUsr, d.CROUsr);
  CopiaLargura(leituraIni, d.LeituraIni, 8);
  CopiaLargura(leituraFim, d.LeituraFim, 8);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_FlagsECF(char* f1, char* f2, char* f3, char* f4, char* f5, char* f6,
                                      char* f7, char* casasQuantidade, char* casasPreco) {
  using namespace kestro::mfd;
  const kestro::DadosImpressoraMFD& d = kestro::EstadoMFD().Dados;
  char* flags[] = {f1, f2, f3, f4, f5, f6, f7};
  // Seven flag bytes, each as a one-digit text, or an empty text when it is not a digit.
  for (size_t i = 0; i < 7; ++i) Copia(flags[i], Flag(d.Flags[i]));
  Copia(casasQuantidade, Flag(d.CasasDecimais[0]));
  Copia(casasPreco, Flag(d.CasasDecimais[1]));
  return 1;
}

// Each counter becomes a decimal text; always 1.
KESTRO_EXPORT int Kestro_MFD_Contadores_PDF_Z(char* coo, char* gnf, char* ccf, char* grg) {
  using namespace kestro::mfd;
  const kestro::ContadoresDocumento& c = kestro::EstadoMFD().Contadores;
  Decimal(coo, c.COO);
  Decimal(gnf, c.GNF);
  Decimal(ccf, c.CCF);
  Decimal(grg, c.GRG);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_MandaAliq(int posicao, const char* nome, const char* valor) {
  // Positions 0 to 29 are accepted; anything else gives -2 and writes nothing.
  if (posicao < 0 || posicao >= kestro::mfd::kAliquotasDevolvidas) return -2;
  auto& a = g_aliquotas[posicao];
  // strncpy pads a short text with NULs up to 30 bytes; a text of 30 bytes or more fills the field
  // with no terminator. A null pointer counts as an empty text.
  std::strncpy(a.nome, nome == nullptr ? "" : nome, sizeof a.nome);
  std::strncpy(a.valor, valor == nullptr ? "" : valor, sizeof a.valor);
  return 1;
}

namespace {

// Written by the consumer's thread, read by the front end after the decode.
struct AvisosMontagem {
  // Guards the lines and the count, which are shared between the consumer's thread and the front
  // end's reads.
  std::mutex m;
  std::vector<std::string> linhas;
  // Warnings turned away once the cap on lines is reached.
  uint32_t omitidos = 0;
};
AvisosMontagem& Montagem() {
  static AvisosMontagem a;
  return a;
}

}  // namespace

KESTRO_EXPORT void Kestro_MFD_AvisoMontagem(const char* texto) {
  AvisosMontagem& a = Montagem();
  const std::lock_guard<std::mutex> trava(a.m);
  // A null text clears both the lines and the count of warnings turned away.
  if (texto == nullptr) {
    a.linhas.clear();
    a.omitidos = 0;
    return;
  }
  if (a.linhas.size() >= kestro::DanosEntrada::kMaximoAvisos) {
    ++a.omitidos;
    return;
  }
  // One line each: the front end splits the warnings at their line ends.
  std::string linha;
  // Each CR or LF becomes a single blank, and none is added after a blank: "a\r\n\r\nb" becomes "a
  // b".
  for (const char* c = texto; *c != '\0'; ++c) {
    if (*c == '\r' || *c == '\n') {
      if (!linha.empty() && linha.back() != ' ') linha += ' ';
    } else {
      linha += *c;
    }
  }
  while (!linha.empty() && linha.back() == ' ') linha.pop_back();
  // A text that is empty once its blanks are trimmed is not kept and is not counted as turned
  // away.
  if (!linha.empty()) a.linhas.push_back(std::move(linha));
}

KESTRO_EXPORT int Kestro_MFD_DanosDecodificacao(int32_t* fluxoCortado, int64_t* byteCorte, int64_t* bytesIgnorados,
                                                int64_t* primeiroIgnorado, char* avisos, int32_t tamanho) {
  const kestro::DanosEntrada& d = kestro::EstadoMFD().Danos;
  AvisosMontagem& montagem = Montagem();
  // The lock is held for the whole call, so the consumer cannot add lines while they are read.
  const std::lock_guard<std::mutex> trava(montagem.m);
  // A stream decompressed from frames holds no byte the user can find: its cut is a line
  // naming the frames file's bytes.
  const auto quadros = kestro::CorteNosQuadros(d.FluxoCortado, d.ByteCorte);
  const std::string corte = quadros.value_or("");
  // When the cut lies in a stream decompressed from frames, the numeric outputs are 0 and the cut
  // is reported as a line of avisos instead.
  if (fluxoCortado != nullptr) *fluxoCortado = quadros ? 0 : d.FluxoCortado;
  if (byteCorte != nullptr) *byteCorte = quadros ? 0 : static_cast<int64_t>(d.ByteCorte);
  const auto ignorados = kestro::IgnoradosNosQuadros(d.PrimeiroIgnorado, d.BytesIgnorados);
  if (bytesIgnorados != nullptr) *bytesIgnorados = ignorados ? 0 : static_cast<int64_t>(d.BytesIgnorados);
  if (primeiroIgnorado != nullptr) *primeiroIgnorado = ignorados ? 0 : static_cast<int64_t>(d.PrimeiroIgnorado);
  if (avisos != nullptr && tamanho > 0) {
    std::string linhas = corte.empty() ? std::string() : corte + "\r\n";
    if (ignorados) linhas += *ignorados + "\r\n";
    for (const std::string& aviso : d.Avisos) linhas += kestro::NomeiaNosQuadros(aviso) + "\r\n";
    for (const std::string& aviso : montagem.linhas) linhas += aviso + "\r\n";
    const uint32_t omitidos = d.AvisosOmitidos + montagem.omitidos;
    if (omitidos != 0) linhas += "e mais " + std::to_string(omitidos) + " avisos\r\n";
    // One byte is kept for the NUL: with tamanho 10 and 25 bytes of lines, 9 bytes are copied and
    // the NUL goes at index 9.
    const size_t n = std::min(linhas.size(), static_cast<size_t>(tamanho) - 1);
    std::memcpy(avisos, linhas.data(), n);
    avisos[n] = '\0';
  }
  // Returns 1 when the decoder's damage reports anything or the consumer left lines; a count of
  // turned-away warnings alone does not make it 1.
  return d.Algum() || !montagem.linhas.empty() ? 1 : 0;
}

KESTRO_EXPORT int Kestro_MFD_NomeiaMembros(const char* membro1, const char* membro2) {
  // Null names are passed on as empty texts.
  kestro::DefineNomesMembros(membro1 == nullptr ? "" : membro1, membro2 == nullptr ? "" : membro2);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_DeclaraSerie(const char* serie) {
  kestro::DefineSerieDeclarada(serie == nullptr ? "" : serie);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_NomeiaImagem(const char* membro) {
  kestro::DefineNomeImagem(membro == nullptr ? "" : membro);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_AliquotasDaImagem(const char* tabela) {
  std::array<std::string, 16> entradas;
  if (tabela != nullptr) {
    const std::string_view t(tabela);
    // A table that is not exactly 80 bytes is refused, and the earlier setting is left untouched.
    if (t.size() != 16 * 5) return 0;
    for (size_t k = 0; k < 16; ++k) {
      const std::string_view e = t.substr(5 * k, 5);
      // An entry is kept only when it starts with '1' or '2' and all five bytes are digits:
      // "11800" is kept, while "     " or "31800" becomes an empty entry.
      if ((e[0] == '1' || e[0] == '2') && e.find_first_not_of("0123456789") == std::string_view::npos)
        entradas[k] = std::string(e);
    }
  }
  // A null table also reaches this point, with all 16 entries empty, so it clears the setting.
  kestro::DefineAliquotasImagem(entradas);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_ContagemDaImagem(int32_t crz, int32_t coo) {
  // Both values are kept only when both are positive; otherwise 0 and 0 are stored.
  kestro::DefineContagemImagem(crz > 0 && coo > 0 ? crz : 0, crz > 0 && coo > 0 ? coo : 0);
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_NaoFiscaisDaImagem(const int32_t* crz, const int32_t* coo, const int64_t* total,
                                                int32_t n) {
  std::vector<kestro::NaoFiscalDaImagem> reducoes;
  // A negative n, or a positive n with any null array, clears the setting and gives 0; n 0 with
  // null arrays stores an empty list.
  if (n < 0 || (n > 0 && (crz == nullptr || coo == nullptr || total == nullptr))) {
    kestro::DefineNaoFiscaisImagem({});
    return 0;
  }
  reducoes.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) reducoes.push_back({crz[i], coo[i], total[i]});
  kestro::DefineNaoFiscaisImagem(std::move(reducoes));
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_ParciaisDaImagem(const int64_t* parciais, int32_t n) {
  // A negative n gives 0 without calling the setter; otherwise the setter's own answer decides.
  return n >= 0 && kestro::DefineParciaisImagem(parciais, static_cast<size_t>(n)) ? 1 : 0;
}

KESTRO_EXPORT int Kestro_MFD_UsuariosDaImagem(const char* momentos) {
  const std::string_view m(momentos != nullptr ? momentos : "");
  // An empty text passes this check (0 is a multiple of 14) and stores an empty list; a bad text
  // clears the setting and gives 0.
  if (m.size() % 14 != 0 || m.find_first_not_of("0123456789") != std::string_view::npos) {
    kestro::DefineUsuariosImagem({});
    return 0;
  }
  kestro::DefineUsuariosImagem(std::string(m));
  return 1;
}

KESTRO_EXPORT int Kestro_MFD_CasasDaImagem(const char* casas) {
  const std::string_view c(casas != nullptr ? casas : "");
  const auto casa = [](char x) { return x == '2' || x == '3'; };
  // Only an empty text or exactly two bytes, each '2' or '3', is accepted: "32" is stored, "42"
  // clears the setting and gives 0.
  if (!c.empty() && (c.size() != 2 || !casa(c[0]) || !casa(c[1]))) {
    kestro::DefineCasasImagem({});
    return 0;
  }
  kestro::DefineCasasImagem(std::string(c));
  return 1;
}

// Ignores all three pointers and always returns 0.
KESTRO_EXPORT unsigned char Kestro_MFD_Decoder_ConvertToNFP(const void*, const void*, const void*) {
  return 0;
}
