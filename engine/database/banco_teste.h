// Test kit of the database layer: a copy of the real detail-tape template opened as the
// thread's BancoDados, the current item set by hand, and rows read back as texts.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/database/banco_dados.h"
#include "engine/database/item_reception.h"
#include "engine/variaveis.h"
#include "platform/paths.h"

namespace banco_teste {

using Tabela = std::vector<std::vector<std::string>>;

class Banco : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", "MFD.mdb"));
    MBancoMFD::AbreBancoDados("MFD.mdb");
    // Each test lays out its own non-fiscal totalizers.
    Db().Execute("DELETE FROM TotalizadorNaoFiscal");
    Estado().TruncaValores = 0;
  }
  void TearDown() override { MBancoMFD::FechaBancoDados(); }
  static dao::Database& Db() { return Estado().BancoDados; }
  // The current item: its fields, each followed by the byte 255.
  static void Item(std::initializer_list<std::string> campos) {
    std::string t;
    for (const auto& c : campos) t += c + "\xFF";
    Estado().Linha = t + std::string(1, '\0') + std::string(MBancoMFD::kTamanhoLinha, ' ');
  }
  static Tabela Linhas(const std::string& consulta, std::initializer_list<const char*> colunas) {
    Tabela linhas;
    for (auto r = Db().OpenRecordset(consulta); !r.Eof(); r.MoveNext()) {
      std::vector<std::string> l;
      for (const char* c : colunas) {
        const dao::Value v = r.Get(c);
        l.push_back(v.IsNull() ? "<null>" : v.AsText());
      }
      linhas.push_back(std::move(l));
    }
    return linhas;
  }
  static std::vector<std::string> Coluna(const std::string& consulta, const char* coluna) {
    std::vector<std::string> c;
    for (auto& l : Linhas(consulta, {coluna})) c.push_back(l[0]);
    return c;
  }
  static void Insere(const std::string& tabela, const std::string& coluna, std::initializer_list<std::string> valores) {
    for (const auto& v : valores)
      Db().Execute("INSERT INTO " + tabela + " (" + coluna + ") VALUES (?)", {v});
  }
};

}  // namespace banco_teste
