// Records of the detail tape that change the printer's registered data (types 1, 8 to 20)
// and the short records of types 40 to 71: each reads exactly its fields, updates
// DadosImpressoraMFD or the counters, and hands its item so the engine keeps its copy.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/formatters.h"
#include "mfd/cabecalhos_documento.h"
#include "mfd/controles_texto.h"
#include "mfd/cupom_fiscal.h"
#include "mfd/decodificador.h"
#include "mfd/estado_decodificador.h"
#include "mfd/guarda_textos.h"
#include "mfd/intervalo_leitura.h"
#include "mfd/valores_texto.h"

namespace kestro::mfd {
namespace {

using Dados = kestro::DadosImpressoraMFD;

Dados& D() { return kestro::EstadoMFD().Dados; }

void Guarda(std::string& campo, std::string_view texto, size_t sala) {
  Dados::Atribui(campo, texto, sala);
}

// Seconds since 01/01/2000 into ddmmyyyy and hhmmss.
void DataEHora(std::string carimbo, std::string& data, std::string& hora) {
  Kestro_MFD_SegundosParaDataHora(carimbo);
  char digitos[32];
  Kestro_Util_ExtraiDigitos(digitos, carimbo.c_str());
  char invertida[9];
  Kestro_Util_InverteData(invertida, digitos);
  data = invertida;
  hora = std::string(digitos).substr(8, 6);
}

// Name slots 0 to 20 of the three name tables.
constexpr int kUltimoSlotNome = 20;

}  // namespace

void LeTextosDono(Decodificador& d) {
  Dados& dd = D();
  Guarda(dd.Operador, d.Texto(), Dados::kSalaOperador);
  Guarda(dd.Loja, d.Texto(), Dados::kSalaLoja);
  Guarda(dd.RazaoSocial, d.Texto(), Dados::kSalaTextoDono);
  Guarda(dd.NomeFantasia, d.Texto(), Dados::kSalaTextoDono);
  Guarda(dd.Endereco, d.Texto(), Dados::kSalaTextoDono);
  Guarda(dd.TabelaGT, d.Texto(), Dados::kSalaTabelaGT);
  Guarda(dd.Moeda, d.Texto(), Dados::kSalaMoeda);
}

void LeNomesTabelas(Decodificador& d) {
  Dados& dd = D();
  for (size_t i = 3; i <= 20; ++i) Guarda(dd.NomesTotalizadores[i], d.Texto(), Dados::kSalaNomeTotalizador);
  dd.NomesRelatorios[1] = "Gerencial X";
  for (size_t i = 2; i <= 20; ++i) Guarda(dd.NomesRelatorios[i], d.Texto(), Dados::kSalaNomeRelatorio);
  dd.NomesFormasPagamento[1] = "Dinheiro";
  for (size_t i = 2; i <= 20; ++i) Guarda(dd.NomesFormasPagamento[i], d.Texto(), Dados::kSalaNomeForma);
  dd.NomesFormasPagamento[21] = "TROCO";
}

void LeContadoresCabecalho(Decodificador& d) {
  Dados& dd = D();
  auto& c = kestro::EstadoMFD().Contadores;
  for (char& f : dd.Flags) {
    const std::string digito = d.Digitos(1);
    f = digito.empty() ? '\0' : digito[0];
  }
  dd.NumeroECF = d.Digitos(3);
  c.COO = d.Numero(6);
  c.GNF = d.Numero(6);
  c.GRG = d.Numero(6);
  c.CCF = d.Numero(6);
  c.CFD = d.Numero(6);
  c.CRO = d.Numero(4);
  c.CRZ = d.Numero(4);
  d.Pula({4});  // a counter nothing else uses
  dd.Versao = d.Digitos(6);
  CasasDecimaisDoCabecalho(PosicaoFluxo(1));
  for (char& casa : dd.CasasDecimais) {
    const std::string digito = d.Digitos(1);
    casa = digito.empty() ? '\0' : digito[0];
  }
  for (size_t i = 1; i <= 16; ++i) {
    const uint64_t inicio = PosicaoFluxo(1);
    dd.TabelaAliquotas[i] = d.Digitos(5);
    d.ConfereAliquotaPelaImagem(i, dd.TabelaAliquotas[i], inicio);
  }
  dd.GTInicioDia = d.Digitos(18);
  kestro::EstadoMFD().GTIncerto = false;
}

namespace {

// A text of the printer data where it was read, and the field it restates.
struct TextoDados {
  TextoDados(std::string* c, size_t s, const std::string* v) : campo(c), sala(s), emVigor(v) {}
  std::string* campo;
  size_t sala;
  const std::string* emVigor;
  uint64_t inicio = 0;
  std::string lido;
};

// The first byte where a text read differs from the one in force (its text end, when it runs on).
bool PrimeiraDiferenca(const TextoDados& t, uint64_t& byte) {
  const std::string& v = *t.emVigor;
  size_t i = 0;
  while (i < t.lido.size() && i < v.size() && t.lido[i] == v[i]) ++i;
  if (i == v.size() && t.lido.size() == v.size()) return false;
  byte = t.inicio + i;
  return true;
}

// The statements behind each name, from the names in force, at the first record that weighs one.
// The header states totalizers 3 to 20, reports and payment means 2 to 20 (its texts 8, 26 and
// 45 on, counted from 1) on the detail tape, the only road that weighs them.
void IniciaTestemunhas(const Decodificador& d) {
  Dados& dd = D();
  if (dd.TestemunhasIniciadas) return;
  dd.TestemunhasIniciadas = true;
  const auto inicia = [&d](const auto& nomes, auto& testemunhas, size_t primeiro, size_t texto) {
    for (size_t i = 0; i < nomes.size(); ++i)
      testemunhas[i] = {nomes[i], std::string(), nomes[i].empty() ? 0 : 1, 0,
                        i >= primeiro && i <= 20 ? d.InicioTextoCabecalho(texto + i - primeiro) : 0};
  };
  inicia(dd.NomesTotalizadores, dd.TestemunhasTotalizadores, 3, 7);
  inicia(dd.NomesRelatorios, dd.TestemunhasRelatorios, 2, 25);
  inicia(dd.NomesFormasPagamento, dd.TestemunhasFormas, 2, 44);
}

// A name the printer data restates, weighed against the statements before it: one against two
// or more is this record's damage and the name stays; one against one ties and the name is left
// blank until a further statement decides. The printer changes a name only by its own record.
void PesaNome(Decodificador& d, const TextoDados& t, kestro::NomeTestemunhado& w, const char* tabela, size_t slot) {
  std::string& campo = *t.campo;
  const std::string lido = campo;
  if (w.votos == 0) {
    if (!lido.empty()) w = {lido, std::string(), 1, 0, t.inicio};
    return;
  }
  if (lido == w.nome || (!w.rival.empty() && lido == w.rival)) {
    if (lido == w.rival) {
      std::swap(w.nome, w.rival);
      std::swap(w.votos, w.votosRival);
      std::swap(w.inicio, w.inicioRival);
    }
    w.inicio = t.inicio;
    ++w.votos;
    if (w.votos > w.votosRival) w.rival.clear(), w.votosRival = 0;
    campo = w.rival.empty() ? w.nome : std::string();
    return;
  }
  TextoDados contra(t.campo, t.sala, &w.nome);
  contra.inicio = t.inicio;
  contra.lido = t.lido;
  uint64_t byte = t.inicio;
  PrimeiraDiferenca(contra, byte);
  char onde[32];
  std::snprintf(onde, sizeof onde, "%s %02zu", tabela, slot);
  if (w.votos >= 2 && w.rival.empty()) {
    campo = w.nome;
    d.NomeDadosImpressoraContradito(onde, lido, w.nome, w.votos, byte, false);
    return;
  }
  // A tie (or a third name where two tie): nothing tells which is the printer's. Either copy
  // may hold the damaged byte: both are named.
  const uint64_t byteAnterior = w.votos == 1 && w.inicio != 0 ? w.inicio + (byte - t.inicio) : 0;
  if (w.rival.empty()) w.rival = lido, w.votosRival = 1, w.inicioRival = t.inicio;
  campo.clear();
  d.NomeDadosImpressoraContradito(onde, lido, w.nome, w.votos, byte, true, byteAnterior);
}

}  // namespace

// Type 1: the printer data again, without model, brand, interval or user fields.
void Registro01(Decodificador& d) {
  Dados& dd = D();
  // Its texts restate what is in force: the serials and the CNPJ, which only their own records
  // change, show whether they were read in place. Names read out of place would rename the
  // documents of the day before as well, whose record files take them from the table.
  IniciaTestemunhas(d);  // from the names in force, before this record's are read
  const Dados emVigor = dd;
  std::string serie;
  std::vector<TextoDados> textos = {{&dd.Operador, Dados::kSalaOperador, &emVigor.Operador},
                                    {&dd.Loja, Dados::kSalaLoja, &emVigor.Loja},
                                    {&dd.RazaoSocial, Dados::kSalaTextoDono, &emVigor.RazaoSocial},
                                    {&dd.NomeFantasia, Dados::kSalaTextoDono, &emVigor.NomeFantasia},
                                    {&dd.Endereco, Dados::kSalaTextoDono, &emVigor.Endereco},
                                    {&dd.TabelaGT, Dados::kSalaTabelaGT, &emVigor.TabelaGT},
                                    {&dd.Moeda, Dados::kSalaMoeda, &emVigor.Moeda}};
  for (size_t i = 3; i <= 20; ++i)
    textos.push_back({&dd.NomesTotalizadores[i], Dados::kSalaNomeTotalizador, &emVigor.NomesTotalizadores[i]});
  for (size_t i = 2; i <= 20; ++i)
    textos.push_back({&dd.NomesRelatorios[i], Dados::kSalaNomeRelatorio, &emVigor.NomesRelatorios[i]});
  for (size_t i = 2; i <= 20; ++i)
    textos.push_back({&dd.NomesFormasPagamento[i], Dados::kSalaNomeForma, &emVigor.NomesFormasPagamento[i]});
  const size_t conferidos = textos.size();
  // The header's serial number stays: it is read only to be compared.
  for (const TextoDados& t : {TextoDados{&dd.NumeroSerieMFD, Dados::kSalaSerieMFD, &emVigor.NumeroSerieMFD},
                              TextoDados{&serie, Dados::kSalaNumeroSerie, &emVigor.NumeroSerie},
                              TextoDados{&dd.CNPJ, Dados::kSalaInscricao, &emVigor.CNPJ},
                              TextoDados{&dd.IE, Dados::kSalaInscricao, &emVigor.IE},
                              TextoDados{&dd.IM, Dados::kSalaInscricao, &emVigor.IM}})
    textos.push_back(t);
  for (TextoDados& t : textos) {
    t.inicio = PosicaoFluxo(2);
    t.lido = d.Texto();
    Guarda(*t.campo, t.lido, t.sala);
  }
  dd.NomesRelatorios[1] = "Gerencial X";
  dd.NomesFormasPagamento[1] = "Dinheiro";
  dd.NomesFormasPagamento[21] = "TROCO";
  d.PulaTextos(4);
  Guarda(dd.TextoPromocional, d.Texto(), Dados::kSalaPromocional);
  bool fora = false;
  // A reader may keep a register's blank fill (the serial's 21st place): blanks at the end differ
  // in nothing the printer stated.
  const auto semBrancos = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  for (size_t i = conferidos; i < conferidos + 3; ++i)
    fora = fora || (!textos[i].emVigor->empty() && semBrancos(*textos[i].campo) != semBrancos(*textos[i].emVigor));
  // A control byte in a text that restates another is that text damaged in place.
  const auto controle = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  for (const TextoDados& t : textos)
    fora = fora || (t.lido != *t.emVigor && std::any_of(t.lido.begin(), t.lido.end(), controle));
  if (fora) {
    // A text end more or less among empty texts shows only at the first one that is not: the
    // damage lies from that run's start on.
    uint64_t desde = textos.front().inicio, byte = textos[conferidos].inicio;
    for (const TextoDados& t : textos) {
      if (PrimeiraDiferenca(t, byte)) {
        if (byte > t.inicio) desde = byte;
        break;
      }
      if (!t.lido.empty()) desde = t.inicio + t.lido.size() + 1;
    }
    std::vector<std::string> repetidos;
    for (size_t i = conferidos; i < textos.size(); ++i) repetidos.push_back(*textos[i].emVigor);
    // Four texts and the promotional one follow them.
    const bool realinhados = d.RealinhaTextosDados(textos.front().inicio, repetidos, conferidos, textos.size() + 5);
    d.TextosDadosImpressoraFora(std::min(desde, byte), byte, realinhados);
    for (TextoDados& t : textos) *t.campo = *t.emVigor;
    dd.NomesRelatorios = emVigor.NomesRelatorios;
    dd.NomesFormasPagamento = emVigor.NomesFormasPagamento;
    dd.TextoPromocional = emVigor.TextoPromocional;
  } else {
    const auto pesa = [&](size_t primeiro, size_t slot1, size_t ultimo, auto& testemunhas, const char* tabela) {
      for (size_t slot = slot1; slot <= ultimo; ++slot)
        PesaNome(d, textos[primeiro + slot - slot1], testemunhas[slot], tabela, slot);
    };
    pesa(7, 3, 20, dd.TestemunhasTotalizadores, "totalizador");
    pesa(7 + 18, 2, 20, dd.TestemunhasRelatorios, "relatorio");
    pesa(7 + 18 + 19, 2, 20, dd.TestemunhasFormas, "forma de pagamento");
  }

  const uint64_t danosAntes = d.DanosAteAqui();
  d.Carimbo();  // its time, dropped
  const uint64_t campos = PosicaoFluxo(1);
  auto& c = kestro::EstadoMFD().Contadores;
  const kestro::ContadoresDocumento contados = c;
  const std::string numeroEcf = dd.NumeroECF;
  const std::string versao = dd.Versao;
  LeContadoresCabecalho(d);
  CasasDecimaisDosDados(emVigor.CasasDecimais);
  // A COO of zero, or one digit otherwise where the day's reduction shows the count, is its
  // field's damage: the count stays, and states nothing to weigh.
  if (c.COO % 1000000 == 0 && d.COOZeroNosDados(contados.COO, campos + 10)) c.COO = contados.COO;
  else if (d.COODosDadosPelaReducao(c.COO, contados.COO, campos + 10)) c.COO = contados.COO;
  else if (!d.ConfereContagem(c.COO, contados.COO)) c.COO = contados.COO;
  // After a counters reset the printer data starts them again.
  if (contados.COO != 0 || contados.CRO != 0) {
    Decodificador::Restituidos lidos{c.CCF, c.GRG, c.GNF, dd.NumeroECF, c.CRZ, c.COO, campos, dd.Versao};
    d.ConfereContadoresRestituidos(
        lidos, {contados.CCF, contados.GRG, contados.GNF, numeroEcf, contados.CRZ, contados.COO, campos, versao},
        danosAntes);
    dd.NumeroECF = lidos.numeroEcf;
    dd.Versao = lidos.versao;
    c.CRZ = lidos.crz;
    c.COO = lidos.coo;
    c.CCF = lidos.ccf;
    c.GRG = lidos.grg;
    c.GNF = lidos.gnf;
    // Zero states none, as in a reduction: the count stays.
    for (auto [lido, contado] : {std::pair{&c.CCF, contados.CCF}, {&c.GRG, contados.GRG}, {&c.GNF, contados.GNF}})
      if (*lido % 1000000 == 0) *lido = contado;
  }
  // A record whose counters read otherwise in more than one place was read out of step.
  d.AplicaAliquotasPelaImagem(d.RestituidosDiscordantes() <= 1);
  d.Pula({1, 2, 2, 2, 1, 1, 1, 3});
  dd.LimiteFormasPagamento = d.Digitos(2);
  d.Pula({1, 1});
  // Its stream-1 fields first: a record misread is told as such, not as texts out of place.
  d.ConfereTextoNumerico(dd.CNPJ, "o CNPJ dos dados da impressora");
  d.FimDeCampos();  // whole and in step before the consumer reads it
  d.AplicaContadoresRestituidos();
  d.ItemEmPasso(1, {});  // the consumer reads the printer data on it
  // Read whole, it states the version and the rate table again.
  if (!d.RegistroRetirado()) d.LeituraEmDuvida(false, 0);
}

void Registro08(Decodificador& d) {
  Dados& dd = D();
  dd.Flags[0] = d.Numero(1) == 1 ? '1' : '0';
  d.Item(8, {std::string_view(&dd.Flags[0], 1)});
}

void Registro09(Decodificador& d) {
  Guarda(D().Operador, d.Texto(), Dados::kSalaOperador);
  d.Item(9, {D().Operador});
}

void Registro10(Decodificador& d) {
  Guarda(D().Loja, d.Texto(), Dados::kSalaLoja);
  d.Item(10, {D().Loja});
}

// Type 11: index 50 and above are ISSQN rates of index n - 50.
void Registro11(Decodificador& d) {
  const uint64_t byte = PosicaoFluxo(1);
  std::string indice = d.Digitos(2);
  int n = static_cast<int>(Kestro_Util_CampoParaInteiro(indice.c_str(), 2));
  char tipo = '1';
  if (n >= 50) {
    tipo = '2';
    n -= 50;
    indice = std::to_string(n);
  }
  const std::string entrada = tipo + d.Digitos(4);
  if (n >= 1 && n <= 16) {
    d.GuardaSlot(D().TabelaAliquotas[static_cast<size_t>(n)]);
    D().TabelaAliquotas[static_cast<size_t>(n)] = entrada;
    if (!d.RegistroRetirado()) d.AliquotaRestituida(static_cast<uint64_t>(n));
  } else {
    d.IndiceInvalido(11, "aliquota", indice, byte);
  }
  d.Item(11, {indice, entrada});
}

namespace {

// Types 12 to 14: a two-digit slot and its new name.
template <size_t N>
void Nome(Decodificador& d, int tipo, std::array<std::string, N>& tabela,
          std::array<kestro::NomeTestemunhado, N>& testemunhas, size_t sala) {
  const uint64_t inicio = PosicaoFluxo(1);
  const std::string digitos = d.Digitos(2);
  const uint64_t inicioNome = PosicaoFluxo(2);
  std::string nome = d.Texto();
  const int slot = static_cast<int>(Kestro_Util_CampoParaInteiro(digitos.c_str(), 2));
  if (tipo == 13 && nome.empty() && digitos.size() == 2) {
    char gerencial[24];
    std::snprintf(gerencial, sizeof gerencial, "Gerencial %02d", slot);
    nome = gerencial;
  }
  if (digitos.size() != 2 || slot < 0 || slot > kUltimoSlotNome) {
    d.IndiceInvalido(tipo, "nome", digitos, inicio, 0, kUltimoSlotNome);
    d.Item(tipo, {digitos, nome});
    return;
  }
  std::string& campo = tabela[static_cast<size_t>(slot)];
  d.GuardaSlot(campo);
  Guarda(campo, nome, sala);
  // The printer's own new name: it alone states it so far.
  IniciaTestemunhas(d);
  testemunhas[static_cast<size_t>(slot)] = {campo, std::string(), campo.empty() ? 0 : 1, 0, inicioNome};
  d.Item(tipo, {digitos, campo});
}

}  // namespace

void Registro12(Decodificador& d) {
  Nome(d, 12, D().NomesTotalizadores, D().TestemunhasTotalizadores, Dados::kSalaNomeTotalizador);
}
void Registro13(Decodificador& d) {
  Nome(d, 13, D().NomesRelatorios, D().TestemunhasRelatorios, Dados::kSalaNomeRelatorio);
}
void Registro14(Decodificador& d) {
  Nome(d, 14, D().NomesFormasPagamento, D().TestemunhasFormas, Dados::kSalaNomeForma);
}

void Registro15(Decodificador& d) {
  d.Pula({10});
  D().Versao = d.Digitos(6);
  d.Item(15, {D().Versao});
  if (!d.RegistroRetirado()) d.VersaoRestituida();
}

void Registro16(Decodificador& d) {
  d.Pula({10});
  Guarda(D().Moeda, d.Texto(), Dados::kSalaMoeda);
  d.Item(16, {D().Moeda});
}

void Registro17(Decodificador& d) {
  const std::string casas = d.Digitos(12);
  if (casas.size() != 12) return;
  D().CasasDecimais = {casas[10], casas[11]};
  CasasDecimaisDoRegistro();
}

void Registro18(Decodificador& d) {
  d.Pula({10});
  Guarda(D().TabelaGT, d.Texto(), Dados::kSalaTabelaGT);
  d.Item(18, {D().TabelaGT});
}

void Registro19(Decodificador& d) {
  Guarda(D().NumeroSerieMFD, d.Digitos(20), Dados::kSalaSerieMFD);
  d.Item(19, {D().NumeroSerieMFD});
}

void Registro20(Decodificador& d) {
  d.Pula({18});
  d.PulaTextos(3);
  auto& c = kestro::EstadoMFD().Contadores;
  c = kestro::ContadoresDocumento{};
}

// Type 40: a fiscal document whose body is not decoded; the previous interval test holds.
void Registro40(Decodificador& d) {
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(3);
  std::string dataHora = d.Carimbo();
  Kestro_MFD_SegundosParaDataHora(dataHora);
  Kestro_MFD_CabecalhoCCF(dataHora, d.pasta);
  d.Pula({7, 10, 6, 6, 12, 12, 4});
  d.PulaTextos(1);
}

// Type 44: a non-fiscal document whose body is not decoded; the GNF is shown, not stepped.
void Registro44(Decodificador& d) {
  Kestro_MFD_IncrementaContador(1);
  Kestro_MFD_IncrementaContador(3);
  std::string dataHora = d.Carimbo();
  kestro::EstadoMFD().GravacaoAtiva = Kestro_MFD_ForaDoIntervalo(dataHora) ? 0 : 1;
  Kestro_MFD_SegundosParaDataHora(dataHora);
  Kestro_MFD_CabecalhoGNF(dataHora, d.pasta);
  d.Pula({7, 10, 6, 12, 2, 2});
  d.PulaTextos(1);
}

void Registro50(Decodificador& d) { d.Pula({11}); }

void Registro51(Decodificador&) {
  Kestro_MFD_IniciaGuardaTextos();
  Kestro_MFD_IniciaGuardaTextos64K();
}

void Registro52(Decodificador& d) { d.Pula({1}); }

// Type 53: one flag per programmed table to reset.
void Registro53(Decodificador& d) {
  const std::string flags = d.Digitos(6);
  auto marcado = [&flags](size_t posicao) { return flags.size() > posicao && flags[posicao] == '1'; };
  Dados& dd = D();
  if (marcado(0)) dd.NumeroECF = "001";
  if (marcado(2)) {
    for (auto& a : dd.TabelaAliquotas) a.clear();
  }
  if (marcado(3)) {
    for (auto& n : dd.NomesFormasPagamento) n.clear();
    dd.NomesFormasPagamento[1] = "Dinheiro";
    dd.NomesFormasPagamento[21] = "TROCO";
  }
  if (marcado(4)) {
    for (auto& n : dd.NomesTotalizadores) n.clear();
  }
  if (marcado(5)) {
    for (auto& n : dd.NomesRelatorios) n.clear();
    dd.NomesRelatorios[1] = "Gerencial X";
  }
  // Tables cleared: their new names are stated afresh.
  if (marcado(3) || marcado(4) || marcado(5)) dd.TestemunhasIniciadas = false;
  d.Item(53, {flags});
}

// Type 54: the stored owner texts keep their control codes (the owner header interprets
// them); the item carries them without.
void Registro54(Decodificador& d) {
  Dados& dd = D();
  Guarda(dd.RazaoSocial, d.Texto(), Dados::kSalaTextoDono);
  Guarda(dd.NomeFantasia, d.Texto(), Dados::kSalaTextoDono);
  Guarda(dd.Endereco, d.Texto(), Dados::kSalaTextoDono);
  std::string razao = dd.RazaoSocial, fantasia = dd.NomeFantasia, endereco = dd.Endereco;
  Kestro_MFD_RetiraControles(razao);
  Kestro_MFD_RetiraControles(fantasia);
  Kestro_MFD_RetiraControles(endereco);
  d.Item(54, {razao, fantasia, endereco});
}

void Registro55(Decodificador& d) {
  D().NumeroECF = d.Digitos(3);
  d.Item(55, {D().NumeroECF});
}

void Registro56(Decodificador& d) {
  Guarda(D().TextoPromocional, d.Texto(), Dados::kSalaPromocional);
  d.Item(56, {D().TextoPromocional});
}

namespace {

// A graphic block: n raw bytes (none when n is 0) and one text; nothing is kept.
void BlocoGrafico(Decodificador& d) {
  const int32_t n = d.Numero(4);
  if (n > 0) d.PulaBytes(n);
  d.PulaTextos(1);
}

}  // namespace

void Registro59(Decodificador& d) { BlocoGrafico(d); }
void Registro60(Decodificador& d) { d.Pula({1}); }
void Registro61(Decodificador& d) { d.PulaTextos(1); }

void Registro63(Decodificador& d) {
  Dados& dd = D();
  Guarda(dd.CNPJ, d.Texto(), Dados::kSalaInscricao);
  d.ConfereTextoNumerico(dd.CNPJ, "o CNPJ das inscricoes");
  Guarda(dd.IE, d.Texto(), Dados::kSalaInscricao);
  Guarda(dd.IM, d.Texto(), Dados::kSalaInscricao);
}

void Registro64(Decodificador& d) { D().LimiteFormasPagamento = d.Digitos(2); }

// Type 65: software and user registration. The record carries CROUsr in 4 digits, the field
// holds 3: the rightmost 3 (its value below 1000) are kept.
void Registro65(Decodificador& d) {
  Dados& dd = D();
  DataEHora(d.Carimbo(), dd.DataSb, dd.HoraSb);
  dd.NumeroUsuario = d.Digitos(2);
  DataEHora(d.Carimbo(), dd.DataUsr, dd.HoraUsr);
  const std::string cro = d.Digitos(4);
  dd.CROUsr = cro.size() > 3 ? cro.substr(cro.size() - 3) : cro;
  d.Pula({6, 19, 49});
  Guarda(dd.Marca, d.Texto(), 21);
  d.PulaTextos(19);
}

void Registro66(Decodificador& d) { D().UFBilhete = d.Texto(); }

void Registro67(Decodificador& d) {
  d.Pula({2});  // the slot the bytes would belong to
  BlocoGrafico(d);
}

void Registro69(Decodificador& d) { d.Pula({572}); }

void Registro70(Decodificador& d) {
  const std::string geracao = d.Digitos(50);
  kestro::EstadoMFD().ModeloAntigo = !geracao.empty() && geracao[0] == '1';
}

void Registro71(Decodificador& d) {
  d.Pula({206});
  d.PulaTextos(81);
}

}  // namespace kestro::mfd
