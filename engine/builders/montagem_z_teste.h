// Test kit of the Z-report builder: a copy of the real template where the builder opens it,
// the builder run on a thread of its own (a hang fails the test), and the items handed
// through KestroDec's real mailboxes, either by a scripted decoder on its worker thread or
// by the real Z-report decoder on a capture of the test kit's writer.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "engine/builders/monta_banco_z.h"
#include "engine/messages.h"
#include "engine/variaveis.h"
#include "mfd/decoder_thread.h"
#include "mfd/decodificador_rz.h"
#include "mfd/estado_decodificador.h"
#include "platform/dao.h"
#include "platform/paths.h"
#include "testing/capture_writer_rz.h"
#include "testing/itens_teste.h"
#include "testing/linhas_banco.h"

namespace montagem_z {

using testkit::Campos;
using Tabela = testkit::TabelaTexto;

struct Item {
  int32_t Codigo;
  std::string Texto;
};

struct Mensagens : SaidaEngine {
  std::vector<std::string> Textos;
  void CaixaMensagem(std::string_view texto, std::string_view, unsigned) override { Textos.emplace_back(texto); }
};

// Items of a whole line: the first item's fields, then one field per follow-up, all under
// the line's code as the decoder hands them.
inline std::vector<Item> Linha(int32_t codigo, std::initializer_list<std::string> primeiro,
                               std::initializer_list<std::string> seguintes) {
  std::vector<Item> itens{{codigo, Campos(primeiro)}};
  for (const auto& s : seguintes) itens.push_back({codigo, Campos({s})});
  return itens;
}

inline void Junta(std::vector<Item>& destino, const std::vector<Item>& mais) {
  destino.insert(destino.end(), mais.begin(), mais.end());
}

// A printer of three programmed rates (T 18,00, S 05,00, T 12,00, one cleared slot and
// the rest unprogrammed), named totalizers, payment means and reports.
inline kestro::DadosImpressoraMFD Impressora() {
  kestro::DadosImpressoraMFD d;
  d.Operador = "OPERADOR 1";
  d.Loja = "0001";
  d.RazaoSocial = "EMPRESA DE TESTE LTDA";
  d.NomeFantasia = "LOJA DE TESTE";
  d.Endereco = "RUA DAS FLORES, 100";
  d.TabelaGT = "ABCDEFGHIJ";
  d.Moeda = "R$";
  for (size_t i = 0; i < 21; ++i) d.NomesTotalizadores[i] = i == 2 ? "" : "NF" + std::to_string(i);
  d.NomesRelatorios[1] = "  Gerencial X  ";
  for (size_t i = 2; i <= 20; ++i) d.NomesRelatorios[i] = "REL" + std::to_string(i);
  d.NomesFormasPagamento[1] = "Dinheiro";
  for (size_t i = 2; i <= 5; ++i) d.NomesFormasPagamento[i] = "FORMA" + std::to_string(i);
  d.NomesFormasPagamento[21] = "TROCO";
  d.NumeroSerie = "QM051000000012345678";
  d.CNPJ = "12345678000199";
  d.IE = "123456789";
  d.IM = "IM01";
  d.CodigoImpressora = "QM510";
  d.CampoImpressoraZ = "311209";
  d.NumeroECF = "001";
  d.Versao = "010400";
  d.CasasDecimais = {'3', '2'};
  d.TabelaAliquotas[1] = "11800";
  d.TabelaAliquotas[2] = "20500";
  d.TabelaAliquotas[3] = "11200";
  d.TabelaAliquotas[4] = "";
  for (size_t i = 5; i <= 16; ++i) d.TabelaAliquotas[i] = "00000";
  d.GTInicioDia = "000000000000123456";
  return d;
}

// A decoder body that hands the items one by one, holds on until the builder has taken them
// all (or ends the decoder), then marks its end.
inline kestro::mfd::CorpoDecoder Roteiro(std::vector<Item> itens, std::atomic<bool>* terminou = nullptr) {
  return [itens = std::move(itens), terminou](const char*, const char*, const char*) {
    for (const Item& i : itens) setKestro_MFD_Disponibiliza(i.Codigo, i.Texto.c_str());
    kestro::mfd::AguardaConsumidor();
    if (terminou != nullptr) *terminou = true;
    return 1;
  };
}

class MontagemRZ : public testing::Test {
 protected:
  void SetUp() override {
    DefineSaidaEngine(&mensagens);
    kestro::EstadoMFD().Dados = Impressora();
    NovoBanco();
  }
  void TearDown() override {
    Kestro_MFD_FinalizaThread();
    kestro::mfd::DefineCorpoDecoder(Kestro_MFD_Decoder);
    kestro::EstadoMFD().Dados = {};
    DefineSaidaEngine(nullptr);
  }

  // A fresh copy of the template where the builder opens it.
  static void NovoBanco() {
    std::filesystem::create_directories("QM510/ReducaoZ");
    ASSERT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_Z.mdb", "QM510/ReducaoZ/Z.mdb"));
  }

  // The builder on a thread of its own, with the front end's settings.
  static int16_t Constroi(const std::function<int16_t()>& corpo) {
    using namespace std::chrono_literals;
    auto resultado = std::async(std::launch::async, [&corpo] {
      Estado().Parametros.ModoMensagem = 1;
      Estado().CopiaPastaBase.clear();
      return corpo();
    });
    if (resultado.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "build hung";
      std::_Exit(3);
    }
    return resultado.get();
  }

  // The items handed one by one by a scripted decoder on KestroDec's worker thread; the
  // builder's result. `Terminou` tells afterwards whether the decoder was let go.
  int16_t Monta(std::vector<Item> itens) {
    Terminou = false;
    kestro::mfd::DefineCorpoDecoder(Roteiro(std::move(itens), &Terminou));
    EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao(".\\", ".\\", ".\\"));
    return Constroi([] { return MBancoMFD::MontaBancoZ(); });
  }

  // The real Z-report decoder on the capture.
  int16_t MontaCaptura(const testkit::CaptureWriterRZ& w) {
    w.Grava(".");
    EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao(".\\", ".\\", ".\\"));
    return Constroi([] { return MBancoMFD::MontaBancoZ(); });
  }

  static Tabela Linhas(const std::string& consulta, std::initializer_list<const char*> colunas) {
    return testkit::LinhasBanco("QM510/ReducaoZ/Z.mdb", consulta, colunas);
  }
  static std::string Valor(const std::string& consulta, const char* coluna) {
    const Tabela t = Linhas(consulta, {coluna});
    return t.empty() ? "<none>" : t[0][0];
  }

  Mensagens mensagens;
  std::atomic<bool> Terminou{false};
};

}  // namespace montagem_z
