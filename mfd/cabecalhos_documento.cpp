// Document headers and footers of the detail-tape listing.
#include "mfd/cabecalhos_documento.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "mfd/controles_texto.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_listagem.h"
#include "mfd/saida_decodificador.h"
#include "mfd/formatadores_mfd.h"

namespace kestro {

namespace {

// Writes `texto` over `linha` from column `coluna` (0-based), never past column 48.
std::string Brancos48() { return std::string(kColunasListagem, ' '); }

// Writes the separator, then a 48-column title line: the title from column 0, a 'V' at column 19
// in summer time, the counters label at column 27, and the counter and COO texts cut to six
// characters and placed at columns 31 and 42, inside the label's blanks. For example: "01/02/2005
// 10:11:12V       GNF:000007 COO:001234".
void Titulo(const std::string& pasta, std::string_view titulo, std::string_view rotulo,
            std::string_view contador, std::string_view coo) {
  auto& e = EstadoMFD();
  std::string linha = Brancos48();
  Poe(linha, 0, titulo);
  if (e.Dados.EmHorarioVerao()) linha[19] = 'V';
  Poe(linha, 27, rotulo);
  Poe(linha, 31, contador.substr(0, 6));
  Poe(linha, 42, coo.substr(0, 6));
  EscreveLinha(pasta, e.LinhaSeparadora);
  EscreveLinha(pasta, linha);
}

// Zero-fills to six digits, so 11 becomes "000011"; values above 999999 keep all their digits.
std::string Seis(int32_t valor) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06i", valor);
  return buf;
}

// The owner texts as listing text: control codes interpreted in a 199-character work text.
std::string TextoDono(std::string_view texto) {
  // The text is cut to 199 characters before the controls are interpreted and again afterwards,
  // because interpreting them may make it longer.
  std::string w(texto.substr(0, 199));
  Kestro_MFD_InterpretaControles(w);
  if (w.size() > 199) w.resize(199);
  return w;
}

// Each digit d of the grand total becomes letter d of TabelaGT, right-aligned in 18 columns.
std::string GTCodificado(std::string_view valor, std::string_view tabela) {
  auto letra = [tabela](char digito) {
    // A character that is not a digit wraps to a huge index in size_t and so codes as a blank.
    const auto d = static_cast<size_t>(digito - '0');
    return d < tabela.size() ? tabela[d] : ' ';
  };
  std::string digitos = fmt::ExtraiDigitos(valor);
  // Only the last 18 digits count. With TabelaGT "ABCDEFGHIJ", the digits 12345678 become ten 'A's
  // followed by "BCDEFGHI".
  if (digitos.size() > 18) digitos.erase(0, digitos.size() - 18);
  std::string out(18 - digitos.size(), letra('0'));
  for (char c : digitos) out.push_back(letra(c));
  return out;
}

std::string VersaoComPontos(std::string versao) {
  fmt::PreencheTexto(versao, 6, '0', true);
  // For example, "010400" becomes "01.04.00".
  return versao.substr(0, 2) + "." + versao.substr(2, 2) + "." + versao.substr(4, 2);
}

// Footer order: authentication line when due, maker line, version line, operator line if any,
// coded grand-total line, serial line, any pending power-failure line, then item 995 and a blank
// line.
void Rodape(const std::string& pasta, std::string& valor, std::string_view dataHora, bool antigo) {
  auto& e = EstadoMFD();
  const auto& d = e.Dados;
  fmt::RetiraEspacos(valor);

  const int tipo = e.TipoRegistro;
  // Record types 2, 26 and 38 authenticate in both footers; type 39 authenticates only in the
  // newer footer.
  const bool autenticado = tipo == 2 || tipo == 26 || tipo == 38 || (!antigo && tipo == 39);
  const bool qm720 = d.CodigoImpressora.starts_with("QM720");
  // Only versions above 10399, or QM720 printers, print the line: version "010399" gives 10399 and
  // prints nothing on other models.
  if (autenticado && (std::strtol(d.Versao.c_str(), nullptr, 10) > 10399 || qm720)) {
    std::string linha;
    Kestro_MFD_LinhaAutenticacao(linha, d.CNPJ, e.Contadores.COO, dataHora);
    EscreveLinha(pasta, linha);
  }

  std::string fabricante = Brancos48();
  Poe(fabricante, 0, "KESTRO VUZIDOVUR     ");
  Poe(fabricante, 21, d.CodigoImpressora);
  EscreveLinha(pasta, fabricante);

  std::string versao(Linha48("ECF-IF                        ECF:000    Lj:    "));
  Poe(versao, 10, "VERSÃO:");
  Poe(versao, 17, VersaoComPontos(d.Versao));
  Poe(versao, 34, std::string_view(d.NumeroECF).substr(0, 3));
  Poe(versao, 44, d.Loja);
  EscreveLinha(pasta, versao);

  if (!fmt::CampoVazio(d.Operador)) {
    std::string operador = "OPR:" + std::string(44, ' ');
    Poe(operador, 4, d.Operador);
    EscreveLinha(pasta, operador);
  }

  // The older footer keeps the last Z data: the grand total without commas cut to 20 characters,
  // the period, the first 10 characters of the movement date, and the CRZ as six digits. The newer
  // footer only clears UltimoGT.
  if (antigo) {
    std::erase(valor, ',');
    e.UltimoGT = valor.substr(0, 20);
    e.GuardaPeriodo();
    e.UltimaData = e.DataHoraMovimentoZ.substr(0, 10);
    e.UltimoCRZ = Seis(e.Contadores.CRZ);
  } else {
    e.UltimoGT.clear();
  }

  std::string gt = Brancos48();
  // When the grand total is uncertain, 18 blanks take the place of the coded value.
  Poe(gt, 0, e.GTIncerto ? std::string(18, ' ') : GTCodificado(valor, d.TabelaGT));
  Poe(gt, 28, dataHora.substr(0, 19));
  // In summer time column 47 holds 'V'. Otherwise the newer footer cuts the line to 47 columns,
  // while the older footer keeps all 48.
  if (d.EmHorarioVerao())
    gt[47] = 'V';
  else if (!antigo)
    gt.resize(47);
  EscreveLinha(pasta, gt);

  std::string fab = Brancos48();
  Poe(fab, 0, "FAB:");
  Poe(fab, 4, d.NumeroSerie);
  if (antigo) Poe(fab, 45, "B_R");
  EscreveLinha(pasta, fab);

  // A waiting power-failure line is written once, here, and then cleared along with its flag.
  if (e.FaltaEnergiaPendente) {
    EscreveLinha(pasta, e.LinhaFaltaEnergia);
    e.LinhaFaltaEnergia.clear();
    e.FaltaEnergiaPendente = false;
  }

  // Characters 11 to 18 of "dd/mm/yyyy hh:mm:ss" are the time, which is handed over as item 995. A
  // shorter text hands over an empty time.
  const std::string_view hora = dataHora.size() > 11 ? dataHora.substr(11, 8) : std::string_view();
  SaidaAtual().Disponibiliza(995, CampoItem(hora));
  EscreveLinhaEmBranco(pasta);
}

}  // namespace

// Must run before any title, because Titulo writes LinhaSeparadora. The subtotal line is 21 blanks
// followed by 27 dashes.
void Kestro_MFD_IniciaTitulos() {
  auto& e = EstadoMFD();
  e.LinhaSeparadora = std::string(48, '-');
  e.LinhaSubtotal = std::string(21, ' ') + std::string(27, '-');
}

void Kestro_MFD_CabecalhoCCF(std::string_view titulo, const std::string& pasta) {
  const auto& t = EstadoMFD().TextosCont;
  Titulo(pasta, titulo, "CCF:       COO:      ", t.CCF, t.COO);
}

void Kestro_MFD_CabecalhoGNF(std::string_view titulo, const std::string& pasta) {
  auto& e = EstadoMFD();
  e.TextosCont.GNF = Seis(e.Contadores.GNF);
  e.TextosCont.COO = Seis(e.Contadores.COO);
  Titulo(pasta, titulo, "GNF:       COO:      ", e.TextosCont.GNF, e.TextosCont.COO);
}

void Kestro_MFD_CabecalhoGNFCOO(std::string_view coo, std::string_view gnf, std::string_view titulo,
                                const std::string& pasta) {
  Titulo(pasta, titulo, "GNF:       COO:      ", gnf, coo);
}

void Kestro_MFD_CabecalhoCOO(std::string_view titulo, const std::string& pasta) {
  Titulo(pasta, titulo, "           COO:      ", {}, EstadoMFD().TextosCont.COO);
}

void Kestro_MFD_LinhasPromocionais(const std::string& pasta) {
  const auto& e = EstadoMFD();
  const std::string_view promo = e.Dados.TextoPromocional;
  EscreveLinha(pasta, e.LinhaSeparadora);
  // The stored message is split into two pieces of 42 characters, each indented by five blanks. An
  // empty piece writes no line, and characters past the 84th are not written.
  const std::string_view primeira = promo.substr(0, 42);
  const std::string_view segunda = promo.size() > 42 ? promo.substr(42, 42) : std::string_view();
  if (!primeira.empty()) EscreveLinha(pasta, "     " + std::string(primeira));
  if (!segunda.empty()) EscreveLinha(pasta, "     " + std::string(segunda));
  EscreveLinha(pasta, e.LinhaSeparadora);
}

int Kestro_MFD_CabecalhoProprietario(const std::string& pasta) {
  auto& e = EstadoMFD();
  // Unless GravacaoAtiva is 1, nothing is written and TresLinhasBrancas is left alone. The result
  // is 0 either way.
  if (e.GravacaoAtiva != 1) return 0;
  const auto& d = e.Dados;
  e.TresLinhasBrancas = 1;
  EscreveLinha(pasta, TextoDono(d.RazaoSocial));
  EscreveLinha(pasta, TextoDono(d.NomeFantasia));
  // An address of up to 39 characters takes a single line.
  if (d.Endereco.size() <= 39) {
    EscreveLinha(pasta, TextoDono(d.Endereco));
  } else {
    // Long addresses go out in pieces of 48, keeping the printer's own line feeds.
    SaidaAtual().GravaLinhas(pasta, TextoDono(d.Endereco), 2);
  }
  // Other printers get one line each for CNPJ, IE and IM. QM720 printers share one line between
  // CNPJ and IE, and write it even when both are empty.
  if (!d.CodigoImpressora.starts_with("QM720")) {
    if (!d.CNPJ.empty()) EscreveLinha(pasta, "CNPJ: " + d.CNPJ);
    if (!d.IE.empty()) EscreveLinha(pasta, "IE: " + d.IE);
    if (!d.IM.empty()) EscreveLinha(pasta, "IM: " + d.IM);
  } else {
    std::string linha;
    if (!d.CNPJ.empty()) linha = "CNPJ: " + d.CNPJ;
    if (!d.IE.empty()) linha += "   IE: " + d.IE;
    EscreveLinha(pasta, linha);
    if (!d.IM.empty()) EscreveLinha(pasta, "IM:   " + d.IM);
  }
  // A '1' adds a dash line and a centred LOGOMARCA line.
  if (d.Logomarca == '1') {
    EscreveLinha(pasta, std::string(48, '-'));
    EscreveLinha(pasta, Linha48("                    LOGOMARCA                   "));
  }
  return 0;
}

void Kestro_MFD_LinhaAutenticacao(std::string& out, std::string_view cnpj, int coo,
                                  std::string_view dataHora) {
  // Our own fixed form: CNPJ and date-time digits interleaved, then the COO and the summer-time
  // flag, zero-filled to 43 digits; two modulo-11 check digits make 45; each 9 digits as %08X.
  std::string c14 = fmt::ExtraiDigitos(cnpj);
  // Only the last 14 CNPJ digits are used, and fewer are zero-filled to 14.
  if (c14.size() > 14) c14.erase(0, c14.size() - 14);
  fmt::PreencheTexto(c14, 14, '0', true);
  std::string dt = fmt::ExtraiDigitos(dataHora);
  fmt::PreencheTexto(dt, 14, '0', false);
  char coo6[16];
  // The COO is brought into 0 to 999999 even when negative: 1234 gives "001234" and -1 gives
  // "999999".
  std::snprintf(coo6, sizeof coo6, "%06d", ((coo % 1000000) + 1000000) % 1000000);

  // The 28 interleaved digits, 6 COO digits and 1 flag make 35; filling to 43 and adding two check
  // digits gives 45, that is five groups of 9.
  std::string digitos;
  for (size_t i = 0; i < 14; ++i) {
    digitos.push_back(c14[i]);
    digitos.push_back(dt[i]);
  }
  digitos += coo6;
  digitos.push_back(EstadoMFD().Dados.EmHorarioVerao() ? '1' : '0');
  fmt::PreencheTexto(digitos, 43, '0', false);
  // Weights 2 to 9 repeat from the rightmost digit. A result of 10 or 11 gives '0'. The second
  // check digit is computed over all 44 digits, including the first one.
  auto verificador = [](const std::string& s) {
    int soma = 0, peso = 2;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
      soma += (*it - '0') * peso;
      peso = peso == 9 ? 2 : peso + 1;
    }
    const int dv = 11 - soma % 11;
    return static_cast<char>('0' + (dv >= 10 ? 0 : dv));
  };
  digitos.push_back(verificador(digitos));
  digitos.push_back(verificador(digitos));

  out = "  ";
  // A 9-digit group is at most 999999999, which is 3B9AC9FF and fits in eight hexadecimal digits.
  // The line is then 2 + 40 + 4 + 2 = 48 columns.
  for (size_t g = 0; g < 5; ++g) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X",
                  static_cast<unsigned>(fmt::CampoParaInteiro(std::string_view(digitos).substr(g * 9, 9), 9)));
    if (g > 0) out.push_back(' ');
    out += hex;
  }
  out += "  ";
}

void Kestro_MFD_RodapeDocumento(const std::string& pasta, std::string& valor, std::string_view dataHora) {
  Rodape(pasta, valor, dataHora, false);
}

void Kestro_MFD_RodapeDocumentoAntigo(const std::string& pasta, std::string& valor,
                                      std::string_view dataHora) {
  Rodape(pasta, valor, dataHora, true);
}

}  // namespace kestro
