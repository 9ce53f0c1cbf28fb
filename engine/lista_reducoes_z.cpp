// The Z reductions of a decoded detail tape for the state programmes (ListaReducoesZ):
// SetupNFP builds the list from BancoMFD, GetRZ hands it out as 20 digits per entry
// (COO, date yyyymmdd, CRZ), ConvertToNFP passes three texts to KestroDec's converter.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/database/banco_dados.h"
#include "engine/database/decimal.h"
#include "engine/engine_exports.h"
#include "engine/erro.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"

namespace {

struct EntradaRZ {
  int32_t CRZ = 0;
  int32_t COO = 0;
  int32_t DataMovimento = 0;
};

// Entry 0 is never handed out; the highest index is the count GetRZ reports. Absent
// until the thread's first build.
std::optional<std::vector<EntradaRZ>>& ListaReducoesZ() {
  thread_local std::optional<std::vector<EntradaRZ>> lista;
  return lista;
}

// A column's value as a whole number (halves to even), within 32 bits.
int32_t Inteiro32(const Decimal& numero) {
  const Decimal inteiro = numero.ArredondaPar(0);
  if (inteiro < Decimal::DeInteiro(INT32_MIN) || Decimal::DeInteiro(INT32_MAX) < inteiro) FalhaOverflow();
  return static_cast<int32_t>(std::stoll(inteiro.Texto(1, 0)));
}
int32_t Inteiro32(const std::string& texto) { return Inteiro32(Decimal::Le(texto)); }

// Format(valor, "000...") of the old runtime: zeros on the left to the width, a sign in
// front of a negative value, every digit of a longer one kept.
std::string Mascara(int32_t valor, size_t largura) {
  std::string digitos = std::to_string(valor < 0 ? -static_cast<int64_t>(valor) : static_cast<int64_t>(valor));
  if (digitos.size() < largura) digitos.insert(0, largura - digitos.size(), '0');
  return valor < 0 ? "-" + digitos : digitos;
}

// The COO before the first document of a reduction's movement day, when documents of an
// earlier day come before it in the tape: the decoder withdrew that day's reduction (damage),
// and its documents belong to no day of the list. 0 otherwise.
int32_t InicioDoDia(const EntradaRZ& reducao) {
  const int32_t d = reducao.DataMovimento;
  char data[16];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d", d % 100, d / 100 % 100, d / 10000);
  auto& estado = Estado();
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT top 1 Id, COO FROM COO WHERE Data = ? ORDER BY Id", {data});
  if (estado.Tabela.Eof()) {
    estado.Tabela.Close();
    return 0;
  }
  const std::string id = estado.Tabela.Text("Id");
  const int32_t coo = Inteiro32(estado.Tabela.Text("COO")) - 1;
  estado.Tabela.Close();
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT top 1 Id FROM COO ORDER BY Id");
  const bool antes = !estado.Tabela.Eof() && estado.Tabela.Text("Id") != id;
  estado.Tabela.Close();
  return antes && coo < reducao.COO ? coo : 0;
}

// The reductions in the order of their counter: after the COO's restart past 999999 the
// COO no longer follows the tape, and as text neither does a CRZ of another width.
void ConstroiLista() {
  auto& estado = Estado();
  MBancoMFD::AbreBancoDados(estado.Parametros.PastaBase + "qm510\\mfd\\mfd.mdb");
  auto& lista = ListaReducoesZ();
  lista = std::vector<EntradaRZ>(2);
  std::vector<EntradaRZ> reducoes;
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT * FROM RZ");
  for (; !estado.Tabela.Eof(); estado.Tabela.MoveNext()) {
    if (reducoes.size() >= static_cast<size_t>(INT16_MAX - 1)) FalhaOverflow();
    EntradaRZ entrada;
    entrada.CRZ = Inteiro32(estado.Tabela.Text("CRZ"));
    entrada.COO = Inteiro32(estado.Tabela.Text("COO"));
    entrada.DataMovimento = Inteiro32(estado.Tabela.Text("DataMovimento"));
    reducoes.push_back(entrada);
  }
  estado.Tabela.Close();
  std::stable_sort(reducoes.begin(), reducoes.end(),
                   [](const EntradaRZ& a, const EntradaRZ& b) { return a.CRZ < b.CRZ; });
  // The boundary before the first reduction, when the tape has reductions and DadosECF its row.
  size_t i = 0;
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT LeituraIni FROM DadosECF");
  if (!reducoes.empty() && !estado.Tabela.Eof()) {
    i = 1;
    (*lista)[1].CRZ = Inteiro32(Decimal::DeInteiro(reducoes.front().CRZ) - Decimal::DeInteiro(1));
    (*lista)[1].COO = Inteiro32(Decimal::Le(estado.Tabela.Text("LeituraIni")) - Decimal::DeInteiro(1));
    (*lista)[1].DataMovimento = 0;
  }
  estado.Tabela.Close();
  if (i == 1) (*lista)[1].COO = std::max((*lista)[1].COO, InicioDoDia(reducoes.front()));
  lista->resize(i + 1 + reducoes.size());
  std::copy(reducoes.begin(), reducoes.end(), lista->begin() + static_cast<std::ptrdiff_t>(i + 1));
  if (lista->size() < 2) lista->resize(2);
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT LeituraIni, LeituraFim FROM DadosECF");
  Inteiro32(estado.Tabela.Text("LeituraIni"));
  Inteiro32(estado.Tabela.Text("LeituraFim"));
  estado.Tabela.Close();
}

void Mostra(const std::string& prefixo, const char* descricao) {
  try {
    std::string texto = prefixo + descricao;
    MFuncoes::ExibeMensagem(texto, -1);
  } catch (...) {
  }
}

}  // namespace

KESTRO_EXPORT int16_t SetupNFP(int32_t* abre) {
  if (abre != nullptr && *abre == 0) {
    try {
      MBancoMFD::FechaBancoDados();
    } catch (...) {
    }
    return -1;
  }
  try {
    if (abre == nullptr) FalhaArgumentoInvalido();
    ConstroiLista();
    return -1;
  } catch (const std::exception& e) {
    Estado().Tabela.Close();
    Mostra("Erro Setup NFP: ", e.what());
    return 0;
  }
}

KESTRO_EXPORT int32_t GetRZ(int32_t* indice, SysString* texto) {
  try {
    const auto& lista = ListaReducoesZ();
    if (indice == nullptr || texto == nullptr) FalhaArgumentoInvalido();
    if (!lista || *indice < 0) FalhaIndice();
    const auto maior = static_cast<int32_t>(lista->size() - 1);
    if (*indice == 0) return maior;
    if (*indice > maior) return 0;
    const EntradaRZ& e = (*lista)[static_cast<size_t>(*indice)];
    const std::string entrada = Mascara(e.COO, 6) + Mascara(e.DataMovimento, 8) + Mascara(e.CRZ, 6);
    SysString novo = SysAllocStringByteLen(entrada.data(), static_cast<uint32_t>(entrada.size()));
    if (novo == nullptr) throw ErroEngine(7, "Out of memory");
    SysFreeString(*texto);
    *texto = novo;
    return *indice;
  } catch (const std::exception& e) {
    Mostra("Erro GetRZ: ", e.what());
    return -1;
  }
}

KESTRO_EXPORT int16_t ConvertToNFP(SysString texto1, SysString texto2, SysString* texto3) {
  // The converter converts nothing; a missing KestroDec answers false like it.
  try {
    auto bytes = [](SysString s) {
      std::vector<char> b(s == nullptr ? 0 : SysStringByteLen(s));
      if (!b.empty()) std::copy(s, s + b.size(), b.begin());
      b.push_back('\0');
      return b;
    };
    std::vector<char> b1 = bytes(texto1), b2 = bytes(texto2), b3 = bytes(texto3 == nullptr ? nullptr : *texto3);
    const unsigned char resposta =
        Requer(KestroDec().ConvertToNFP, "Kestro_MFD_Decoder_ConvertToNFP")(b1.data(), b2.data(), b3.data());
    if (texto3 != nullptr) SysReAllocStringByteLen(texto3, b3.data(), static_cast<uint32_t>(b3.size() - 1));
    return resposta != 0 ? -1 : 0;
  } catch (...) {
    return 0;
  }
}
