// Printer data of the last decode.
#include "engine/builders/dados_impressora.h"

#include <array>
#include <string_view>

#include "engine/builders/itens_documento.h"
#include "engine/database/item_reception.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/variaveis.h"

namespace MBancoMFD {

namespace {

// The buffers of Kestro_MFD_DadosdoEcfExtendido and Kestro_MFD_DadosdoEcf, their prepared
// widths, the DadosECF column each fills ("" for none) and whether the detail-tape builder
// trims it.
struct BufferDado {
  // Width each decoder buffer is prepared with before the call; the decoder writes its value into
  // that space.
  size_t Largura;
  // Name that GravaDadosECF's lookup matches by; an empty name matches none of kOrdemColunas, so
  // that output is read but never written to DadosECF.
  const char* Coluna;
  // Trimmed only when LeDadosImpressora is also called with apara true.
  bool Apara;
};

// Index of the 3-wide NumeroECF entry in kExtendido; it must move with that entry if the table is
// reordered.
constexpr size_t kExtendidoNumeroECF = 2;
// Order must match the 11 arguments of the extended call, since LeDadosImpressora passes ext[0] to
// ext[10] by position.
constexpr std::array<BufferDado, 11> kExtendido{{{5, "NumeroUsuario", true},
                                                 {70, "Marca", true},
                                                 {3, "NumeroECF", true},
                                                 {20, "Modelo", true},
                                                 {8, "DataSb", true},
                                                 {6, "HoraSb", true},
                                                 {8, "DataUsr", true},
                                                 {6, "HoraUsr", true},
                                                 {6, "CROUsr", true},
                                                 {8, "LeituraIni", false},
                                                 {8, "LeituraFim", false}}};

// Index of the 10-wide NumeroECF entry in kDadosEcf; both tables name a NumeroECF column, which is
// why GravaDadosECF picks between them before searching by name.
constexpr size_t kDadoNumeroECF = 23;
// Positional with d(0) to d(29), and the kDado indexes of the header count in this order: 27 is
// the unnamed 100-wide rate list, 13 the 800-wide payment list.
constexpr std::array<BufferDado, 30> kDadosEcf{{{50, "Operador", true},
                                                {10, "Loja", true},
                                                {100, "RazaoSocial", true},
                                                {100, "NomeFantasia", true},
                                                {255, "Endereco", true},
                                                {200, "TabelaGT", true},
                                                {5, "Moeda", false},
                                                {100, "", true},
                                                {100, "", true},
                                                {500, "", true},
                                                {500, "", true},
                                                {500, "", true},
                                                {100, "", true},
                                                {800, "", true},
                                                {30, "NumeroSerie", true},
                                                {40, "CNPJ", true},
                                                {40, "IE", true},
                                                {40, "IM", true},
                                                {10, "CodigoImpressora", true},
                                                {20, "Data_Movimento", true},
                                                {10, "HorarioVerao", true},
                                                {5, "", true},
                                                {5, "", true},
                                                {10, "NumeroECF", true},
                                                {20, "Versao", true},
                                                {5, "CasasDecimaisQtd", true},
                                                {5, "CasasDecimaisUn", true},
                                                {100, "", true},
                                                {20, "GTInicioDia", true},
                                                {30, "Tempo", true}}};

// The DadosECF columns in the order they are written.
constexpr std::array<const char*, 30> kOrdemColunas{
    "Operador", "Loja",     "RazaoSocial", "NomeFantasia",     "Endereco",        "NumeroSerie",
    "CNPJ",     "IE",       "IM",          "CodigoImpressora", "Data_Movimento",  "HorarioVerao",
    "NumeroECF", "Versao",  "TabelaGT",    "Moeda",            "CasasDecimaisQtd", "CasasDecimaisUn",
    "GTInicioDia", "Tempo", "NumeroUsuario", "Marca",          "DataSb",          "HoraSb",
    "DataUsr",  "HoraUsr",  "CROUsr",      "LeituraIni",       "LeituraFim",      "Modelo"};

// 16 slots of 6 bytes take 96 bytes, which fits the 100-wide buffer at kDadoListaAliquotas.
constexpr int kItensAliquotas = 16, kTamanhoItemAliquota = 6;

// With no NUL, find gives npos and substr keeps the whole string, blank fill included; "AB\0  "
// gives "AB".
std::string AteNul(const std::string& s) { return s.substr(0, s.find('\0')); }

template <size_t N>
std::vector<BufferKestroDec> Prepara(const std::array<BufferDado, N>& tabela) {
  std::vector<BufferKestroDec> buffers;
  buffers.reserve(N);
  // One buffer per table entry, of its Largura, in table order, so buffers[i] pairs with
  // tabela[i].
  for (const auto& b : tabela) buffers.emplace_back(b.Largura);
  return buffers;
}

template <size_t N>
std::vector<std::string> Valores(const std::vector<BufferKestroDec>& buffers, const std::array<BufferDado, N>& tabela,
                                 bool apara) {
  std::vector<std::string> valores;
  for (size_t i = 0; i < N; ++i) {
    const std::string v = AteNul(buffers[i].Texto());
    // Moeda, LeituraIni and LeituraFim stay untrimmed even with apara, as their Apara is false.
    valores.push_back(apara && tabela[i].Apara ? Apara(v) : v);
  }
  return valores;
}

}  // namespace

DadosImpressora LeDadosImpressora(bool apara) {
  auto ext = Prepara(kExtendido);
  auto dad = Prepara(kDadosEcf);
  // Both decoder calls fill their buffers before Valores reads any of them.
  Requer(KestroDec().DadosEcfExtendido, "Kestro_MFD_DadosdoEcfExtendido")(
      ext[0].data(), ext[1].data(), ext[2].data(), ext[3].data(), ext[4].data(), ext[5].data(), ext[6].data(),
      ext[7].data(), ext[8].data(), ext[9].data(), ext[10].data());
  // Shortens the 30 positional arguments below.
  auto d = [&](size_t i) { return dad[i].data(); };
  Requer(KestroDec().DadosEcf, "Kestro_MFD_DadosdoEcf")(
      d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8), d(9), d(10), d(11), d(12), d(13), d(14), d(15), d(16),
      d(17), d(18), d(19), d(20), d(21), d(22), d(23), d(24), d(25), d(26), d(27), d(28), d(29));
  DadosImpressora r;
  r.Extendido = Valores(ext, kExtendido, apara);
  r.Dados = Valores(dad, kDadosEcf, apara);
  // Taken whole, without AteNul: its slots hold NULs inside, and cutting at the first one would
  // drop every later slot that EntradasAliquotas splits out.
  r.ListaAliquotas = dad[kDadoListaAliquotas].Texto();
  return r;
}

void GravaDadosECF(const DadosImpressora& dados, bool numeroEcfEstendido) {
  // Returns a reference into dados; kDadosEcf is searched before kExtendido, and a name found in
  // neither fails through FalhaArgumentoInvalido.
  auto valor = [&](std::string_view coluna) -> const std::string& {
    if (coluna == "NumeroECF")
      return numeroEcfEstendido ? dados.Extendido[kExtendidoNumeroECF] : dados.Dados[kDadoNumeroECF];
    for (size_t i = 0; i < kDadosEcf.size(); ++i)
      if (kDadosEcf[i].Coluna == coluna) return dados.Dados[i];
    for (size_t i = 0; i < kExtendido.size(); ++i)
      if (kExtendido[i].Coluna == coluna) return dados.Extendido[i];
    FalhaArgumentoInvalido();
  };
  auto& tabela = Estado().Tabela;
  // Reuses the shared Estado().Tabela recordset, which is reopened on every call.
  tabela = Estado().BancoDados.OpenRecordset("Select * From DadosECF");
  // Edits the existing first row or adds one, so repeated writes keep a single DadosECF row.
  if (tabela.Eof()) tabela.AddNew();
  else tabela.Edit();
  // Every column of kOrdemColunas is set, so each must be resolvable by valor.
  for (const char* coluna : kOrdemColunas) tabela.Set(coluna, valor(coluna));
  tabela.Update();
  tabela.Close();
}

// Each entry ends at a kSeparadorCampo; with two entries each closed by the separator, n = 2 gives
// both entries, and n = 3 fails because find returns npos. Anything after the nth separator is
// ignored.
std::vector<std::string> ItensLista(const std::string& lista, int n) {
  std::vector<std::string> itens;
  size_t inicio = 0;
  for (int i = 0; i < n; ++i) {
    const size_t separador = lista.find(kSeparadorCampo, inicio);
    if (separador == std::string::npos) FalhaArgumentoInvalido();
    itens.push_back(lista.substr(inicio, separador - inicio));
    // Skips the one-byte separator so the next entry starts after it.
    inicio = separador + 1;
  }
  return itens;
}

std::vector<std::string> EntradasAliquotas(const std::string& lista) {
  std::vector<std::string> entradas;
  for (int i = 0; i < kItensAliquotas; ++i)
    entradas.push_back(AteNul(lista.substr(static_cast<size_t>(i * kTamanhoItemAliquota), kTamanhoItemAliquota)));
  return entradas;
}

// Always adds a new row, unlike GravaDadosECF, through the same shared Estado().Tabela.
void AcrescentaLinha(const char* consulta, std::initializer_list<std::pair<const char*, dao::Value>> colunas) {
  auto& tabela = Estado().Tabela;
  tabela = Estado().BancoDados.OpenRecordset(consulta);
  tabela.AddNew();
  // Columns are set in the order given, and Update saves the row before Close.
  for (const auto& [coluna, valor] : colunas) tabela.Set(coluna, valor);
  tabela.Update();
  tabela.Close();
}

}  // namespace MBancoMFD
