// FI4400 queries with logic of their own: CNPJ and state registration, the sums of the
// ICMS and ISS totals, the firmware text, CRO, status bits, tax rates with their kind,
// the fiscal flags, payment forms, report names, the last documents and the owner header.
// The plain register queries are rows (fi4400_consultas.inc).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "commands/fi/fi_comum.h"
#include "commands/fi4400/fi4400_exports.h"
#include "commands/fi4400/fi4400_quadro.h"
#include "commands/pagamentos.h"
#include "link/char_maps.h"
#include "link/config.h"
#include "link/config_view.h"
#include "link/formatters.h"
#include "link/register_caches.h"
#include "link/serial_link.h"
#include "link/tax_rate_answers.h"

using namespace kestro;
using namespace kestro::fi4400;

#include "commands/fi4400/fi4400_define.h"
#include "commands/fi4400/fi4400_consultas.inc"
#include "commands/fi4400/fi4400_fim.h"

namespace {

// Only the first character of the configured separator is used. The tests set it to ";" or ",",
// and every composite answer below ends each field with it.
char Separador() { return Config().Separador[0]; }

// The query steps up to the answer: port, ST1/ST2 cleared and RETORNO.TXT re-created.
std::optional<int> Prepara(const LinhaExport& l) {
  const QuadroExport q = Quadro(l);
  // A value from either step ends the export with that value. The query step runs only once the
  // port step has given none.
  if (auto r = q.PreparaPorta()) return r;
  return q.PreparaConsulta();
}

// Fields of an accepted answer, each followed by the separator character.
std::string ComSeparador(std::string_view resposta, size_t de,
                         std::initializer_list<size_t> larguras) {
  // Each field is cut in turn from the offset de. For example, de 6 with widths {2, 6, 12} takes
  // a[6..8), a[8..14) and a[14..26), each followed by the separator. Callers keep every offset
  // inside the expected answer, because string_view::substr throws std::out_of_range past the
  // view's end.
  std::string texto;
  for (size_t n : larguras) {
    texto += std::string(resposta.substr(de, n)) + Separador();
    de += n;
  }
  return texto;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_CGC_IE(char* CGC, char* IE) {
  const LinhaExport& l = kKestro_FI4400_CGC_IE;
  if (auto r = Entrada4400<&Kestro_FI4400_CGC_IE>(l, CGC, IE)) return *r;
  if (auto r = Prepara(l)) return *r;
  // ESC 0xC4 "00" is read as a 115-byte answer, and the fields are looked for only inside those
  // bytes.
  constexpr int kEsperado = 115;
  const int r = Consulta(Esc(0xC4, "00"), kEsperado, 0xC4);
  const std::string_view a(Resposta().BufferResposta, kEsperado);
  // "CNPJ" is searched for only when the query succeeded and the printer accepted 0xC4. Otherwise
  // p stays npos and the zero texts are used.
  const size_t p = r == 1 && Respondeu(0xC4) ? a.find("CNPJ") : std::string_view::npos;
  std::string campos[2] = {std::string(18, '0'), std::string(15, '0')};
  // The CNPJ is the 18 characters after "CNPJ" and one more byte, and the IE is the 15 characters
  // starting 28 bytes past the label. For example, a label at 10 gives the CNPJ at 15..32 and the
  // IE at 38..52, which fits since 53 <= 115.
  const bool achou = p != std::string_view::npos && p + 28 + 15 <= a.size();
  if (achou) {
    campos[0] = a.substr(p + 5, 18);
    campos[1] = a.substr(p + 28, 15);
  }
  char* saidas[2] = {CGC, IE};
  for (int i = 0; i < 2; ++i) {
    // The values go to the caller; only the zero texts also go to RETORNO.TXT.
    if (!achou && cfg::Um(cfg::Retorno())) Quadro(l).EscreveTexto(nullptr, campos[i]);
    // Each text is copied with its NUL, so CGC needs 19 bytes and IE 16. A null pointer is skipped
    // and that field is not copied.
    if (saidas[i] != nullptr) std::memcpy(saidas[i], campos[i].c_str(), campos[i].size() + 1);
  }
  // The query's own result is passed on even when zeros were given. An accepted answer without the
  // "CNPJ" label still yields 1.
  return SaidaTexto(l, r);
}

namespace {

// ICMS plus ISS of one of the ICMS/ISS queries, in 64 bits, as 14 digits.
template <auto F>
int SomaIcmsIss(const LinhaExport& l, int (*icmsIss)(char*, char*), char* saida) {
  if (auto r = Entrada4400<F>(l, saida)) return *r;
  // The zeroed buffers make strlen 0 when the ICMS/ISS export writes nothing, and that counts as
  // not accepted.
  char icms[32] = {}, iss[32] = {};
  icmsIss(icms, iss);
  // The ICMS/ISS export's return value is not used. Its outcome is taken from the last command's
  // result instead.
  int r = ResultadoUltimoComando();
  // Both texts must be exactly 14 characters long; otherwise the sum is 14 zeros. For example,
  // "00000002147483" + "00000000000648" gives 2148131, padded to "00000002148131".
  // "00003000000000" + "00002000000000" gives 5000000000, which is past 32 bits.
  const bool aceito = std::strlen(icms) == 14 && std::strlen(iss) == 14;
  const std::string soma =
      aceito ? Zeros(std::to_string(Inteiro(icms) + Inteiro(iss)), 14) : std::string(14, '0');
  // The ICMS/ISS query closed its return file: this text goes into a new one.
  Kestro_Comunic_GuardaStatus();
  // Creating the file sits between the status save and restore. With Retorno on and no file
  // created, the export returns -8 and nothing is written.
  if (cfg::Um(cfg::Retorno()) && !Kestro_Comunic_CriaArquivoRetorno()) return -8;
  Kestro_Comunic_RestauraStatus();
  Quadro(l).EscreveTexto(saida, soma);
  return SaidaTexto(l, r);
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_Acrescimos(char* ValorAcrescimo) {
  return SomaIcmsIss<&Kestro_FI4400_Acrescimos>(kKestro_FI4400_Acrescimos,
                                                &Kestro_FI4400_AcrescimosICMSISS, ValorAcrescimo);
}

KESTRO_EXPORT int Kestro_FI4400_Descontos(char* ValorDescontos) {
  return SomaIcmsIss<&Kestro_FI4400_Descontos>(kKestro_FI4400_Descontos,
                                               &Kestro_FI4400_DescontosICMSISS, ValorDescontos);
}

KESTRO_EXPORT int Kestro_FI4400_Cancelamentos(char* ValorCancelamento) {
  return SomaIcmsIss<&Kestro_FI4400_Cancelamentos>(
      kKestro_FI4400_Cancelamentos, &Kestro_FI4400_CancelamentosICMSISS, ValorCancelamento);
}

KESTRO_EXPORT int Kestro_FI4400_VersaoFirmware(char* VersaoFirmware) {
  const LinhaExport& l = kKestro_FI4400_VersaoFirmware;
  if (auto r = Entrada4400<&Kestro_FI4400_VersaoFirmware>(l, VersaoFirmware)) return *r;
  const QuadroExport q = Quadro(l);
  if (auto r = q.PreparaConsulta()) return *r;
  // No command goes to the printer. The cached firmware text is cut to its first four characters
  // and brought to four with spaces by Esquerda. Success is always reported once the query step
  // passes.
  q.EscreveTexto(VersaoFirmware, Esquerda(VersaoFirmwareECF().substr(0, 4), 4, ' '));
  return SaidaTexto(l, 1);
}

KESTRO_EXPORT int Kestro_FI4400_RetornaCRO(char* CRO) {
  const LinhaExport& l = kKestro_FI4400_RetornaCRO;
  if (auto r = Entrada4400<&Kestro_FI4400_RetornaCRO>(l, CRO)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  // The ESC 244 cache is refreshed. Its success becomes both this export's result and the last
  // command's result.
  const int r = Kestro_Comunic_Atualizou_ctESC244(1) ? 1 : 0;
  ResultadoUltimoComando() = r;
  if (r == 1 && CRO != nullptr) {
    // The CRO is the four characters at offset 22 of the cached ESC 244 text, so the caller's
    // buffer needs five bytes. On failure the buffer is left as it was.
    const std::string cro(CtESC244().Texto().substr(22, 4));
    std::memcpy(CRO, cro.c_str(), cro.size() + 1);
  }
  return Saida(l, r);
}

namespace {

// A status bit as the character '1' or '0' in a 16-bit output; '0' when the status could
// not be read. The status request's success is the result.
template <auto F>
int BitStatus(const LinhaExport& l, int16_t* saida, int caractere, uint8_t bit, bool seLigado) {
  if (auto r = Entrada4400<F>(l, saida)) return *r;
  if (auto r = Prepara(l)) return *r;
  const int r = Kestro_Comunic_LerStatus() ? 1 : 0;
  // The bit is tested in the byte of status text N chosen by caractere. Mode operation looks at
  // byte 3, bit 0x08. The EPROM check looks at byte 5, bit 0x04, and reports '1' when that bit is
  // clear.
  const bool ligado = (Status().N[caractere] & bit) != 0;
  // The value written is the character code '1' or '0', not the number 1 or 0. A failed status
  // read always writes '0'.
  EscreveInteiro16(saida, r == 1 && ligado == seLigado ? '1' : '0');
  return SaidaTexto(l, r);
}

}  // namespace

// The reader of the status always clears this bit: the EPROM shows as connected.
KESTRO_EXPORT int Kestro_FI4400_VerificaEpromConectada(int16_t* FlagEprom) {
  return BitStatus<&Kestro_FI4400_VerificaEpromConectada>(kKestro_FI4400_VerificaEpromConectada,
                                                         FlagEprom, 5, 0x04, false);
}

KESTRO_EXPORT int Kestro_FI4400_VerificaModoOperacao(int16_t* cModo) {
  return BitStatus<&Kestro_FI4400_VerificaModoOperacao>(kKestro_FI4400_VerificaModoOperacao,
                                                       cModo, 3, 0x08, true);
}

KESTRO_EXPORT int Kestro_FI4400_LerAliquotasComIndice(char* cAliquotas) {
  const LinhaExport& l = kKestro_FI4400_LerAliquotasComIndice;
  if (auto r = Entrada4400<&Kestro_FI4400_LerAliquotasComIndice>(l, cAliquotas)) return *r;
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  const RespostaAliquotas& ra = kRespostaAliquotasQM4400;
  // On a failed or refused query, only the exit is logged and 0 is returned. The caller's buffer
  // is not touched, and the last command's result is not set here.
  if (Consulta(Esc(0xE7), ra.esperado, 0xE7) != 1 || !Respondeu(0xE7)) {
    LogSaida(l);
    return 0;
  }
  const std::string_view a(Resposta().BufferResposta, static_cast<size_t>(ra.esperado));
  const std::string texto = fi::AliquotasComIndice(a, ra).value_or("");
  LogTexto("Saida da Funcao Kestro_FI_LerAliquotasComIndice");
  // An answer from which no text is built still returns 1, with the buffer left unchanged.
  if (!texto.empty() && cAliquotas != nullptr)
    std::memcpy(cAliquotas, texto.c_str(), texto.size() + 1);
  return 1;
}

namespace {

// The printer's document state ('1' a fiscal coupon), or nothing when it cannot be read.
std::optional<char> EstadoDocumento() {
  if (Consulta(Esc(0xEB), 59, 0xEB) != 1) return std::nullopt;
  // The document state is the single character at offset 6 of the 59-byte ESC 0xEB answer. There
  // is no value when that field cannot be taken.
  const auto estado = Campo(0xEB, 6, 1, 59);
  if (!estado) return std::nullopt;
  return (*estado)[0];
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_FlagsFiscais(int32_t* FlagFiscal) {
  const LinhaExport& l = kKestro_FI4400_FlagsFiscais;
  if (auto r = Entrada4400<&Kestro_FI4400_FlagsFiscais>(l, FlagFiscal)) return *r;
  if (auto r = Prepara(l)) return *r;
  const int r = Kestro_Comunic_LerStatus() ? 1 : 0;
  if (r == 1) {
    // The flags are summed: 1 for an open fiscal coupon, 2 for a coupon in closing, 4 for
    // character 6 of the ESC 229 cache being '1', 32 for PodeCancelar and 128 for MF_Full. With an
    // open coupon, EmFechamento and PodeCancelar set, the sum is 1+2+32 = 35. When the status
    // cannot be read, FlagFiscal is left untouched.
    int32_t flags = 0;
    if (EstadoDocumento() == '1') flags += 1;
    if (LeEstado("EmFechamento") == "1") flags += 2;
    // The refresh result is not checked here; the cache's Valido decides whether its character 6
    // is read.
    Kestro_Comunic_Atualizou_ctESC229(0);
    if (CtESC229().Valido() && CtESC229().Texto()[6] == '1') flags += 4;
    if (LeEstado("PodeCancelar") == "1") flags += 32;
    if (LeEstado("MF_Full") == "1") flags += 128;
    EscreveInteiro32(FlagFiscal, flags);
  }
  return SaidaTexto(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_VerificaFormasPagamentoEx(char* cFormas) {
  const LinhaExport& l = kKestro_FI4400_VerificaFormasPagamentoEx;
  if (auto r = Entrada4400<&Kestro_FI4400_VerificaFormasPagamentoEx>(l, cFormas)) return *r;
  if (auto r = Prepara(l)) return *r;
  if (!Kestro_Comunic_Atualizou_ctESC244(0)) return Saida(l, 0);
  std::string texto;
  // Each entry brings its own trailing separator. The tests' report has 18 entries of 57
  // characters, and only the last one loses its separator, giving 16*57+57+56 characters.
  for (const auto& e : fi::EntradasFormas()) texto += e;
  texto.pop_back();  // no separator after the change
  Quadro(l).EscreveTexto(cFormas, texto);
  return SaidaTexto(l, 1);
}

KESTRO_EXPORT int Kestro_FI4400_VerificaRelatorioGerencial(char* Relatorios) {
  const LinhaExport& l = kKestro_FI4400_VerificaRelatorioGerencial;
  if (auto r = Entrada4400<&Kestro_FI4400_VerificaRelatorioGerencial>(l, Relatorios)) return *r;
  if (auto r = Prepara(l)) return *r;
  constexpr int kEsperado = 1425;
  const int r = Consulta(Esc(0xEA), kEsperado, 0xEA);
  if (r == 1 && Respondeu(0xEA)) {
    // Sixteen name slots of 21 bytes each start at offset 384 of the 1425-byte answer, covering
    // bytes 384 to 719. A copy keeps the raw bytes for the empty-slot test.
    const std::string bruto(Resposta().BufferResposta + 384, 16 * 21);
    std::string nomes = bruto;
    Kestro_Util_ConverteTextoQM4400(nomes.data(), nomes.size());
    std::string texto;
    for (size_t i = 0; i < 16; ++i) {
      // The empty-slot mark is read before the character map, which does not keep 0xFF.
      const bool vazio = bruto[21 * i] == '\xFF';
      texto += (vazio ? std::string(21, ' ') : nomes.substr(21 * i, 21)) + Separador();
    }
    // Only the last separator is dropped, so with "," and one name in slot 1 the text is 16 fields
    // of 21 characters joined by 15 commas.
    texto.pop_back();
    Quadro(l).EscreveTexto(Relatorios, texto);
  }
  return SaidaTexto(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_LeituraInformacaoUltimoDoc(char* Documento, char* Campos) {
  const LinhaExport& l = kKestro_FI4400_LeituraInformacaoUltimoDoc;
  if (auto r = Entrada4400<&Kestro_FI4400_LeituraInformacaoUltimoDoc>(l, Documento, Campos))
    return *r;
  if (auto r = Prepara(l)) return *r;
  constexpr int kEsperado = 227;
  const int r = Consulta(Esc(0xEF), kEsperado, 0xEF);
  if (r == 1 && Respondeu(0xEF)) {
    const std::string_view a(Resposta().BufferResposta, kEsperado);
    // The document part is three fields of 2, 6 and 12 characters starting at offset 6. Its last
    // separator is removed, while each of the 20 ten-character fields that follow, from offset 26
    // up to 226, keeps its separator.
    std::string documento = ComSeparador(a, 6, {2, 6, 12});
    documento.pop_back();
    std::string campos;
    for (size_t i = 0; i < 20; ++i) campos += ComSeparador(a, 26 + 10 * i, {10});
    const QuadroExport q = Quadro(l);
    q.EscreveTexto(Documento, documento);
    q.EscreveTexto(Campos, campos);
  }
  return SaidaTexto(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_LeituraInformacaoUltimosCNF(char* Vinculados) {
  const LinhaExport& l = kKestro_FI4400_LeituraInformacaoUltimosCNF;
  if (auto r = Entrada4400<&Kestro_FI4400_LeituraInformacaoUltimosCNF>(l, Vinculados)) return *r;
  if (auto r = Prepara(l)) return *r;
  constexpr int kEsperado = 397;
  const int r = Consulta(Esc(0xF0), kEsperado, 0xF0);
  if (r == 1 && Respondeu(0xF0)) {
    const std::string_view a(Resposta().BufferResposta, kEsperado);
    std::string texto;
    // Ten records of 39 bytes start at offset 6, with fields of 6+6+1+2+12+12 = 39 characters. The
    // last record ends at byte 396 of the 397 read, and every field, the final one included, keeps
    // its separator.
    for (size_t i = 0; i < 10; ++i) texto += ComSeparador(a, 6 + 39 * i, {6, 6, 1, 2, 12, 12});
    Quadro(l).EscreveTexto(Vinculados, texto);
  }
  return SaidaTexto(l, r);
}

KESTRO_EXPORT int Kestro_FI4400_ClicheProprietarioGenerica(char* ClicheProprietario,
                                                           const char* tamanho) {
  const LinhaExport& l = kKestro_FI4400_ClicheProprietarioGenerica;
  if (auto r = Entrada4400<&Kestro_FI4400_ClicheProprietarioGenerica>(l, ClicheProprietario, tamanho))
    return *r;
  // At most tamanho bytes reach the caller, the terminating NUL included; the answer read
  // is no longer than tamanho either, nor than the answer buffer.
  const int pedido = std::stoi(Lido(l.nome, 1, ClicheProprietario, tamanho).value_or("0"));
  const size_t limite = static_cast<size_t>(std::clamp(pedido, 0, static_cast<int>(kTamanhoResposta)));
  if (auto r = Quadro(l).PreparaPorta()) return *r;
  int r = 0;
  if (limite > 0) {
    const std::string comando = Esc(0xE8);
    EsvaziaLinha();  // no status talk before it: the answer is read from its own first byte
    Kestro_Comunic_EscreverSerial(comando.data(), comando.size());
    char* a = Resposta().BufferResposta;
    // Exactly limite bytes at most are read into the shared answer buffer, so a small tamanho can
    // cut the answer before its end mark.
    const size_t lidos = static_cast<size_t>(Kestro_Comunic_LerResposta(a, limite, 300));
    const std::string_view resposta(a, lidos);
    // The answer is located by ':' followed by 0xE8 "00". Four more bytes after those must also
    // have arrived before the text, which starts 10 bytes past the mark.
    const size_t p = resposta.find(std::string{':', '\xE8', '0', '0'});
    if (p != std::string_view::npos && p + 10 <= lidos) {
      // NULs in the four bytes at p+6..p+10 become '0'. This happens in the shared answer buffer
      // itself.
      std::replace(a + p + 6, a + p + 10, '\0', '0');
      // The header runs from p+10 up to FF CR. Without that end mark inside the bytes read,
      // nothing is copied and the result stays 0.
      const size_t fim = resposta.find("\xFF\r", p + 10);
      if (fim != std::string_view::npos) {
        std::string texto(resposta.substr(p + 10, fim - p - 10));
        Kestro_Util_ConverteTextoQM4400(texto.data(), texto.size());
        // The text is cut to limite-1 so that it and its NUL fit in tamanho bytes. For example,
        // "185" allows at most 184 characters. An empty text is not copied and gives 0.
        texto = texto.substr(0, limite - 1);
        if (!texto.empty() && ClicheProprietario != nullptr) {
          std::memcpy(ClicheProprietario, texto.c_str(), texto.size() + 1);
          r = 1;
        }
      }
    }
  }
  ResultadoUltimoComando() = r;
  return Saida(l, r);
}

namespace {

template <auto F>
int Cliche(const LinhaExport& l, char* saida, const char* tamanho) {
  if (auto r = Entrada4400<F>(l, saida)) return *r;
  const int r = Kestro_FI4400_ClicheProprietarioGenerica(saida, tamanho);
  // Unlike the generic export, these names leave an empty string in the caller's buffer whenever
  // the result is not 1.
  if (r != 1 && saida != nullptr) saida[0] = '\0';
  return r;
}

}  // namespace

KESTRO_EXPORT int Kestro_FI4400_ClicheProprietario(char* ClicheProprietario) {
  // The plain header asks for at most 185 bytes, NUL included.
  return Cliche<&Kestro_FI4400_ClicheProprietario>(kKestro_FI4400_ClicheProprietario,
                                                   ClicheProprietario, "185");
}

KESTRO_EXPORT int Kestro_FI4400_ClicheProprietarioEx(char* ClicheProprietario) {
  // The Ex form asks for at most 300 bytes, NUL included.
  return Cliche<&Kestro_FI4400_ClicheProprietarioEx>(kKestro_FI4400_ClicheProprietarioEx,
                                                     ClicheProprietario, "300");
}
