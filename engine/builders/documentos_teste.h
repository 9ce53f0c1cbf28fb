// Test fixture of the detail-tape builder: a copy of the real template as the run's MFD.mdb,
// printer tables filled as a start of day leaves them, a fake decoder that hands a script of
// items and records the totals and rate amounts handed back, and the engine's messages kept.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/builders/monta_banco_mfd.h"
#include "engine/kestrodec.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "platform/dao.h"
#include "testing/linhas_banco.h"

namespace documentos_teste {

struct Item {
  int32_t Codigo;
  std::string Texto;
};

// An item whose fields each end with the byte 255.
inline Item I(int32_t codigo, std::initializer_list<std::string> campos) {
  std::string texto;
  for (const auto& c : campos) texto += c + '\xFF';
  return {codigo, texto};
}

struct Decodificador {
  std::deque<Item> Itens;
  int PedidosSemItem = 0;  // takes after the script ran out
  std::chrono::milliseconds EsperaSemItem{0};
  std::vector<std::pair<std::string, std::string>> Totais;          // pairs handed back
  std::vector<std::tuple<int32_t, std::string, std::string>> Aliq;  // Kestro_MFD_MandaAliq
  int Finalizacoes = 0;
};

inline Decodificador& Fake() {
  static Decodificador d;
  return d;
}

inline int32_t Disponibiliza(int32_t* codigo, char* texto) {
  auto& d = Fake();
  if (d.Itens.empty()) {
    // A decoder that sends nothing more: waiting here is what the builder must never need.
    ++d.PedidosSemItem;
    std::this_thread::sleep_for(d.EsperaSemItem);
    *codigo = 0;
    texto[0] = '\0';
    return 0;
  }
  std::memset(texto, 0, 4);
  *codigo = d.Itens.front().Codigo;
  std::memcpy(texto, d.Itens.front().Texto.c_str(), d.Itens.front().Texto.size() + 1);
  d.Itens.pop_front();
  return 1;
}

struct Mensagens : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

class DocumentosTest : public testing::Test {
 protected:
  void SetUp() override {
    salvo_ = KestroDec();
    Estado() = Variaveis{};  // tests of one process start from a fresh engine state
    Fake() = Decodificador{};
    auto& k = KestroDec();
    k.Disponibiliza = Disponibiliza;
    k.Totalizadores = [](const char* rotulo, const char* valor) -> int32_t {
      Fake().Totais.emplace_back(rotulo, valor);
      return 1;
    };
    // Reports hand their pairs as one list: the per-pair call takes them one by one.
    k.TotalizadoresLista = nullptr;
    k.MandaAliq = [](int32_t posicao, const char* rotulo, const char* valor) -> int32_t {
      Fake().Aliq.emplace_back(posicao, rotulo, valor);
      return 1;
    };
    k.FinalizaThread = []() -> int32_t {
      ++Fake().Finalizacoes;
      return 1;
    };
    DefineSaidaEngine(&mensagens_);
    Estado().Parametros.ModoMensagem = 1;
    Estado().Parametros.PastaBase = "./";
    Estado().FlagsECF[1] = "0";
    std::filesystem::create_directories("qm510/mfd");
    std::filesystem::copy_file(KESTRO_DIST_DIR "/Template_MFD.mdb", "qm510/mfd/MFD.mdb",
                               std::filesystem::copy_options::overwrite_existing);
    PreparaTabelas();
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& t : mensagens_.Textos) ADD_FAILURE() << "message: " << t;
    DefineSaidaEngine(nullptr);
    KestroDec() = salvo_;
  }

  // Three rates (T 18,00 %, T 12,00 %, S 5,00 %), three payment means and TROCO, the
  // withdrawal, supply and one more non-fiscal totalizer, two report titles, totals zeroed.
  virtual void PreparaTabelas() {
    Sql({"INSERT INTO DadosECF (NumeroSerie, LeituraIni, LeituraFim) VALUES ('QM0001', '', '')",
         "INSERT INTO Aliquotas (Tipo, Aliquota) VALUES ('T', '1800'), ('T', '1200'), ('S', '0500')",
         "INSERT INTO TotalizadoresFiscais (TotalizadorGeral) VALUES ('0,00')",
         "INSERT INTO AcumuladoresNaoFiscal (TotalNaoFiscal) VALUES ('0,00')",
         "INSERT INTO FormasPagamento (Descricao) VALUES ('Dinheiro'), ('Cartao'), ('Cheque'), ('TROCO')",
         "INSERT INTO TotalizadorNaoFiscal (Sigla) VALUES ('Recarga')",
         "INSERT INTO RelatorioGerencial (Titulo) VALUES ('Gerencial X'), ('Vendas')"});
  }

  static void Sql(std::initializer_list<const char*> comandos) {
    dao::Database banco;
    banco.Open("qm510/mfd/MFD.mdb");
    for (const char* c : comandos) banco.Execute(c);
    banco.Close();
  }

  // Runs the builder over the items, ending with 999 unless told otherwise.
  int32_t Monta(std::vector<Item> itens, bool fim = true) {
    for (auto& i : itens) Fake().Itens.push_back(std::move(i));
    if (fim) Fake().Itens.push_back(I(999, {"", "", "", ""}));
    return MBancoMFD::MontaBancoMFD();
  }

  // The rows of a query as texts (Null as "<null>"), one vector per row.
  static std::vector<std::vector<std::string>> Linhas(const std::string& consulta,
                                                      std::initializer_list<const char*> colunas) {
    return testkit::LinhasBanco("qm510/mfd/MFD.mdb", consulta, colunas);
  }
  static std::string Valor(const std::string& consulta, const char* coluna) {
    const auto l = Linhas(consulta, {coluna});
    return l.empty() ? "<none>" : l.front().front();
  }
  static std::string Fiscal(const char* coluna) { return Valor("Select * From TotalizadoresFiscais", coluna); }
  static std::vector<std::string> Coluna(const std::string& consulta, const char* coluna) {
    std::vector<std::string> r;
    for (auto& l : Linhas(consulta, {coluna})) r.push_back(l.front());
    return r;
  }

  Mensagens mensagens_;

 private:
  ChamadasKestroDec salvo_;
};

}  // namespace documentos_teste
