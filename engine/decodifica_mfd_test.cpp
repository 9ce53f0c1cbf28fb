// The detail-tape run around the record writers: its results, the step that names an
// error, the files it leaves in the base folder, and the faults it must not repeat (old
// record files joined again, an error swallowed into a good result, the join unchecked,
// the wrong "Ato.txt" deleted).
#include "engine/decodifica_mfd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "engine/cotepe/banco_mfd_exemplo_test.h"
#include "testing/capture_description.h"
#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/files.h"

namespace {

using Texto = std::vector<std::string>;

class DecodificaMFDTest : public exemplo::Execucao {};

TEST_F(DecodificaMFDTest, EveryWriterReplacesItsFileSoNothingOldIsJoined) {
  // An earlier run's record files, one from the fiscal-memory side among them.
  ASSERT_TRUE(platform::CreateFolders(".\\temp"));
  for (const char* nome : {"E14", "E15", "E16", "E17", "E18", "E19", "E20", "E21"})
    testkit::WriteFile(platform::ResolvePath(std::string(".\\temp\\") + nome + ".txt"), std::string(nome) + "velho\r\n");
  testkit::WriteFile(platform::ResolvePath(".\\temp\\E5.txt"), "E05 da memoria fiscal\r\n");
  exemplo::PreencheDadosECF(db);  // no document at all
  ASSERT_EQ(Decodifica(), 0);
  for (const char* nome : {"E14", "E15", "E16", "E17", "E18", "E19", "E20", "E21"})
    EXPECT_EQ(Le(std::string(nome) + ".txt"), "") << nome;
  const Texto linhas = Linhas(Le("Ato.txt"));
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0].substr(0, 3), "E01");
  EXPECT_EQ(linhas[1].substr(0, 3), "E02");
  EXPECT_EQ(linhas[2], "E05 da memoria fiscal");
}

TEST_F(DecodificaMFDTest, AWriterErrorEndsTheRunWithoutAJoin) {
  struct Caso {
    const char* nome;
    const char* dado;
    std::string mensagem;
  };
  const Caso casos[] = {
      // A coupon without its CupomFiscal row: the old writer passed over the first error
      // and wrote the coupon with the values of the one before.
      {"coupon without its row",
       "INSERT INTO COO (COO, Data, TipoDocumento, CCF) VALUES ('000500', '02/03/2010', '26', '000151')",
       "\r\nDedoder(7): No current record."},
      // E17 used to end silently on any error and the run reported success.
      {"E17 with a null value", "UPDATE E17 SET ValorAcum = NULL WHERE TotalizadorNF = 'Suprimento'",
       "\r\nDedoder(10): Invalid use of Null"},
      {"a document type that is no number", "UPDATE COO SET TipoDocumento = 'XX' WHERE COO = '000122'",
       "\r\nDedoder(9): Type mismatch"},
      {"E01 without DadosECF", "DELETE FROM DadosECF", "\r\nDedoder(3): No current record."},
      // The prefix's own message; the old run went on with E01's values in the prefix.
      {"prefix without a user number", "UPDATE DadosECF SET NumeroUsuario = NULL",
       "\r\nDados ECF: Invalid use of Null"},
  };
  for (const Caso& c : casos) {
    db.Close();
    db = exemplo::CriaBancoMFD();
    exemplo::PreencheDia(db);
    db.Execute(c.dado);
    platform::RemoveFile(".\\temp\\Ato.txt");
    mensagens.textos.clear();
    EXPECT_EQ(Decodifica(), 2) << c.nome;
    EXPECT_EQ(mensagens.textos, Texto{c.mensagem}) << c.nome;
    EXPECT_FALSE(platform::FileExists(".\\temp\\Ato.txt")) << c.nome;
  }
}

// The writers of E14 to E21 run side by side: with E15 and E21 both failing, the run still
// names only the first in their order, shows no second message (not E21's own), and keeps
// no file of it or of a writer after it, however many parts each was written in; nothing
// hidden is left in the record folder.
TEST_F(DecodificaMFDTest, OnlyTheFirstFailingWriterInOrderCounts) {
  exemplo::PreencheDia(db);
  db.Execute("UPDATE CupomItens SET Descricao = NULL");
  db.Execute("UPDATE CupomFormasPgm SET IndiceFormasPgm = '26'");
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, Texto{"\r\nDedoder(8): Invalid use of Null"});
  EXPECT_EQ(Le("E14.txt").substr(0, 3), "E14");
  for (const char* nome : {"E15", "E16", "E17", "E18", "E19", "E20", "E21"})
    EXPECT_EQ(Le(std::string(nome) + ".txt"), "<ausente>") << nome;
  EXPECT_FALSE(platform::FileExists(".\\temp\\Ato.txt"));
  for (const auto& e : std::filesystem::directory_iterator("temp"))
    EXPECT_EQ(e.path().filename().string().find(".parte"), std::string::npos) << e.path();
  EXPECT_TRUE(testkit::HiddenTemporaries("temp").empty());

  // Alone, the last writer's failure keeps its own message and the files before it.
  db.Execute("UPDATE CupomItens SET Descricao = 'ARROZ'");
  mensagens.textos.clear();
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, Texto{"\r\nMFD_E21Subscript out of range"});
  for (const char* nome : {"E14", "E15", "E16", "E17", "E18", "E19", "E20"})
    EXPECT_NE(Le(std::string(nome) + ".txt"), "<ausente>") << nome;
  EXPECT_EQ(Le("E21.txt"), "<ausente>");
}

// The 100 % lines close every run, also after a run whose timer showed them.
TEST_F(DecodificaMFDTest, EachRunShowsItsOwnHundredPercentLines) {
  struct Status : exemplo::Mensagens {
    Texto linhas;
    void EscreveConsole(int32_t, std::string_view texto) override { linhas.emplace_back(texto); }
  } status;
  exemplo::PreencheDia(db);
  DefineSaidaEngine(&status);
  Estado().Exibiu100 = -1;  // as an earlier run's timer left it
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(status.linhas, (Texto{"\r\tDecodificando...   [ 100% ]", "\r\n\tGerando Arquivos...\r\n"}));
}

int32_t JoinFalha(const char*, const char*) { return -52; }

TEST_F(DecodificaMFDTest, AFailedJoinIsAnError) {
  exemplo::PreencheDia(db);
  KestroDec().MontaArquivoGeral = KestroDec().MontaArquivoTrabalho = &JoinFalha;
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, Texto{"\r\nDedoder(16): Não foi possível criar .\\temp\\Ato.txt (-52)"});
}

int32_t JoinSemSync(const char*, const char*) {
  errno = EIO;  // as a failed sync of the joined file leaves it
  return -52;
}

// The system's cause of a failed join is told in words, not only its code.
TEST_F(DecodificaMFDTest, AFailedJoinTellsItsCause) {
  exemplo::PreencheDia(db);
  KestroDec().MontaArquivoGeral = KestroDec().MontaArquivoTrabalho = &JoinSemSync;
  EXPECT_EQ(Decodifica(), 2);
  EXPECT_EQ(mensagens.textos, Texto{"\r\nDedoder(16): Não foi possível criar .\\temp\\Ato.txt (-52): " +
                                    std::string(std::strerror(EIO))});
}

TEST_F(DecodificaMFDTest, ReplacesOnlyTheAtoFileOfTheBaseFolder) {
  exemplo::PreencheDia(db);
  testkit::WriteFile("Ato.txt", "da instalação\r\n");
  testkit::WriteFile(platform::ResolvePath(".\\temp\\Ato.txt"), "velho\r\n");
  ASSERT_EQ(Decodifica(), 0);
  EXPECT_EQ(testkit::ReadFile("Ato.txt"), "da instalação\r\n");
  EXPECT_EQ(Le("Ato.txt").substr(0, 3), "E01");
}

int32_t BancoComAviso() { return 1; }
int32_t BancoComErro() { return 2; }
int32_t BancoAbortado() {
  Estado().DecodificacaoAbortada = -1;
  return 0;
}

TEST_F(DecodificaMFDTest, TheBuildersOutcomeGivesTheResult) {
  struct Caso {
    const char* nome;
    ConstrutorBancoMFD construtor;
    int32_t resultado;
    bool arquivos;
  };
  const Caso casos[] = {
      {"a warning", &BancoComAviso, 1, true},
      {"an error the builder showed", &BancoComErro, 2, false},
      {"an abort after the build", &BancoAbortado, 2, false},
  };
  exemplo::PreencheDia(db);
  for (const Caso& c : casos) {
    platform::RemoveFile(".\\temp\\Ato.txt");
    platform::RemoveFile(".\\temp\\E1.txt");
    DefineConstrutorBancoMFD(c.construtor);
    EXPECT_EQ(Decodifica(), c.resultado) << c.nome;
    EXPECT_EQ(platform::FileExists(".\\temp\\E1.txt"), c.arquivos) << c.nome;
    EXPECT_EQ(platform::FileExists(".\\temp\\Ato.txt"), c.arquivos) << c.nome;
  }
  EXPECT_TRUE(mensagens.textos.empty());  // the builder has shown its own
}

TEST_F(DecodificaMFDTest, MissingPiecesAreStepErrors) {
  exemplo::PreencheDia(db);
  KestroDec().IniciaDownloadMFD = nullptr;
  EXPECT_EQ(Decodifica(), 2);
  KestroDec().IniciaDownloadMFD = &exemplo::SemDecoder4;
  Estado().Parametros.PastaBase = ".\\outra\\";  // no database there
  EXPECT_EQ(Decodifica(), 2);
  Estado().Parametros.PastaBase = "";
  EXPECT_EQ(Decodifica(), 2);
  ASSERT_EQ(mensagens.textos.size(), 3u);
  EXPECT_EQ(mensagens.textos[0],
            "\r\nDedoder(1): Can't find DLL entry point Kestro_MFD_IniciaDecodificacao_DownloadMFD in KestroDec.so");
  EXPECT_EQ(mensagens.textos[1].substr(0, 15), "\r\nDedoder(3): C");
  EXPECT_EQ(mensagens.textos[2], "\r\nDedoder(2): Invalid procedure call or argument");
}

// The whole road: a capture written by the test kit into ".\temp", KestroDec's decoder on
// it, the database builder into a fresh copy of the template and the record writers, all
// through DecodificaMFD; its result and the messages it showed.
struct Decodificacao {
  int32_t resultado = -99;
  std::vector<std::string> mensagens;
};

Decodificacao DecodificaCaptura(const std::function<void(const std::string& pasta)>& grava) {
  EXPECT_TRUE(platform::CreateFolders(".\\temp\\qm510\\mfd"));
  grava(platform::ResolvePath(".\\temp"));
  EXPECT_TRUE(platform::CopyFileTo(std::string(KESTRO_DIST_DIR) + "/Template_MFD.mdb", exemplo::kBanco));
  exemplo::Mensagens mensagens;
  DefineSaidaEngine(&mensagens);
  int16_t modo = 1, timer = 0, divide = 0;
  int32_t console = 1, normal = 7, erroCor = 12, aviso = 14, janela = 0;
  SysString pasta = SysAllocString("007.\\temp\\");
  EXPECT_EQ(SetupDecoder(&modo, &console, &normal, &erroCor, &aviso, &timer, &pasta, &divide, &janela), -1);
  SysFreeString(pasta);
  Decodificacao d;
  d.resultado = DecodificaMFD(nullptr, nullptr);
  DefineSaidaEngine(nullptr);
  d.mensagens = mensagens.textos;
  return d;
}

Decodificacao DecodificaCaptura(const std::function<void(testkit::CaptureWriter&)>& escreve) {
  return DecodificaCaptura([&](const std::string& pasta) {
    testkit::CaptureWriter w;
    escreve(w);
    w.Grava(pasta);
  });
}

// The lines of the joined "Ato.txt", by record type.
std::map<std::string, Texto> Registros() {
  std::map<std::string, Texto> registros;
  const std::string ato = testkit::ReadFile(platform::ResolvePath(".\\temp\\Ato.txt"));
  for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    registros[ato.substr(inicio, 3)].push_back(ato.substr(inicio, fim - inicio));
  return registros;
}

std::map<std::string, size_t> Contagem(const std::map<std::string, Texto>& registros) {
  std::map<std::string, size_t> contagem;
  for (const auto& [tipo, linhas] : registros) contagem[tipo] = linhas.size();
  return contagem;
}

// A record's field from its position (from 1) and width.
Texto Campo(const Texto& linhas, size_t posicao, size_t largura) {
  Texto campos;
  for (const std::string& l : linhas) campos.push_back(l.substr(posicao - 1, largura));
  return campos;
}

constexpr uint64_t kCarimbo = 318238800;  // 31/01/2010 07:40:00

// A coupon of one item on the first rate, totalled, paid in cash and closed.
void CupomSimples(testkit::CaptureWriter& w, uint64_t carimbo, uint64_t valor, const std::string& nome = "") {
  testkit::CupomCaptura c(w);
  c.Abertura(carimbo, nome.empty() ? "" : "12345678909", nome);
  testkit::ItemCaptura item;
  item.preco = valor;
  item.valor = valor;
  c.Item(item);
  c.Subtotal(valor, 0, 0, valor);
  c.Pagamento(1, valor);
  c.Fecha(20, valor);
}

testkit::CabecalhoCaptura Cabecalho(int coo) {
  testkit::CabecalhoCaptura cab;
  cab.coo = coo;
  cab.gnf = 10;
  cab.ccf = 30;
  cab.crz = 4;
  cab.aliquotas[0] = "11800";
  return cab;
}

TEST(DecodificaMFDCaptura, ACaptureGivesTheDatabaseAndTheAtoFile) {
  const Decodificacao d = DecodificaCaptura([](const std::string& pasta) {
    std::istringstream descricao(
        "layout marcado\n"
        "h razao MERCADO DE EXEMPLO LTDA\n"
        "h coo 100\n"
        "h gnf 10\n"
        "h crz 4\n"
        "cabecalho\n"
        "aliquota 01 1800\n"
        "carimbodono 318248430\n");
    std::string erro;
    ASSERT_TRUE(testkit::EscreveDescricao(descricao, pasta, erro)) << erro;
  });
  EXPECT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();

  dao::Database db;
  db.Open(exemplo::kBanco);
  EXPECT_EQ(db.OpenRecordset("SELECT * FROM DadosECF").Text("RazaoSocial"), "MERCADO DE EXEMPLO LTDA");
  EXPECT_EQ(Contagem(Registros()), (std::map<std::string, size_t>{{"E01", 1}, {"E02", 1}}));
}

// The same road with documents: a voucher paid in cash and a cash withdrawal.
TEST(DecodificaMFDCaptura, VouchersReachTheirRecords) {
  const Decodificacao d = DecodificaCaptura([](testkit::CaptureWriter& w) {
    testkit::CabecalhoCaptura cab;
    cab.coo = 100;
    cab.gnf = 50;
    cab.totalizadores[0] = "RECARGA";
    w.Cabecalho(cab);
    testkit::CNFAbre(w, kCarimbo, "11122233344", "CLIENTE", "AV C, 3");
    testkit::CNFItem(w, 3, 5000);
    testkit::CNFSubtotal(w, 5000, 0, 0, 5000);
    testkit::CNFPagamento(w, 1, 5000);
    testkit::CNFFecha(w, 10);
    testkit::EscreveSangriaSuprimento(w, 41, kCarimbo + 60, 6, 2000);
  });
  EXPECT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  EXPECT_EQ(Contagem(Registros()), (std::map<std::string, size_t>{{"E01", 1}, {"E02", 1}, {"E16", 2}, {"E19", 2},
                                                                  {"E20", 2}, {"E21", 1}}));
}

// A tape whose COO passes 999999: coupons 999991 to 999995, a Z reduction (999996, CRZ 5),
// coupons 999997 to 999999 and 000001 to 000003, a withdrawal (000004) and a Z reduction
// (000005, CRZ 6). A reading across the restart and a full reading both take every
// document, and every record type takes the same ones.
void CapturaDaVolta(testkit::CaptureWriter& w, const char* leituraIni, const char* leituraFim) {
  testkit::CabecalhoCaptura cab = Cabecalho(999990);
  cab.leituraIni = leituraIni;
  cab.leituraFim = leituraFim;
  w.Cabecalho(cab);
  uint64_t t = kCarimbo;
  for (int i = 0; i < 5; ++i) CupomSimples(w, t += 60, 100 + static_cast<uint64_t>(i));
  testkit::ReducaoZCaptura z;
  z.carimbo = t += 60;
  z.movimento = kCarimbo;
  z.coo = 999996;
  testkit::GravaReducaoZ(w, z);
  // The next day: the day a reduction closes is never after the reduction.
  t = kCarimbo + 86400;
  for (int i = 0; i < 6; ++i) CupomSimples(w, t += 60, 200 + static_cast<uint64_t>(i));
  testkit::EscreveSangriaSuprimento(w, 41, t += 60, 6, 500);
  z.carimbo = t += 60;
  z.movimento = kCarimbo + 86400;
  z.coo = 5;
  testkit::GravaReducaoZ(w, z);
}

struct CasoVolta {
  const char* nome;
  const char* leituraIni;
  const char* leituraFim;
};

void PrintTo(const CasoVolta& c, std::ostream* os) { *os << c.nome; }

class LeituraDaVolta : public testing::TestWithParam<CasoVolta> {};

TEST_P(LeituraDaVolta, EveryRecordTypeHoldsTheDocumentsAfterTheRestart) {
  const Decodificacao d =
      DecodificaCaptura([](testkit::CaptureWriter& w) { CapturaDaVolta(w, GetParam().leituraIni, GetParam().leituraFim); });
  ASSERT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  const auto r = Registros();
  const Texto cupons = {"999991", "999992", "999993", "999994", "999995", "999997",
                        "999998", "999999", "000001", "000002", "000003"};
  EXPECT_EQ(Campo(r.at("E14"), 53, 6), cupons);
  EXPECT_EQ(Campo(r.at("E15"), 47, 6), cupons);
  EXPECT_EQ(Campo(r.at("E21"), 47, 6), cupons);
  EXPECT_EQ(Campo(r.at("E16"), 47, 6), (Texto{"999996", "000004", "000005"}));
  EXPECT_EQ(Campo(r.at("E19"), 47, 6), Texto{"000004"});
  EXPECT_EQ(Campo(r.at("E20"), 47, 6), Texto{"000004"});
  // Each reduction's non-fiscal totalizers and payment means, CRZ 5 and 6.
  for (const char* tipo : {"E17", "E18"}) {
    Texto crz = Campo(r.at(tipo), 47, 6);
    crz.erase(std::unique(crz.begin(), crz.end()), crz.end());
    EXPECT_EQ(crz, (Texto{"000005", "000006"})) << tipo;
  }

  // The reductions for the state programmes, in the order of their counter.
  int32_t um = 1, zero = 0;
  ASSERT_EQ(SetupNFP(&um), -1);
  std::vector<std::string> entradas;
  for (int32_t i = 1; i <= 3; ++i) {
    SysString texto = nullptr;
    ASSERT_EQ(GetRZ(&i, &texto), i);
    entradas.emplace_back(texto, SysStringByteLen(texto));
    SysFreeString(texto);
  }
  SetupNFP(&zero);
  const std::string inicio = std::string(GetParam().leituraIni).substr(2);
  const std::string antes = std::to_string(std::stoi(inicio) - 1);
  EXPECT_EQ(entradas, (std::vector<std::string>{std::string(6 - antes.size(), '0') + antes + "00000000000004",
                                                "99999620100131000005", "00000520100201000006"}));
}

INSTANTIATE_TEST_SUITE_P(Casos, LeituraDaVolta,
                         testing::Values(CasoVolta{"AcrossTheRestart", "00999990", "00000020"},
                                         CasoVolta{"WholeMemory", "00000001", "00999999"}),
                         [](const testing::TestParamInfo<CasoVolta>& i) { return std::string(i.param.nome); });

// A coupon the decoder ends at sub-code 16, without its closing, and the record after it.
struct CasoInterrompido {
  const char* nome;
  void (*seguinte)(testkit::CaptureWriter& w, uint64_t carimbo);
  std::map<std::string, size_t> registros;
};

void PrintTo(const CasoInterrompido& c, std::ostream* os) { *os << c.nome; }

class CupomInterrompido : public testing::TestWithParam<CasoInterrompido> {};

TEST_P(CupomInterrompido, LeavesTheCouponAndTakesTheNextRecord) {
  const Decodificacao d = DecodificaCaptura([](testkit::CaptureWriter& w) {
    w.Cabecalho(Cabecalho(100));
    CupomSimples(w, kCarimbo, 1000);
    {
      testkit::CupomCaptura c(w);
      c.Abertura(kCarimbo + 60, "12345678909", "INTERROMPIDO");
      testkit::ItemCaptura item;
      item.subcodigo = 2;
      item.preco = 350;
      item.valor = 350;
      c.Item(item);
      c.Sub(16);
    }
    GetParam().seguinte(w, kCarimbo + 120);
  });
  EXPECT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  const auto r = Registros();
  EXPECT_EQ(Contagem(r), GetParam().registros);
  // The cut coupon is written with the totals it never got as zeros.
  ASSERT_GE(r.at("E14").size(), 2u);
  EXPECT_EQ(r.at("E14")[1].substr(46, 12), "000032000102");
  EXPECT_EQ(r.at("E14")[1].substr(66, 14), std::string(14, '0'));
  EXPECT_EQ(r.at("E14")[1].substr(108, 14), std::string(14, '0'));
  EXPECT_EQ(r.at("E14")[1].substr(137, 12), "INTERROMPIDO");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CupomInterrompido,
    testing::Values(
        CasoInterrompido{"ThenAWithdrawal",
                         [](testkit::CaptureWriter& w, uint64_t t) { testkit::EscreveSangriaSuprimento(w, 41, t, 6, 700); },
                         {{"E01", 1}, {"E02", 1}, {"E14", 2}, {"E15", 2}, {"E16", 1}, {"E19", 1}, {"E20", 1},
                          {"E21", 1}}},
        CasoInterrompido{"ThenACoupon", [](testkit::CaptureWriter& w, uint64_t t) { CupomSimples(w, t, 500); },
                         {{"E01", 1}, {"E02", 1}, {"E14", 3}, {"E15", 3}, {"E21", 2}}},
        // Operator, store and version records carry one field, as a coupon's lines 9, 10
        // and 15 do: the decoder's word that the coupon ended keeps them out of it.
        CasoInterrompido{"ThenPrinterDataAndACoupon",
                         [](testkit::CaptureWriter& w, uint64_t t) {
                           w.Operador("MARIA");
                           w.Loja("0002");
                           w.VersaoSoftware(static_cast<uint32_t>(t), "010600");
                           CupomSimples(w, t, 500);
                         },
                         {{"E01", 1}, {"E02", 1}, {"E14", 3}, {"E15", 3}, {"E21", 2}}}),
    [](const testing::TestParamInfo<CasoInterrompido>& i) { return std::string(i.param.nome); });

// A surcharge of 1,00 on item 1, then cancelled: E15 carries it as the cancelled surcharge,
// although the decoder names the item "001 " where it opens it and "001" where it cancels.
TEST(DecodificaMFDCaptura, ACancelledItemSurchargeReachesE15) {
  const Decodificacao d = DecodificaCaptura([](testkit::CaptureWriter& w) {
    w.Cabecalho(Cabecalho(100));
    testkit::CupomCaptura c(w);
    c.Abertura(kCarimbo);
    testkit::ItemCaptura item;
    item.preco = 1000;
    item.valor = 1000;
    c.Item(item);
    c.DescontoItem(1, 3, 100, 100);
    c.CancelaAjusteItem(1, 1, 100);
    c.Pagamento(1, 1000);
    c.Fecha(20, 1000);
  });
  ASSERT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  const auto r = Registros();
  ASSERT_EQ(r.at("E15").size(), 1u);
  EXPECT_EQ(r.at("E15")[0].substr(251, 13), "0000000000100");
}

// Two coupons with one COO (the printer's data stated again between them sets the counter
// back): each E14 line carries its own counter, total and customer, and E15 each coupon's own
// item once.
TEST(DecodificaMFDCaptura, TwoCouponsWithOneCooKeepTheirOwnRows) {
  const Decodificacao d = DecodificaCaptura([](testkit::CaptureWriter& w) {
    w.Cabecalho(Cabecalho(119));
    CupomSimples(w, kCarimbo, 1000, "PRIMEIRO");
    testkit::CabecalhoCaptura depois = Cabecalho(119);
    depois.ccf = 31;
    w.DadosImpressora(depois, kCarimbo + 60);
    CupomSimples(w, kCarimbo + 120, 7700, "SEGUNDO");
  });
  ASSERT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  const auto r = Registros();
  EXPECT_EQ(Campo(r.at("E14"), 47, 12), (Texto{"000031000120", "000032000120"}));
  EXPECT_EQ(Campo(r.at("E14"), 109, 14), (Texto{"00000000001000", "00000000007700"}));
  EXPECT_EQ(Campo(r.at("E14"), 138, 8), (Texto{"PRIMEIRO", "SEGUNDO "}));
  EXPECT_EQ(Campo(r.at("E15"), 47, 12), (Texto{"000120000031", "000120000032"}));
  EXPECT_EQ(Campo(r.at("E15"), 210, 14), (Texto{"00000000001000", "00000000007700"}));
  EXPECT_EQ(Campo(r.at("E21"), 47, 12), (Texto{"000120000031", "000120000032"}));
}

// A stop clicked while no decode runs (as the last one ended) is not the next run's: that
// one runs to its end.
TEST(DecodificaMFDCaptura, AStopWhileNoDecodeRunsLeavesTheNextRunWhole) {
  EXPECT_EQ(DecAbort(), -1);
  const Decodificacao d = DecodificaCaptura([](testkit::CaptureWriter& w) {
    w.Cabecalho(Cabecalho(100));
    CupomSimples(w, kCarimbo, 1000, "PRIMEIRO");
  });
  EXPECT_EQ(d.resultado, 0);
  EXPECT_TRUE(d.mensagens.empty()) << d.mensagens.front();
  EXPECT_EQ(Registros().at("E14").size(), 1u);
}

// A capture cut or damaged after two whole coupons: the run builds and writes every whole
// document, none of a cut one (no coupon of zero value), ends with the warning result and
// says where the capture was cut or what it skipped.
struct Dano {
  std::string aviso;           // the warning the run shows
  std::string fluxo1, fluxo2;  // the streams as the damage leaves them
};

struct CasoDanificado {
  const char* nome;
  std::function<Dano(testkit::CaptureWriter& w)> dano;  // written after the two coupons
  size_t cupons;                                         // E14 lines
};

void PrintTo(const CasoDanificado& c, std::ostream* os) { *os << c.nome; }

class CapturaDanificada : public testing::TestWithParam<CasoDanificado> {};

std::string Cortada(const char* fluxo, uint64_t byte) {
  return "\r\nATENCAO: captura cortada em " + std::string(fluxo) + ", byte " + std::to_string(byte) +
         ": o registro incompleto foi descartado.";
}

// The streams cut where the writer stands.
Dano Corte(testkit::CaptureWriter& w) { return {Cortada("MFD1.BIN", w.TamanhoFluxo1()), w.fluxo1(), w.fluxo2()}; }

// A third coupon opened and its item written up to its texts.
void ItemAteOsTextos(testkit::CaptureWriter& w) {
  testkit::CupomCaptura c(w);
  c.Abertura(kCarimbo + 120);
  c.Sub(2);
  for (const char* t : {"7891000100103", "UN", "ARROZ"}) w.Texto(t);
}

TEST_P(CapturaDanificada, KeepsEveryWholeDocumentAndWarns) {
  Dano dano;
  const Decodificacao d = DecodificaCaptura([&dano](const std::string& pasta) {
    testkit::CaptureWriter w;
    w.Cabecalho(Cabecalho(100));
    CupomSimples(w, kCarimbo, 1000, "PRIMEIRO");
    CupomSimples(w, kCarimbo + 60, 2500, "SEGUNDO");
    dano = GetParam().dano(w);
    testkit::CaptureWriter copia(false);  // the bytes as they stand, no mark added
    copia.Bytes1(dano.fluxo1);
    copia.Bytes2(dano.fluxo2);
    copia.Grava(pasta);
  });
  EXPECT_EQ(d.resultado, 1);
  ASSERT_EQ(d.mensagens.size(), 1u);
  EXPECT_EQ(d.mensagens[0], "\r\n" + dano.aviso);
  const auto r = Registros();
  ASSERT_EQ(r.at("E14").size(), GetParam().cupons);
  for (const std::string& total : Campo(r.at("E14"), 109, 14)) EXPECT_NE(total, std::string(14, '0'));
  EXPECT_EQ(Campo(r.at("E14"), 138, 8)[0], "PRIMEIRO");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CapturaDanificada,
    testing::Values(
        CasoDanificado{"CutInsideAnItemsFields",
                       [](testkit::CaptureWriter& w) {
                         ItemAteOsTextos(w);
                         w.Digitos("010");
                         w.Bytes1("00000");  // six of the adjustment's eleven digits missing
                         return Corte(w);
                       },
                       2},
        CasoDanificado{"CutOneByteIntoARateIndex",
                       [](testkit::CaptureWriter& w) {
                         ItemAteOsTextos(w);
                         w.Bytes1("0");
                         return Corte(w);
                       },
                       2},
        CasoDanificado{"CutRightAfterARecordType",
                       [](testkit::CaptureWriter& w) {
                         w.Registro(26);
                         return Corte(w);
                       },
                       2},
        CasoDanificado{"StreamTwoShortByOneByte",
                       [](testkit::CaptureWriter& w) {
                         CupomSimples(w, kCarimbo + 120, 700, "TERCEIRO");
                         std::string fluxo2 = w.fluxo2();
                         fluxo2.pop_back();
                         return Dano{Cortada("MFD2.bin", fluxo2.size()), w.fluxo1(), fluxo2};
                       },
                       2},
        // The mark before the third coupon has its first byte flipped; its offset agrees with
        // where the texts stand: a mark all the same, and nothing is lost.
        CasoDanificado{"FlippedBitInAMarkBeforeTwoGoodRecords",
                       [](testkit::CaptureWriter& w) {
                         const uint64_t marca = w.TamanhoFluxo1();
                         CupomSimples(w, kCarimbo + 120, 700, "TERCEIRO");
                         CupomSimples(w, kCarimbo + 180, 800, "QUARTO");
                         CupomSimples(w, kCarimbo + 240, 900, "QUINTO");
                         std::string fluxo1 = w.fluxo1();
                         EXPECT_EQ(fluxo1.substr(marca, 3), "\x16\x16\x16");
                         fluxo1[marca] = '\x96';
                         return Dano{"\r\nATENCAO: marca de sincronismo danificada em MFD1.BIN, byte " +
                                         std::to_string(marca),
                                     fluxo1, w.fluxo2()};
                       },
                       5},
        // A rate index outside the table: the coupon is withdrawn and the run says which. It
        // was counted as read: the coupon after it is kept.
        CasoDanificado{"RateIndexOutsideTheTable",
                       [](testkit::CaptureWriter& w) {
                         testkit::CupomCaptura c(w);
                         c.Abertura(kCarimbo + 120);
                         testkit::ItemCaptura item;
                         item.aliquota = 40;
                         item.preco = item.valor = 250;
                         c.Item(item);
                         c.Subtotal(250, 0, 0, 250);
                         c.Pagamento(1, 250);
                         c.Fecha(20, 250);
                         CupomSimples(w, kCarimbo + 180, 800, "QUARTO");
                         return Dano{"\r\nATENCAO: COO 000103: Registro 026 com indice de aliquota fora da tabela: 40 em MFD1.BIN, "
                                     "byte 524",
                                     w.fluxo1(), w.fluxo2()};
                       },
                       3}),
    [](const testing::TestParamInfo<CasoDanificado>& i) { return std::string(i.param.nome); });

}  // namespace
