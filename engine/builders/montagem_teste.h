// Test kit of the detail-tape builder: a scripted decoder behind the engine's table of
// KestroDec calls (items handed one by one, totals taken and kept, printer data and flags
// as the decoder copies them), a copy of the real template where the builder opens it,
// and the engine's messages kept.
#pragma once
#include <gtest/gtest.h>

#include "testing/itens_teste.h"
#include "testing/linhas_banco.h"

#include <array>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/builders/monta_banco_mfd.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "mfd/totalizadores_relatorio.h"
#include "platform/paths.h"

namespace montagem_teste {

struct Item {
  Item(int32_t codigo, std::string texto = {}, std::function<void(dao::Database&)> antes = {})
      : Codigo(codigo), Texto(std::move(texto)), Antes(std::move(antes)) {}
  int32_t Codigo;
  std::string Texto;
  // Runs on the builder's thread just before the item is handed, with the database open.
  std::function<void(dao::Database&)> Antes;
};

using testkit::Campos;

// A list of names as the decoder copies it: each followed by the byte 255, then a NUL.
inline std::string Lista(const std::vector<std::string>& nomes) {
  std::string t;
  for (const auto& n : nomes) t += n + "\xFF";
  return t + std::string(1, '\0');
}

struct DadosFalsos {
  // Kestro_MFD_DadosdoEcf's 30 values and Kestro_MFD_DadosdoEcfExtendido's 11, written
  // over the start of each buffer exactly as given (a NUL only where the text holds one).
  std::array<std::string, 30> Dados;
  std::array<std::string, 11> Extendido;
  std::array<std::string, 9> Flags{"1", "1", "0", "0", "0", "0", "000000", "0", "0"};
};

struct Decoder {
  std::deque<Item> Itens;
  std::vector<kestro::ParTotalizador> Pares;
  std::vector<std::pair<std::string, std::string>> Aliquotas;  // Kestro_MFD_MandaAliq
  DadosFalsos Dados;
  int Finalizacoes = 0;
};

inline Decoder*& Atual() {
  static Decoder* d = nullptr;
  return d;
}

inline int32_t Disponibiliza(int32_t* codigo, char* texto) {
  auto& itens = Atual()->Itens;
  if (itens.empty()) return 0;  // the decoder has ended: the engine turns it into 888
  Item item = std::move(itens.front());
  itens.pop_front();
  if (item.Antes) item.Antes(Estado().BancoDados);
  std::memset(texto, 0, 4);
  *codigo = item.Codigo;
  std::memcpy(texto, item.Texto.c_str(), item.Texto.size() + 1);
  return 1;
}

inline int32_t Totalizadores(const char* rotulo, const char* valor) {
  Atual()->Pares.push_back({rotulo, valor});
  return 1;
}

inline int32_t TotalizadoresLista(const char* const* rotulos, const char* const* valores, int32_t n) {
  for (int32_t i = 0; i < n; ++i) Totalizadores(rotulos[i], valores[i]);
  return 1;
}

inline int32_t Finaliza() {
  ++Atual()->Finalizacoes;
  return 1;
}

inline void Copia(char* destino, const std::string& valor) { std::memcpy(destino, valor.data(), valor.size()); }

inline int32_t DadosEcf(char* a1, char* a2, char* a3, char* a4, char* a5, char* a6, char* a7, char* a8, char* a9,
                        char* a10, char* a11, char* a12, char* a13, char* a14, char* a15, char* a16, char* a17,
                        char* a18, char* a19, char* a20, char* a21, char* a22, char* a23, char* a24, char* a25,
                        char* a26, char* a27, char* a28, char* a29, char* a30) {
  char* b[] = {a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12, a13, a14, a15,
               a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30};
  for (size_t i = 0; i < 30; ++i) Copia(b[i], Atual()->Dados.Dados[i]);
  return 1;
}

inline int32_t DadosExtendido(char* a1, char* a2, char* a3, char* a4, char* a5, char* a6, char* a7, char* a8,
                              char* a9, char* a10, char* a11) {
  char* b[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11};
  for (size_t i = 0; i < 11; ++i) Copia(b[i], Atual()->Dados.Extendido[i]);
  return 1;
}

inline int32_t Flags(char* a1, char* a2, char* a3, char* a4, char* a5, char* a6, char* a7, char* a8, char* a9) {
  char* b[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  for (size_t i = 0; i < 9; ++i) std::strcpy(b[i], Atual()->Dados.Flags[i].c_str());
  return 1;
}

inline int32_t MandaAliq(int32_t posicao, const char* rotulo, const char* valor) {
  auto& a = Atual()->Aliquotas;
  if (a.size() <= static_cast<size_t>(posicao)) a.resize(static_cast<size_t>(posicao) + 1);
  a[static_cast<size_t>(posicao)] = {rotulo, valor};
  return 1;
}

// The rate table with its unprogrammed slots as the decoder copies them from a tape, type
// and rate digits all zero, so a coupon's snapshot of the totals reads every row.
inline void SlotsVaziosComZeros(DadosFalsos& d) {
  std::string aliquotas = std::string("11800") + '\0' + "20500" + '\0' + "11200" + '\0';
  for (int i = 0; i < 13; ++i) aliquotas += std::string("00000") + '\0';
  d.Dados[27] = aliquotas;
}

// A coupon of the given COO with one item sold on the first rate (its truncation mark and
// value given), closed when asked; without its closing, as the decoder hands a coupon it
// ends at sub-code 16.
inline std::deque<Item> CupomDeUmItem(const std::string& coo, const std::string& marca, const std::string& valor,
                                      bool fechado) {
  std::deque<Item> itens = {{26, Campos({})},
                            {1, Campos({"05/11/2009 10:00:00", "", "000045", coo})},
                            {0, Campos({"", ""})},
                            {2, Campos({"001 ", marca})}};
  for (const char* campo : {"789", "UN", "PRODUTO", "01", "T18,00%", "0", "0"}) itens.push_back({0, Campos({campo})});
  itens.push_back({0, Campos({valor, "2"})});
  itens.push_back({0, Campos({"1,000", "3"})});
  itens.push_back({0, Campos({valor})});
  if (fechado) {
    itens.push_back({13, Campos({""})});
    itens.push_back({0, Campos({valor})});
    itens.push_back({0, Campos({"", "", "", ""})});
    itens.push_back({0, Campos({valor})});
  }
  return itens;
}

struct SaidaGuardada : SaidaEngine {
  std::vector<std::pair<std::string, unsigned>> Mensagens;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned estilo) override {
    Mensagens.emplace_back(std::string(texto), estilo);
  }
};

// A printer of three rates (T 18,00, S 05,00, T 12,00), named totalizers, payment means
// and reports, and identity texts written as the decoder writes them.
inline DadosFalsos ImpressoraPadrao() {
  DadosFalsos d;
  auto& v = d.Dados;
  v[0] = std::string("OPERADOR 1") + '\0';
  v[1] = std::string("0001") + '\0';
  v[2] = "JOE'S BAR LTDA";  // company name, trade name and address come without a NUL
  v[3] = "JOE'S";
  v[4] = "RUA UM, 10      CIDADE";
  v[5] = std::string("TABGT") + '\0';
  v[6] = std::string("R$") + '\0';
  std::vector<std::string> totalizadores(21);
  totalizadores[0] = "SANGRIA";
  totalizadores[1] = "SUPRIMENTO";
  for (int i = 3; i < 21; ++i) totalizadores[static_cast<size_t>(i)] = i == 5 ? "" : "NF" + std::to_string(i);
  v[9] = Lista(totalizadores);
  v[10] = std::string("  Gerencial X  ") + '\0';
  std::vector<std::string> relatorios(19);
  for (int i = 0; i < 19; ++i) relatorios[static_cast<size_t>(i)] = i == 2 ? "" : "REL" + std::to_string(i);
  v[11] = Lista(relatorios);
  std::vector<std::string> pagamentos(21);
  pagamentos[0] = "Dinheiro";
  pagamentos[1] = "Cartao 'Credito'";
  pagamentos[20] = "TROCO";
  v[13] = Lista(pagamentos);
  v[14] = std::string("SN0123456789") + '\0';
  v[15] = std::string("11222333000144") + '\0';
  v[16] = std::string("123456789") + '\0';
  v[17] = std::string("IM01") + '\0';
  v[18] = std::string("QM510") + '\0';
  v[19] = std::string("05112009") + '\0';
  v[20] = std::string("0") + '\0';
  v[23] = std::string("001") + '\0';
  v[24] = "01.02.03";
  v[25] = std::string("3") + '\0';
  v[26] = std::string("2") + '\0';
  std::string aliquotas = std::string("11800") + '\0' + "20500" + '\0' + "11200" + '\0';
  aliquotas += std::string(13 * 6, '\0');
  v[27] = aliquotas;
  v[28] = std::string("123456") + '\0';
  v[29] = std::string("14:30:00") + '\0';
  auto& e = d.Extendido;
  e = {std::string("01") + '\0', std::string("MARCA") + '\0', "001", "QM510 ", std::string("20090101") + '\0',
       std::string("120000") + '\0', std::string("20090202") + '\0', std::string("130000") + '\0',
       std::string("001") + '\0', "01112009", "30112009"};
  return d;
}

class Montagem : public testing::Test {
 protected:
  void SetUp() override {
    salvo_ = KestroDec();
    Estado() = Variaveis{};  // tests of one process start from a fresh engine state
    auto& k = KestroDec();
    k.Disponibiliza = Disponibiliza;
    k.Totalizadores = Totalizadores;
    k.TotalizadoresLista = TotalizadoresLista;
    k.FinalizaThread = Finaliza;
    k.DadosEcf = DadosEcf;
    k.DadosEcfExtendido = DadosExtendido;
    k.FlagsECF = Flags;
    k.MandaAliq = MandaAliq;
    Atual() = &decoder;
    decoder.Dados = ImpressoraPadrao();
    DefineSaidaEngine(&saida);
    Estado().Parametros.ModoMensagem = 1;
    std::filesystem::create_directories("qm510/mfd");
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "qm510/mfd/MFD.mdb"));
  }
  void TearDown() override {
    KestroDec() = salvo_;
    DefineSaidaEngine(nullptr);
    Atual() = nullptr;
  }
  int32_t Monta(std::deque<Item> itens) {
    decoder.Itens = std::move(itens);
    return MBancoMFD::MontaBancoMFD();
  }
  // The database after the build, for reading.
  static dao::Database Banco() {
    dao::Database db;
    db.Open("qm510/mfd/MFD.mdb");
    return db;
  }
  static std::vector<std::vector<std::string>> Linhas(const std::string& consulta,
                                                      std::initializer_list<const char*> colunas) {
    return testkit::LinhasBanco("qm510/mfd/MFD.mdb", consulta, colunas);
  }

  Decoder decoder;
  SaidaGuardada saida;

 private:
  ChamadasKestroDec salvo_;
};

}  // namespace montagem_teste
