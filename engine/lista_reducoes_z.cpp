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

std::string DataDaTabela(int32_t yyyymmdd) {
  char data[16];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d", yyyymmdd % 100, yyyymmdd / 100 % 100, yyyymmdd / 10000);
  return data;
}

// A COO row's date "dd/mm/yyyy" as yyyymmdd; -1 when it is none.
int32_t DataDaLinha(const std::string& data) {
  if (data.size() != 10 || data[2] != '/' || data[5] != '/') return -1;
  int32_t v = 0;
  for (size_t i : {6, 7, 8, 9, 3, 4, 0, 1}) {
    if (data[i] < '0' || data[i] > '9') return -1;
    v = v * 10 + (data[i] - '0');
  }
  return v;
}

// The reductions' ranges walked in the tape's order: each reaches from the COO row of the one
// before it (the first from the tape's start) to its own. When the first document there is of
// an earlier day than the reduction's movement day, the decoder withdrew that day's own
// reduction (damage): the range starts at the reduction's day instead, and the documents before
// it belong to no day of the list.
class Percurso {
 public:
  // The COO before the first document of the reduction's day, when its range must start there.
  std::optional<int32_t> InicioDoDia(const EntradaRZ& reducao, const std::string& cooTexto) {
    if (perdido_) return std::nullopt;
    auto& estado = Estado();
    const dao::Value depois(static_cast<int64_t>(depois_));
    estado.Tabela = estado.BancoDados.OpenRecordset("SELECT top 1 Id FROM COO WHERE Id > ? AND COO = ? ORDER BY Id",
                                                    {depois, dao::Value(cooTexto)});
    if (estado.Tabela.Eof()) {
      // Its own row is not where the walk stands: nothing after it can be placed.
      estado.Tabela.Close();
      perdido_ = true;
      return std::nullopt;
    }
    const int64_t propria = std::stoll(estado.Tabela.Text("Id"));
    estado.Tabela.Close();
    std::optional<int32_t> inicio;
    estado.Tabela = estado.BancoDados.OpenRecordset("SELECT top 1 Data FROM COO WHERE Id > ? ORDER BY Id", {depois});
    const int32_t dataPrimeira = estado.Tabela.Eof() ? -1 : DataDaLinha(estado.Tabela.Text("Data"));
    estado.Tabela.Close();
    if (dataPrimeira >= 0 && dataPrimeira < reducao.DataMovimento) {
      // Looked for within the reduction's range only.
      estado.Tabela = estado.BancoDados.OpenRecordset(
          "SELECT top 1 COO FROM COO WHERE Id > ? AND Id <= ? AND Data = ? ORDER BY Id",
          {depois, dao::Value(static_cast<int64_t>(propria)), dao::Value(DataDaTabela(reducao.DataMovimento))});
      if (!estado.Tabela.Eof()) inicio = Inteiro32(estado.Tabela.Text("COO")) - 1;
      estado.Tabela.Close();
    }
    depois_ = propria;
    return inicio;
  }

 private:
  int64_t depois_ = 0;    // the Id of the last reduction's own row
  bool perdido_ = false;
};

// The reductions in the order of their counter: after the COO's restart past 999999 the
// COO no longer follows the tape, and as text neither does a CRZ of another width. A reduction
// whose range would reach documents of a day before its own starts at its day: before the
// first, the boundary entry says so; before any other, an entry like it (date 0, the boundary's
// CRZ, so it names no day file) whose COO is the one before that day's first document.
void ConstroiLista() {
  auto& estado = Estado();
  MBancoMFD::AbreBancoDados(estado.Parametros.PastaBase + "qm510\\mfd\\mfd.mdb");
  auto& lista = ListaReducoesZ();
  lista = std::vector<EntradaRZ>(2);
  std::vector<std::pair<EntradaRZ, std::string>> reducoes;  // with the COO as the table has it
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT * FROM RZ");
  for (; !estado.Tabela.Eof(); estado.Tabela.MoveNext()) {
    if (reducoes.size() >= static_cast<size_t>(INT16_MAX - 1)) FalhaOverflow();
    EntradaRZ entrada;
    entrada.CRZ = Inteiro32(estado.Tabela.Text("CRZ"));
    entrada.COO = Inteiro32(estado.Tabela.Text("COO"));
    entrada.DataMovimento = Inteiro32(estado.Tabela.Text("DataMovimento"));
    reducoes.emplace_back(entrada, estado.Tabela.Text("COO"));
  }
  estado.Tabela.Close();
  std::stable_sort(reducoes.begin(), reducoes.end(),
                   [](const auto& a, const auto& b) { return a.first.CRZ < b.first.CRZ; });
  // The boundary before the first reduction, when the tape has reductions and DadosECF its row.
  estado.Tabela = estado.BancoDados.OpenRecordset("SELECT LeituraIni FROM DadosECF");
  const bool comLimite = !reducoes.empty() && !estado.Tabela.Eof();
  EntradaRZ limite;
  if (comLimite) {
    limite.CRZ = Inteiro32(Decimal::DeInteiro(reducoes.front().first.CRZ) - Decimal::DeInteiro(1));
    limite.COO = Inteiro32(Decimal::Le(estado.Tabela.Text("LeituraIni")) - Decimal::DeInteiro(1));
  }
  estado.Tabela.Close();
  lista->resize(1);
  if (comLimite) {
    Percurso percurso;
    for (size_t k = 0; k < reducoes.size(); ++k) {
      const auto inicio = percurso.InicioDoDia(reducoes[k].first, reducoes[k].second);
      if (k == 0) {
        // The reading's start bounds the first day unless the day starts later; a start that
        // is no COO (a reading by date or CRZ) bounds nothing.
        if (inicio && (limite.COO < 0 || limite.COO > 999999 || *inicio > limite.COO)) limite.COO = *inicio;
        lista->push_back(limite);
      } else if (inicio) {
        EntradaRZ antes = limite;
        antes.COO = *inicio;
        lista->push_back(antes);
      }
      lista->push_back(reducoes[k].first);
    }
  } else {
    for (const auto& r : reducoes) lista->push_back(r.first);
  }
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
