// The Z-report decoder end to end: captures made by the Z-report capture writer, decoded on
// the real worker thread with items taken through the real mailbox, with and without a
// printer on a pseudo-terminal, and after a round trip through frames and the decompressor.
#include "mfd/decodificador_rz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "link/config.h"
#include "commands/fi_queries.h"
#include "mfd/decoder_thread.h"
#include "mfd/descompactar_pfd.h"
#include "mfd/estado_decodificador.h"
#include "mfd/linhas_cupom_rz.h"
#include "testing/itens_teste.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/link_fixture.h"
#include "testing/log_driver.h"
#include "testing/pfd_encoder.h"

namespace {

using namespace std::chrono_literals;
using testkit::CabecalhoRZ;
using testkit::CaptureWriterRZ;

using Item = testkit::ItemConsumido;
using testkit::Campos;

// Decodes the streams in `entrada` on the worker thread; this thread takes every item.
std::vector<Item> DecodificaPasta(const std::string& entrada, const std::string& saida = "out\\") {
  std::filesystem::create_directories("out");
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao(saida.c_str(), entrada.c_str(), entrada.c_str()));
  auto futuro = std::async(std::launch::async, [] {
    std::vector<Item> itens;
    int32_t codigo = 0;
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      itens.push_back({codigo, texto});
      if (codigo == 999 || codigo == 888 || codigo == 997) break;
    }
    return itens;
  });
  if (futuro.wait_for(90s) != std::future_status::ready) {  // sanitizer builds on a busy machine are slow
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  std::vector<Item> itens = futuro.get();
  Kestro_MFD_FinalizaThread();
  return itens;
}

std::vector<Item> Decodifica(const CaptureWriterRZ& w) {
  w.Grava(".");
  return DecodificaPasta(".\\");
}

// A report's capture ends with its reduction: the fixtures that check a sound read are closed
// with one an hour later, and its item is left out of what they check.
constexpr uint32_t kFimDoRelatorio = 318328200 + 3600;  // 01/02/2010 09:30:00

std::vector<Item> DecodificaRelatorio(CaptureWriterRZ& w) {
  w.ReducaoZ(kFimDoRelatorio);
  std::vector<Item> itens = Decodifica(w);
  for (auto i = itens.rbegin(); i != itens.rend(); ++i)
    if (i->codigo == 2 && i->texto.rfind("01/02/2010 09:30:00", 0) == 0) {
      itens.erase(std::next(i).base());
      break;
    }
  return itens;
}

std::vector<int32_t> Codigos(const std::vector<Item>& itens) {
  std::vector<int32_t> v;
  for (const auto& i : itens) v.push_back(i.codigo);
  return v;
}

std::vector<int32_t> Repete(int32_t codigo, size_t n) { return std::vector<int32_t>(n, codigo); }

std::vector<int32_t> Junta(std::initializer_list<std::vector<int32_t>> partes) {
  std::vector<int32_t> v;
  for (const auto& p : partes) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<std::string> Textos(const std::vector<Item>& itens, int32_t codigo) {
  std::vector<std::string> v;
  for (const auto& i : itens)
    if (i.codigo == codigo) v.push_back(i.texto);
  return v;
}

CabecalhoRZ Cabecalho() {
  CabecalhoRZ c;
  c.coo = 10;
  c.gnf = 4;
  c.ccf = 7;
  c.casasDecimais = "32";  // quantities with 3 decimals, unit prices with 2
  c.relatorios[1] = "CONFERENCIA";
  c.formasPagamento[0] = "CARTAO";
  return c;
}

// 01/02/2010 08:30:00 as seconds since 01/01/2000.
constexpr uint32_t kCarimbo = 318328200;

CaptureWriterRZ::Venda Arroz() {
  CaptureWriterRZ::Venda v;
  v.codigo = "7891234567890";
  v.unidade = "KG";
  v.indice = "01";
  v.preco = 250;         // 2,50
  v.quantidade = 2000;   // 2,000
  v.total = 500;
  return v;
}

// A whole coupon: opening with a consumer, one item, totalling, one payment, closing.
void CupomSimples(CaptureWriterRZ& w, uint32_t carimbo = kCarimbo) {
  w.Cupom(26);
  w.Abertura(carimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1");
  w.VendaItem(2, Arroz());
  w.Totalizacao(500, '0', 0, 500);
  w.Pagamento(1, 1000);
  w.Fechamento(95, 500);
}

std::string Listagem() { return testkit::ReadFile("out/MFD.txt"); }

// A 48-column line with texts from the given columns (counted from 1).
std::string Colunas(std::initializer_list<std::pair<size_t, std::string>> partes) {
  std::string l(48, ' ');
  for (const auto& [coluna, texto] : partes) l.replace(coluna - 1, texto.size(), texto);
  return l;
}

TEST(DecodificadorRZ, CouponGivesItsItemsInOrderAndItsListing) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  CupomSimples(w);
  const std::vector<Item> itens = DecodificaRelatorio(w);

  EXPECT_EQ(Junta({{998, 26, 1, 1}, Repete(2, 10), Repete(8, 4), Repete(10, 3), Repete(13, 3), {995, 999}}),
            Codigos(itens));
  ASSERT_EQ(26u, itens.size());
  const std::vector<Item> esperados{
      {1, Campos({"01/02/2010 08:30:00", "0", "8", "11"})},
      {1, Campos({"12345678909", "JOAO DA SILVA", "RUA A, 1"})},
      {2, Campos({"001 ", "T"})},
      {2, Campos({"7891234567890"})},
      {2, Campos({"KG "})},
      {2, Campos({"01"})},
      {2, Campos({"18,00"})},
      {2, Campos({"0"})},
      {2, Campos({"00,00"})},
      {2, Campos({"     2,50", "2"})},
      {2, Campos({"   2,000", "3"})},
      {2, Campos({"        5,00"})},
      {8, Campos({"         5,00", "S"})},
      {8, Campos({"0"})},
      {8, Campos({"0,00"})},
      {8, Campos({"5,00"})},
      {10, Campos({"01"})},
      {10, Campos({"        10,00"})},
      {10, Campos({""})},
      {13, Campos({"5,00"})},
      {13, Campos({"         5,00"})},
      {13, Campos({""})},
      {995, Campos({"08:31:35"})},
      {999, ""},
  };
  EXPECT_EQ(esperados, std::vector<Item>(itens.begin() + 2, itens.end()));

  const std::string l = Listagem();
  for (const std::string& linha : std::vector<std::string>{
           std::string("01/02/2010 08:30:00        CCF:000008 COO:000011\r\n"),
           "CNPJ/CPF Consumidor: 123.456.789-09\r\n",
           "ITEM CÓDIGO        DESCRIÇÃO                    \r\n",
           "001 7891234567890\r\n",
           Colunas({{1, "   2,000"}, {10, "KG "}, {14, "X"}, {16, "     2,50"}, {27, "T18,00%"}, {45, "5,00"}}) +
               "}\r\n",
           std::string(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ _5_,_0_0_\r\n"),
           std::string("ENDEREÇO: RUA A, 1\r\n"),
           "Dinheiro                                   10,00\r\n",
           "TROCO  R$                                   5,00\r\n",
           "FAB:QM051000000012345678                     B_R\r\n",
       })
    EXPECT_NE(l.find(linha), std::string::npos) << linha << "\n" << l;
}

// Every line of a coupon and of a ticket comes in the number of items, all under the line's
// code, that its consumer takes by the shared definition of the lines.
TEST(DecodificadorRZ, EveryCouponLineHasTheItemsItsConsumerTakes) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo, "123.456.789-09");
  w.VendaItem(2, Arroz());
  w.VendaItem(3, Arroz());
  w.AcrescimoItem(1, '3', 100, 100);
  w.CancelaAcrescimoItem(1, '3', 100);
  w.CancelaParcial(1, 1000, 250);
  w.CancelaItem(2, 500);
  w.Totalizacao(250, '1', 50, 200);
  w.CancelaAcrescimoSubtotal('0', 50, 250);
  w.Pagamento(1, 1000, "NOTA");
  w.EstornoPagamento(1000, 1, 2);
  w.Cancelado();
  w.Fechamento(95, 750);
  w.Cupom(62);
  w.AberturaBilhete(kCarimbo + 300, {});
  w.VendaBilhete(2, "INTEIRA", "01", 1000, '3', 100, 1100);
  w.CancelaItem(1, 1100, '3', 100);
  w.Fechamento(60, 1100);
  const std::vector<Item> itens = DecodificaRelatorio(w);

  std::vector<int32_t> linhas;
  size_t i = 0;
  while (i < itens.size() && itens[i].codigo != 999) {
    if (itens[i].codigo == 26 || itens[i].codigo == 995 || itens[i].codigo == 998) {
      ++i;
      continue;
    }
    const kestro::LinhaCupomRZ* linha = kestro::LinhaCupomRZDe(itens[i].codigo);
    ASSERT_NE(linha, nullptr) << itens[i];
    const auto campos = std::count(itens[i].texto.begin(), itens[i].texto.end(), '\xFF');
    EXPECT_EQ(campos, linha->Campos) << itens[i];
    for (int n = 1; n < linha->Itens; ++n)
      ASSERT_EQ(itens.at(i + static_cast<size_t>(n)).codigo, linha->SubCodigo) << "line " << linha->SubCodigo;
    linhas.push_back(linha->SubCodigo);
    i += static_cast<size_t>(linha->Itens);
  }
  EXPECT_EQ(linhas, (std::vector<int32_t>{1, 2, 2, 4, 5, 7, 6, 8, 9, 10, 14, 11, 13, 1, 2, 6, 5, 6, 13}));
}

TEST(DecodificadorRZ, HeaderFillsThePrinterData) {
  CaptureWriterRZ w;
  CabecalhoRZ c = Cabecalho();
  c.codigoModelo = 10058;
  c.campoImpressora = "123456";
  c.digitoZ1 = '4';
  c.digitoZ2 = '5';
  c.mensagem = "VOLTE SEMPRE";
  c.uf = "RJ";
  w.Cabecalho(c);
  w.Grava(".");
  std::filesystem::create_directories("out");
  ASSERT_EQ(1, Kestro_MFD_Decoder("out\\", ".\\", ".\\"));
  const auto& d = kestro::EstadoMFD().Dados;
  EXPECT_EQ("QM510 USB", d.CodigoImpressora);
  EXPECT_EQ(1, d.GrupoModelo);  // unlike the detail-tape header
  EXPECT_EQ("123456", d.CampoImpressoraZ);
  EXPECT_EQ("4", d.DigitoZ1);
  EXPECT_EQ("5", d.DigitoZ2);
  EXPECT_EQ("Dinheiro", d.NomesFormasPagamento[1]);
  EXPECT_EQ("CARTAO", d.NomesFormasPagamento[2]);
  EXPECT_EQ("CONFERENCIA", d.NomesRelatorios[1]);
  EXPECT_EQ("VOLTE SEMPRE", d.TextoPromocional);
  EXPECT_EQ("RJ", d.UFBilhete);
  EXPECT_EQ("11800", d.TabelaAliquotas[1]);
  EXPECT_EQ('3', d.CasasDecimais[0]);
  EXPECT_EQ("000004", kestro::EstadoMFD().TextosCont.GNF);
}

// Records other than coupons: each case's records, the items after 998 and the result.
TEST(DecodificadorRZ, RecordTable) {
  struct Caso {
    const char* nome;
    std::function<void(CaptureWriterRZ&)> registros;
    std::vector<Item> itens;  // after 998
    int resultado;
  };
  const std::string dt = "01/02/2010 08:30:00";
  const std::vector<Caso> casos{
      {"end right after the header", [](CaptureWriterRZ&) {}, {{999, ""}}, 1},
      {"type 0 reads nothing",
       [](CaptureWriterRZ& w) {
         w.Tipo(0);
         w.Loja("0009");
       },
       {{10, Campos({"0009"})}, {999, ""}}, 1},
      // A type this layout does not have: damage that cannot be stepped over without marks;
      // the record that ended there was not read as written and goes with it, the documents
      // before it are kept and the decode ends with the warning. (Two of one type in one second
      // would be one read twice.)
      {"unsupported type ends the decode",
       [](CaptureWriterRZ& w) {
         w.Documento(38, kCarimbo);
         w.Documento(38, kCarimbo + 20);
         w.Tipo(68);
         w.Loja("0009");
       },
       {{38, Campos({dt, "000005", "000011"})},
        {889, Campos({"\r\nATENCAO: registros ignorados em MFD1.BIN: 6 bytes danificados a partir do byte 175."
                      "\r\nATENCAO: tipo de registro desconhecido '068' em MFD1.BIN, byte 175: o registro anterior "
                      "foi retirado"})},
        {999, ""}},
       1},
      {"type 5 is not supported", [](CaptureWriterRZ& w) { w.Tipo(5); },
       {{889, Campos({"\r\nATENCAO: registros ignorados em MFD1.BIN: 3 bytes danificados a partir do byte 149."
                      "\r\nATENCAO: tipo de registro desconhecido '005' em MFD1.BIN, byte 149"})},
        {999, ""}},
       1},
      {"rates by index",
       [](CaptureWriterRZ& w) {
         w.Aliquota("52", "0500");
         w.Aliquota("03", "1800");
       },
       {{11, Campos({"2", "20500"})}, {11, Campos({"03", "11800"})}, {999, ""}}, 1},
      {"an empty report name stays empty",
       [](CaptureWriterRZ& w) { w.Nome(13, "05", ""); },
       {{13, Campos({"05", ""})}, {999, ""}}, 1},
      {"Z reduction without printer or type 3",
       [](CaptureWriterRZ& w) { w.ReducaoZ(kCarimbo); },
       {{2, Campos({dt, "000004", "000011", "000000"})}, {999, ""}}, 1},
      {"type 3 carries its CRZ",
       [](CaptureWriterRZ& w) {
         w.ReducaoZComCRZ(kCarimbo, 42);
         w.ReducaoZComCRZ(kCarimbo + 60, 43);
       },
       {{2, Campos({dt, "000004", "000011", "000042"})},
        {2, Campos({"01/02/2010 08:31:00", "000004", "000012", "000043"})},
        {999, ""}},
       1},
      // A type 2 states no CRZ: it takes the one of the type 3 before it.
      {"a type 2 after a type 3",
       [](CaptureWriterRZ& w) {
         w.ReducaoZComCRZ(kCarimbo, 42);
         w.ReducaoZ(kCarimbo + 60);
       },
       {{2, Campos({dt, "000004", "000011", "000042"})},
        {2, Campos({"01/02/2010 08:31:00", "000004", "000012", "000042"})},
        {999, ""}},
       1},
      {"readings and intervention",
       [](CaptureWriterRZ& w) {
         w.LeituraX(4, kCarimbo);
         w.LeituraX(48, kCarimbo);
       },
       {{48, Campos({dt, "000004", "000011"})}, {48, Campos({dt, "000004", "000012"})}, {999, ""}}, 1},
      {"type 32 is a first copy",
       [](CaptureWriterRZ& w) { w.Voucher(32, kCarimbo, 2); },
       {{31, Campos({dt, "000005", "000011", "0001"})}, {999, ""}}, 1},
      {"supply is handed as a withdrawal",
       [](CaptureWriterRZ& w) { w.Documento(57, kCarimbo); },
       {{41, Campos({dt, "000005", "000011"})}, {999, ""}}, 1},
      {"management report",
       [](CaptureWriterRZ& w) { w.RelatorioGerencial(kCarimbo, 2); },
       {{45, Campos({dt, "000005", "000011", "1"})}, {999, ""}}, 1},
      {"programming records hand nothing",
       [](CaptureWriterRZ& w) {
         w.ZeraTabelas("111111");
         w.Mensagem("OBRIGADO");
         w.Inscricoes("1", "2", "3");
         w.LimiteFormas("10");
         w.Registro69();
         w.GrupoModelo(0);
         w.EsvaziaGuarda();
       },
       {{999, ""}}, 1},
  };
  for (const Caso& c : casos) {
    kestro::EstadoMFD().Reinicia();
    CaptureWriterRZ w;
    w.Cabecalho(Cabecalho());
    c.registros(w);
    // A damaged case stops where the damage is: its capture is left as it ends.
    const bool sadio = std::none_of(c.itens.begin(), c.itens.end(), [](const Item& i) { return i.codigo == 889; });
    const std::vector<Item> itens = sadio ? DecodificaRelatorio(w) : Decodifica(w);
    ASSERT_FALSE(itens.empty()) << c.nome;
    EXPECT_EQ(998, itens[0].codigo) << c.nome;
    EXPECT_EQ(c.itens, std::vector<Item>(itens.begin() + 1, itens.end())) << c.nome;
    w.Grava(".");
    EXPECT_EQ(c.resultado, Kestro_MFD_Decoder("out\\", ".\\", ".\\")) << c.nome;
  }
  // The last case's programming stays in the printer data.
  const auto& d = kestro::EstadoMFD().Dados;
  EXPECT_EQ("OBRIGADO", d.TextoPromocional);
  EXPECT_EQ("001", d.NumeroECF);
  EXPECT_EQ("Gerencial X", d.NomesRelatorios[1]);
  EXPECT_EQ(0, d.GrupoModelo);
  EXPECT_EQ("10", d.LimiteFormasPagamento);
}

TEST(DecodificadorRZ, CancelledCouponAndVoucherTexts) {
  struct Caso {
    const char* versao;
    const char* ccf;
  } casos[] = {{"010400", "000008"}, {"010500", "000007"}};
  for (const auto& c : casos) {
    kestro::EstadoMFD().Reinicia();
    CaptureWriterRZ w;
    CabecalhoRZ cab = Cabecalho();
    cab.versao = c.versao;
    w.Cabecalho(cab);
    w.Documento(29, kCarimbo);
    const std::vector<Item> itens = DecodificaRelatorio(w);
    ASSERT_EQ(3u, itens.size());
    EXPECT_EQ((Item{29, Campos({"01/02/2010 08:30:00", c.ccf, "000011"})}), itens[1]) << c.versao;
  }

  // A copy and a reprint follow the voucher they copy.
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Voucher(31, kCarimbo, 2);
  w.Voucher(33, kCarimbo, 2);
  w.Documento(35, kCarimbo);
  DecodificaRelatorio(w);
  const std::string l = Listagem();
  const size_t reimpressao = l.rfind("COMPROVANTE CRÉDITO OU DÉBITO");
  ASSERT_NE(reimpressao, std::string::npos) << l;
  const size_t nome = l.find("CARTAO", reimpressao);
  ASSERT_NE(nome, std::string::npos) << l;
  const size_t texto = l.find("REIMPRESSÃO", nome);
  ASSERT_NE(texto, std::string::npos) << l;
  EXPECT_NE(l.find("2ª VIA", texto), std::string::npos) << l;
}

// Sub-records that change how the next item is handed over, and sales of stored items.
TEST(DecodificadorRZ, ItemFlagsAndStoredItems) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.Arredondamento(0);       // "A" for the next item, "N" in the totalling
  w.CasasQuantidade(2);      // the next quantity carries 2 decimals
  CaptureWriterRZ::Venda v = Arroz();
  v.quantidade = 150;        // 1,50 shown as 1,500
  v.total = 375;
  const uint32_t posicao = w.VendaItem(2, v);
  CaptureWriterRZ::Venda isento = Arroz();
  isento.codigo = "ISENTO";
  isento.indice = "17";
  isento.tipoAcrescimo = '3';
  isento.acrescimo = 25;     // surcharge of 0,25
  isento.total = 525;
  w.VendaItem(3, isento);
  w.VendaGuardada(19, posicao, 3000);  // the first item again, 3,000 x 2,50
  w.Totalizacao(1650, '0', 0, 1650);
  w.SubCodigo(0);  // the coupon ends without closing
  const std::vector<Item> itens = DecodificaRelatorio(w);

  EXPECT_EQ(Junta({{998, 26, 1, 1}, Repete(2, 30), Repete(8, 4), {996, 999}}), Codigos(itens));
  const std::vector<std::string> dois = Textos(itens, 2);
  ASSERT_EQ(30u, dois.size());
  EXPECT_EQ(Campos({"001 ", "A"}), dois[0]);
  EXPECT_EQ(Campos({"   1,500", "2"}), dois[8]);
  EXPECT_EQ(Campos({"        3,75"}), dois[9]);
  EXPECT_EQ(Campos({"002 ", "T"}), dois[10]);
  EXPECT_EQ(Campos({"F1"}), dois[14]);
  EXPECT_EQ(Campos({"3"}), dois[15]);
  EXPECT_EQ(Campos({"0,25"}), dois[16]);
  EXPECT_EQ(Campos({"   2,000", "3"}), dois[18]);
  // Stored item: code, unit, tax, adjustment and price from the store; total computed.
  const std::vector<std::string> guardado(dois.begin() + 20, dois.end());
  EXPECT_EQ((std::vector<std::string>{Campos({"003 ", "T"}), Campos({"7891234567890"}), Campos({"KG "}),
                                      Campos({"01"}), Campos({"18,00"}), Campos({"0"}), Campos({"00,00"}),
                                      Campos({"     2,50", "2"}), Campos({"   3,000", "3"}),
                                      Campos({"7,50"})}),
            guardado);
  EXPECT_EQ(Campos({"        16,50", "N"}), Textos(itens, 8)[0]);

  const std::string l = Listagem();
  EXPECT_NE(l.find("002 ISENTO}\r\n"), std::string::npos) << l;
  EXPECT_NE(l.find(Colunas({{2, "acréscimo"}, {19, "+0,25"}, {37, "        5,25"}}) + "}\r\n"), std::string::npos) << l;
  EXPECT_NE(l.find(Colunas({{1, "   3,000"}, {10, "KG "}, {14, "X"}, {16, "     2,50"}, {27, "T18,00%"}, {45, "7,50"}}) +
                   "}\r\n"),
            std::string::npos)
      << l;
}

// What a printer store holds after a run of entries: each entry (position and the text the
// test knows it by) replaces those it overlaps, as the writer gives the positions.
class EntradasVivas {
 public:
  void Guarda(uint32_t posicao, size_t comprimento, std::string texto) {
    const uint32_t fim = posicao + 2 + static_cast<uint32_t>(comprimento);
    for (auto it = vivas_.begin(); it != vivas_.end();) {
      const uint32_t outroFim = it->first + 2 + static_cast<uint32_t>(it->second.first);
      it = it->first < fim && posicao < outroFim ? vivas_.erase(it) : std::next(it);
    }
    vivas_[posicao] = {comprimento, std::move(texto)};
  }
  std::vector<std::pair<uint32_t, std::string>> Todas() const {
    std::vector<std::pair<uint32_t, std::string>> v;
    for (const auto& [posicao, entrada] : vivas_) v.emplace_back(posicao, entrada.second);
    return v;
  }
  // The entries at the lowest and highest positions and one in between.
  std::vector<std::pair<uint32_t, std::string>> Escolhidas() const {
    std::vector<std::pair<uint32_t, std::string>> v;
    for (auto it : {vivas_.begin(), std::next(vivas_.begin(), static_cast<long>(vivas_.size() / 2)),
                    std::prev(vivas_.end())})
      v.emplace_back(it->first, it->second.second);
    return v;
  }

 private:
  std::map<uint32_t, std::pair<size_t, std::string>> vivas_;
};

// Item sales of a busy day fill the 64 KB store more than twice with entries of mixed sizes;
// later sales of stored items name their entries by the positions the printer gave them.
TEST(DecodificadorRZ, StoredItemsAfterTheStoreWrapsAreFoundWhereThePrinterPutThem) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  EntradasVivas vivas;
  uint32_t maior = 0;
  int item = 0;
  for (int cupom = 0; cupom < 5; ++cupom) {
    w.Cupom(26);
    w.Abertura(kCarimbo + static_cast<uint32_t>(cupom) * 60);
    for (int i = 0; i < 900; ++i, ++item) {
      CaptureWriterRZ::Venda v = Arroz();
      v.codigo = std::to_string(item);
      v.codigo.resize(5 + static_cast<size_t>(item % 10), 'X');
      v.unidade = std::string(1 + static_cast<size_t>(item % 3), 'U');
      const uint32_t posicao = w.VendaItem(2, v);
      maior = std::max(maior, posicao);
      vivas.Guarda(posicao, 22 + v.codigo.size() + 1 + v.unidade.size() + 1, v.codigo + "|" + v.unidade);
    }
    w.SubCodigo(0);
  }
  ASSERT_GT(maior, 65000u);  // the store was filled to its end
  const auto escolhidas = vivas.Escolhidas();
  ASSERT_LT(escolhidas.front().first, 100u);  // and started again at its beginning
  w.Cupom(26);
  w.Abertura(kCarimbo + 3600);
  for (const auto& [posicao, texto] : escolhidas) w.VendaGuardada(19, posicao, 1000);
  w.SubCodigo(0);
  const std::vector<Item> itens = DecodificaRelatorio(w);

  ASSERT_EQ((Item{999, ""}), itens.back());
  const std::vector<std::string> dois = Textos(itens, 2);
  ASSERT_EQ(10u * (4500 + escolhidas.size()), dois.size());
  for (size_t k = 0; k < escolhidas.size(); ++k) {
    const std::string& esperado = escolhidas[k].second;
    const size_t barra = esperado.find('|');
    const size_t base = 10 * (4500 + k);
    SCOPED_TRACE(escolhidas[k].first);
    EXPECT_EQ(Campos({esperado.substr(0, barra)}), dois[base + 1]);
    EXPECT_EQ(Campos({(esperado.substr(barra + 1) + "  ").substr(0, 3)}), dois[base + 2]);
    EXPECT_EQ(Campos({"     2,50", "2"}), dois[base + 7]);
    EXPECT_EQ(Campos({"2,50"}), dois[base + 9]);  // 1,000 x 2,50
  }
}

// Closing messages of mixed lengths fill the 8 KB store more than twice; a stored closing finds
// its message where the printer put it.
TEST(DecodificadorRZ, StoredClosingMessagesAfterTheStoreWrapsAreFound) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  EntradasVivas vivas;
  for (int i = 0; i < 80; ++i) {
    w.Cupom(26);
    w.Abertura(kCarimbo + static_cast<uint32_t>(i));
    std::string mensagem = "MENSAGEM " + std::to_string(i) + " ";
    // Now and then a long one, so that a pass ends well before the store's end.
    mensagem.resize(100 + static_cast<size_t>(i * 79 % 300 + (i % 7 == 6 ? 250 : 0)),
                    static_cast<char>('A' + i % 26));
    vivas.Guarda(w.Fechamento(1, 0, "", "", "", mensagem), mensagem.size(), mensagem);
  }
  const auto escolhidas = vivas.Todas();
  for (const auto& [posicao, mensagem] : escolhidas) {
    w.Cupom(26);
    w.Abertura(kCarimbo + 200);
    w.FechamentoGuardado(1, 0, posicao);
  }
  const std::vector<Item> itens = DecodificaRelatorio(w);
  ASSERT_EQ((Item{999, ""}), itens.back());
  const std::vector<std::string> treze = Textos(itens, 13);
  ASSERT_EQ(3u * (80 + escolhidas.size()), treze.size());
  for (size_t k = 0; k < escolhidas.size(); ++k)
    EXPECT_EQ(Campos({escolhidas[k].second}), treze[3 * (80 + k) + 2]) << escolhidas[k].first;
}

TEST(DecodificadorRZ, CancellationsPaymentsAndStoredClosingMessage) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.VendaItem(2, Arroz());
  w.CancelaParcial(1, 1000, 250);
  w.AcrescimoItem(1, '1', 50, 50);
  w.CancelaItem(1, 500);
  w.Totalizacao(0, '0', 0, 0);
  w.Cancelado();
  const uint32_t mensagem = w.Fechamento(30, 0, "", "", "", "OBRIGADO PELA PREFERENCIA");
  w.Cupom(26);
  w.Abertura(kCarimbo + 100);
  w.VendaItem(2, Arroz());
  w.Totalizacao(500, '0', 0, 500);
  w.Pagamento(2, 300, "NOTA");
  w.EstornoPagamento(300, 2, 1);
  w.Pagamento(1, 200);
  w.FechamentoGuardado(20, 500, mensagem);
  const std::vector<Item> itens = DecodificaRelatorio(w);

  EXPECT_EQ((std::vector<std::string>{Campos({"001"}), Campos({"0001000"}), Campos({"        2,50"})}),
            Textos(itens, 7));
  EXPECT_EQ((std::vector<std::string>{Campos({"001"}), Campos({"        5,00"})}), Textos(itens, 6));
  EXPECT_EQ(4u, Textos(itens, 4).size());
  EXPECT_EQ(Campos({"8"}), Textos(itens, 11)[0]);  // the CCF of the cancelled coupon
  const std::vector<std::string> treze = Textos(itens, 13);
  ASSERT_EQ(6u, treze.size());
  EXPECT_EQ(Campos({""}), treze[0]);  // no change for a cancelled coupon
  EXPECT_EQ(Campos({"OBRIGADO PELA PREFERENCIA"}), treze[2]);
  EXPECT_EQ(Campos({""}), treze[3]);  // 5,00 paid for 5,00
  EXPECT_EQ(Campos({"OBRIGADO PELA PREFERENCIA"}), treze[5]);
  EXPECT_EQ((std::vector<std::string>{Campos({"         3,00"}), Campos({"02"}), Campos({"01"})}),
            Textos(itens, 14));
  EXPECT_EQ(2u, Textos(itens, 995).size());
  EXPECT_EQ(999, itens.back().codigo);

  const std::string l = Listagem();
  for (const std::string& linha :
       {std::string("Canc Parcial item:\r\n"),
        Colunas({{1, "1,000"}, {10, "KG "}, {14, "X"}, {16, "     2,50"}, {27, "T18,00%"}, {44, "-2,50"}}) + "\r\n",
        Colunas({{1, "cancelamento de item: 001"}, {44, "-5,00"}}) + "\r\n",
        Colunas({{1, "desconto  item 001"}, {44, "-0,50"}}) + "\r\n",
        std::string("C_U_P_O_M_ _F_I_S_C_A_L_ _C_A_N_C_E_L_A_D_O_"),
        Colunas({{1, "CARTAO"}, {17, "estornado"}, {45, "3,00"}}) + "\r\n",
        Colunas({{1, "Dinheiro"}, {17, "efetivado"}, {45, "3,00"}}) + "\r\n",
        Colunas({{1, "SOMA  R$"}, {45, "5,00"}}) + "\r\n"})
    EXPECT_NE(l.find(linha), std::string::npos) << linha << "\n" << l;
}

// A coupon clears the item entries the coupon before it used: a partial cancellation of a
// number the new coupon never sold lists no unit or rate left from the earlier sale.
TEST(DecodificadorRZ, ItemNumbersOfAnEarlierCouponAreGoneInTheNext) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  CupomSimples(w);
  w.Cupom(26);
  w.Abertura(kCarimbo + 100);
  w.CancelaParcial(1, 1000, 250);
  w.Totalizacao(0, '0', 0, 0);
  w.Pagamento(1, 0);
  w.Fechamento(20, 0);
  const std::vector<Item> itens = DecodificaRelatorio(w);
  ASSERT_EQ(999, itens.back().codigo);
  const std::string l = Listagem();
  const size_t cancelamento = l.find("Canc Parcial item:\r\n");
  ASSERT_NE(cancelamento, std::string::npos);
  const std::string linhas = l.substr(cancelamento + 20, 2 * 50);  // number and code, quantity
  EXPECT_EQ(linhas.find("7891234567890"), std::string::npos) << linhas;
  EXPECT_EQ(linhas.find("KG"), std::string::npos) << linhas;
  EXPECT_EQ(linhas.find("T18,00%"), std::string::npos) << linhas;
}

TEST(DecodificadorRZ, CouponWithoutClosingAndPowerFailure) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(26);
  w.Abertura(kCarimbo);
  w.Totalizacao(500, '0', 0, 500);  // writes the total line, then the coupon breaks off
  w.SubCodigo(0);
  w.Cupom(26);
  w.Abertura(kCarimbo + 200);
  w.VendaItem(2, Arroz());
  w.FaltaEnergia(kCarimbo + 230);
  w.Pagamento(1, 500);  // no totalling: the payment writes the total line itself
  w.Fechamento(60, 500);
  const std::vector<Item> itens = DecodificaRelatorio(w);
  EXPECT_EQ(Junta({{998, 26, 1, 1}, Repete(8, 4), {996, 26, 1, 1}, Repete(2, 10), Repete(10, 3), Repete(13, 3),
                   {995, 999}}),
            Codigos(itens));
  EXPECT_EQ(Campos({"08:34:20"}), Textos(itens, 995)[0]);
  const std::string l = Listagem();
  const size_t segundo = l.find("CCF:000009");
  ASSERT_NE(segundo, std::string::npos) << l;
  EXPECT_NE(l.find(" T_O_T_A_L_ _ _R_$_ ", segundo), std::string::npos) << l;
  EXPECT_NE(l.find("FALTA ENERGIA - RETORNO: 01/02/2010 08:33:50\r\n", segundo), std::string::npos) << l;
}

TEST(DecodificadorRZ, PassengerTicket) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(62);
  CaptureWriterRZ::Viagem v;
  v.rg = "1234567";
  v.nome = "MARIA";
  v.endereco = "RUA B";
  w.AberturaBilhete(kCarimbo, v);
  w.VendaBilhete(2, "TARIFA", "01", 3500, '0', 0, 3500);
  w.VendaGuardadaBilhete(19, 0);  // a ticket neither hands nor writes these
  w.Totalizacao(3500, '0', 0, 3500);
  w.Pagamento(1, 3500);
  w.Fechamento(10, 3500);
  const std::vector<Item> itens = DecodificaRelatorio(w);
  EXPECT_EQ(Junta({{998, 26, 1, 1}, Repete(2, 10), Repete(8, 4), Repete(10, 3), Repete(13, 3), {995, 999}}),
            Codigos(itens));
  EXPECT_EQ(Campos({"1234567", "MARIA", "RUA B"}), itens[3].texto);
  const std::vector<std::string> dois = Textos(itens, 2);
  // Number, code and quantity as the newer decoder hands a ticket's.
  EXPECT_EQ(Campos({"001 ", "T"}), dois[0]);
  EXPECT_EQ(Campos({"0000000000001 "}), dois[1]);
  EXPECT_EQ(Campos({"    35,00", "2"}), dois[7]);
  EXPECT_EQ(Campos({"00001,00", "3"}), dois[8]);
  const std::string l = Listagem();
  EXPECT_NE(l.find("     B_I_L_H_E_T_E_ _D_E_ _P_A_S_S_A_G_E_M_     \r\n"), std::string::npos) << l;
  EXPECT_NE(l.find("Interestadual  PERCURSO: SP-CAMPINAS\r\n"), std::string::npos) << l;
  EXPECT_NE(l.find("  O PASSAGEIRO MANTERA EM SEU PODER ESTE CUPOM \r\n"), std::string::npos) << l;
}

// The fare ends at column 48: from column 41 its nine characters would lose the last digit.
TEST(DecodificadorRZ, TicketFareKeepsItsLastDigit) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Cupom(62);
  w.AberturaBilhete(kCarimbo, CaptureWriterRZ::Viagem{});
  w.VendaBilhete(2, "SP-CAMPINAS", "01", 1234, '0', 0, 1234);
  w.SubCodigo(0);
  const std::vector<Item> itens = DecodificaRelatorio(w);
  ASSERT_EQ((Item{999, ""}), itens.back());
  EXPECT_EQ(Campos({"    12,34", "2"}), Textos(itens, 2).at(7));
  const std::string l = Listagem();
  EXPECT_NE(l.find(Colunas({{1, "001"}, {5, "SP-CAMPINAS"}, {27, "T18,00%"}, {35, "R$$"}, {40, "    12,34"}}) + "\r\n"),
            std::string::npos)
      << l;
}

// A capture cut inside a record, at a field's start or halfway into it: the record is
// dropped whole (a coupon with every line it had; a reduction cut after its type or inside
// its date is no reduction), the records before it are handed, and the decode ends with a
// warning naming the stream and where it ends, then 999, not 888.
TEST(DecodificadorRZ, CaptureCutInsideARecordDropsItAndEndsWithAWarning) {
  struct Caso {
    const char* nome;
    std::function<void(CaptureWriterRZ&)> antes;
    std::vector<Item> inteiros;  // the items of the whole records before the cut one
  };
  const std::vector<Caso> casos{
      {"rate index of an item",
       [](CaptureWriterRZ& w) {
         w.Loja("0008");
         w.Cupom(26);
         w.Abertura(kCarimbo);
         w.SubCodigo(2);
         w.Fluxos().Texto("7891234567890");
         w.Fluxos().Texto("KG");
       },
       {{10, Campos({"0008"})}}},
      {"payment index",
       [](CaptureWriterRZ& w) {
         w.Cupom(26);
         w.Abertura(kCarimbo);
         w.VendaItem(2, Arroz());
         w.SubCodigo(10);
       },
       {}},
      {"name slot",
       [](CaptureWriterRZ& w) {
         w.Loja("0009");
         w.Fluxos().Registro(12);
       },
       {{10, Campos({"0009"})}}},
      {"sub-code of a coupon",
       [](CaptureWriterRZ& w) {
         w.Cupom(26);
         w.Abertura(kCarimbo, "123.456.789-09", "JOAO", "RUA A");
       },
       {}},
      {"date of a reduction",
       [](CaptureWriterRZ& w) {
         w.Loja("0010");
         w.Tipo(3);
         w.Fluxos().Digitos("03182");
       },
       {{10, Campos({"0010"})}}},
  };
  for (const Caso& c : casos) {
    for (const char* resto : {"", "0"}) {
      SCOPED_TRACE(std::string(c.nome) + (*resto == 0 ? " at its start" : " inside it"));
      testkit::LogDriverLigado log;
      CaptureWriterRZ w;
      w.Cabecalho(Cabecalho());
      c.antes(w);
      w.Fluxos().Bytes1(resto);
      const std::vector<Item> itens = Decodifica(w);
      std::vector<Item> esperados{{998, ""}};
      esperados.insert(esperados.end(), c.inteiros.begin(), c.inteiros.end());
      esperados.push_back({889, Campos({"\r\nATENCAO: captura cortada em MFD1.BIN, byte " +
                                        std::to_string(w.Fluxos().TamanhoFluxo1()) +
                                        ": o registro incompleto foi descartado."})});
      esperados.push_back({999, ""});
      EXPECT_EQ(esperados, itens);
      EXPECT_EQ(testkit::LogDriverLigado::Texto().find("fora da tabela"), std::string::npos);
    }
  }
}

// Stream 2 cut short by one byte (the last text's end mark): the record that reads it is
// dropped and the warning names stream 2.
TEST(DecodificadorRZ, StreamTwoCutShortDropsTheRecordThatReadsIt) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Loja("0011");
  w.Operador("MARIA");
  std::string fluxo2 = w.Fluxos().fluxo2();
  fluxo2.pop_back();
  CaptureWriterRZ cortada;
  cortada.Fluxos().Bytes1(w.Fluxos().fluxo1());
  cortada.Fluxos().Bytes2(fluxo2);
  const std::vector<Item> itens = Decodifica(cortada);
  EXPECT_EQ((std::vector<Item>{{998, ""},
                               {10, Campos({"0011"})},
                               {889, Campos({"\r\nATENCAO: captura cortada em MFD2.bin, byte " +
                                             std::to_string(fluxo2.size()) +
                                             ": o registro incompleto foi descartado."})},
                               {999, ""}}),
            itens);
}

// Damaged input: an index or position without a place in its table reads nothing outside
// the tables and is damage: the record is withdrawn whole with the warning naming the COO and
// the field's first byte in stream 1 (the driver log too). Its fields were read at their widths:
// reading goes on after it, and the record after it stands once both streams end together.
TEST(DecodificadorRZ, IndexOutsideItsTableWithdrawsTheRecordAndReadsOnInStep) {
  struct Caso {
    const char* nome;
    std::function<void(CaptureWriterRZ&)> registros;
    const char* log;
    size_t byte;  // the header's 149 digits, then the record's type and fields
  };
  auto abre = [](CaptureWriterRZ& w) {
    w.Cupom(26);
    w.Abertura(kCarimbo);
  };
  const std::vector<Caso> casos{
      {"stored item beyond the store",
       [&](CaptureWriterRZ& w) {
         abre(w);
         w.VendaGuardada(19, 999999, 1000);
         w.SubCodigo(0);
       },
       "Registro 026 com indice de item guardado fora da tabela: 999999", 166},
      {"stored item at a position holding no entry",
       [&](CaptureWriterRZ& w) {
         abre(w);
         w.VendaGuardada(20, 40000, 1000);
         w.SubCodigo(0);
       },
       "Registro 026 com indice de item guardado fora da tabela: 040000", 166},
      {"partial cancellation of item 0",
       [&](CaptureWriterRZ& w) {
         abre(w);
         w.CancelaParcial(0, 1, 1);
         w.SubCodigo(0);
       },
       "Registro 026 com indice de item fora da tabela: 000", 166},
      {"payment index beyond the table",
       [&](CaptureWriterRZ& w) {
         abre(w);
         w.Pagamento(99, 100);
         w.SubCodigo(0);
       },
       "Registro 026 com indice de forma de pagamento fora da tabela: 99", 166},
      {"tax index beyond the codes",
       [&](CaptureWriterRZ& w) {
         abre(w);
         CaptureWriterRZ::Venda v = Arroz();
         v.indice = "40";
         w.VendaItem(2, v);
         w.SubCodigo(0);
       },
       "Registro 026 com indice de aliquota fora da tabela: 40", 166},
      {"stored message beyond the small store",
       [&](CaptureWriterRZ& w) {
         abre(w);
         w.FechamentoGuardado(1, 0, 9000);
       },
       "Registro 026 com indice de mensagem guardada fora da tabela: 009000", 185},
      {"report index 0", [](CaptureWriterRZ& w) { w.RelatorioGerencial(kCarimbo, 0); },
       "Registro 045 com indice de relatorio fora da tabela: 00", 162},
      {"name slot 40", [](CaptureWriterRZ& w) { w.Nome(14, "40", "X"); },
       "Registro 014 com indice de nome fora da tabela: 40", 152},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    testkit::LogDriverLigado log;
    CaptureWriterRZ w;
    w.Cabecalho(Cabecalho());
    c.registros(w);
    w.Operador("DEPOIS");
    const std::vector<Item> itens = Decodifica(w);
    ASSERT_EQ(4u, itens.size()) << testing::PrintToString(itens);
    EXPECT_EQ(998, itens[0].codigo);
    EXPECT_EQ((Item{9, Campos({"DEPOIS"})}), itens[1]);
    EXPECT_EQ(889, itens[2].codigo);
    EXPECT_NE(itens[2].texto.find(std::string(": ") + c.log), std::string::npos) << itens[2].texto;
    EXPECT_NE(itens[2].texto.find("\r\nATENCAO: COO 0000"), std::string::npos) << itens[2].texto;
    EXPECT_NE(itens[2].texto.find("retirado: o resto lido em passo ate o fim dos dois fluxos"), std::string::npos)
        << itens[2].texto;
    EXPECT_EQ((Item{999, ""}), itens.back());
    const std::string onde = " em MFD1.BIN, byte " + std::to_string(c.byte);
    EXPECT_NE(itens[2].texto.find(std::string(c.log) + onde + "\r\n"), std::string::npos) << itens[2].texto;
    EXPECT_NE(testkit::LogDriverLigado::Texto().find(std::string(c.log) + onde + "\r\n"), std::string::npos)
        << testkit::LogDriverLigado::Texto();
    for (const std::string& nome : kestro::EstadoMFD().Dados.NomesFormasPagamento) EXPECT_NE("X", nome);
  }
}

// A listing that cannot be created ends the decode with 888 naming it, not with 999.
TEST(DecodificadorRZ, ListingThatCannotBeWrittenEndsWith888) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Documento(38, kCarimbo);
  w.Loja("0009");  // never reached
  w.Grava(".");
  const std::vector<Item> itens = DecodificaPasta(".\\", "sem_pasta\\");
  EXPECT_EQ((std::vector<Item>{{998, ""},
                               {38, Campos({"01/02/2010 08:30:00", "000005", "000011"})},
                               {888, Campos({"\r\nErro ao criar a listagem sem_pasta\\MFD.txt: " +
                                              std::string(std::strerror(ENOENT))})}}),
            itens);
}

TEST(DecodificadorRZ, LongStreamFolderIsRefused) {
  const std::string longa(92, 'p');
  EXPECT_EQ(0, Kestro_MFD_Decoder("out\\", longa.c_str(), ".\\"));
  EXPECT_EQ(0, Kestro_MFD_Decoder("out\\", ".\\", longa.c_str()));
  const std::vector<Item> itens = DecodificaPasta(longa);
  ASSERT_EQ(1u, itens.size());
  EXPECT_EQ(888, itens[0].codigo);
}

TEST(DecodificadorRZ, WithoutConsumerOnlyTheListingIsWrittenAndTheResultIsOne) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  CupomSimples(w);
  w.ReducaoZ(kFimDoRelatorio);
  w.Grava(".");
  std::filesystem::create_directories("out");
  EXPECT_EQ(1, Kestro_MFD_Decoder_SemBanco("out\\", ".\\", ".\\"));
  EXPECT_NE(Listagem().find("001 7891234567890"), std::string::npos);
  EXPECT_EQ(1, Kestro_MFD_Decoder("out\\", ".\\", ".\\"));
}

// The coupon that ended where an unknown type stands, one digit away from its cancellation's,
// is withdrawn (the record lost may have cancelled it): its lines are not listed, with a
// consumer or without one, and the listing before it is the sound run's.
TEST(DecodificadorRZ, WithdrawnCouponIsNotListed) {
  CaptureWriterRZ inteira;
  inteira.Cabecalho(Cabecalho());
  inteira.Documento(38, kCarimbo);
  inteira.Grava(".");
  std::filesystem::create_directories("out");
  ASSERT_EQ(1, Kestro_MFD_Decoder_SemBanco("out\\", ".\\", ".\\"));
  const std::string antes = Listagem();
  ASSERT_FALSE(antes.empty());

  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.Documento(38, kCarimbo);
  CupomSimples(w);
  w.Tipo(28);
  w.Grava(".");
  for (const bool comConsumidor : {false, true}) {
    SCOPED_TRACE(comConsumidor);
    std::filesystem::remove("out/MFD.txt");
    if (comConsumidor) Decodifica(w);
    else ASSERT_EQ(1, Kestro_MFD_Decoder_SemBanco("out\\", ".\\", ".\\"));
    const std::string listagem = Listagem();
    EXPECT_EQ(std::string::npos, listagem.find("001 7891234567890")) << listagem;
    EXPECT_EQ(antes, listagem);
  }
}

// A stop request made while no decode runs is not the next decode's; one made during the
// decode ends it with 888 before its next record.
TEST(DecodificadorRZ, AbortDuringTheDecodeEndsItWith888) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  CupomSimples(w);
  Kestro_MFD_Decoder_Abort();
  std::vector<Item> itens = Decodifica(w);
  ASSERT_FALSE(itens.empty());
  EXPECT_EQ((Item{999, ""}), itens.back());

  w.Grava(".");
  std::filesystem::create_directories("out");
  ASSERT_EQ(1, Kestro_MFD_IniciaDecodificacao("out\\", ".\\", ".\\"));
  int32_t codigo = 0;
  char texto[1001];
  ASSERT_EQ(1, getKestro_MFD_Disponibiliza(&codigo, texto));
  EXPECT_EQ(998, codigo);
  Kestro_MFD_Decoder_Abort();
  ASSERT_EQ(1, getKestro_MFD_Disponibiliza(&codigo, texto));
  EXPECT_EQ((Item{888, Campos({"\r\nDecodificacao abortada pelo usuario"})}), (Item{codigo, texto}));
  Kestro_MFD_FinalizaThread();
}

TEST(DecodificadorRZ, RoundTripThroughFramesAndTheDecompressor) {
  CaptureWriterRZ w;
  w.Cabecalho(Cabecalho());
  w.ReducaoZComCRZ(kCarimbo - 3600, 41);
  // A minute apart: two coupons alike in one second would be one read twice.
  for (uint32_t i = 0; i < 30; ++i) CupomSimples(w, kCarimbo - 3000 + 60 * i);
  w.Documento(38, kCarimbo);
  const std::vector<Item> direto = Decodifica(w);

  namespace enc = testkit::pfd;
  const std::string limpo = enc::EncodeStream(1, 0xF8, w.Fluxos().fluxo1(), 3000) +
                            enc::EncodeStream(2, 0x02, w.Fluxos().fluxo2(), 3000);
  testkit::WriteFile("z.5", enc::Frames(limpo));
  std::filesystem::create_directories("pfd");
  ASSERT_EQ(1, Kestro_MFD_DescompactarPFD("z.5", "pfd\\"));
  const std::vector<Item> viaQuadros = DecodificaPasta("pfd\\");
  EXPECT_EQ(direto.size(), 4u + 30u * 24u);
  EXPECT_EQ(direto, viaQuadros);
}

// The printer check: a printer on the port with the capture's serial number gives its CRZ.
class DecodificadorRZImpressora : public testkit::LinkFixture {};

TEST_F(DecodificadorRZImpressora, CrzComesFromTheSamePrinterOnly) {
  struct Caso {
    const char* serie;
    const char* crz;
  } casos[] = {{"QM051000000012345678", "0042"}, {"QM051000000099999999", "000000"}};
  for (const auto& c : casos) {
    auto& p = Printer(testkit::FakeModel::QM510, 1);
    p.SetAnswer(std::string("\x1C\x52\xC8") + "078", std::string(":0000") + c.serie + "01\r");
    p.SetAnswer(std::string("\x1C\x52\xC8") + "024", ":00000042X\r");
    CaptureWriterRZ w;
    w.Cabecalho(Cabecalho());
    w.ReducaoZ(kCarimbo);
    const std::string controleAntes = kestro::Config().ControlePorta;
    const std::vector<Item> itens = Decodifica(w);
    ASSERT_EQ(3u, itens.size()) << c.serie;
    EXPECT_EQ((Item{2, Campos({"01/02/2010 08:30:00", "000004", "000011", c.crz})}), itens[1]) << c.serie;
    // The check sets it to "0" for its queries and gives the setting back.
    EXPECT_EQ(controleAntes, kestro::Config().ControlePorta) << c.serie;
    TearDown();
  }
}

}  // namespace
