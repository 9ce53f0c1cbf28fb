// The fiscal coupon family through the real decoder, worker thread and mailboxes: capture
// files made by the test kit's writer, a consumer thread that takes the items and hands the
// totals back, and the listing read from "MFD.txt".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/decoder_mfd.h"
#include "mfd/decoder_thread.h"
#include "mfd/totalizadores_relatorio.h"
#include "testing/capture_records_cupom.h"
#include "testing/capture_records_documentos.h"
#include "testing/capture_writer.h"
#include "testing/files.h"
#include "testing/log_driver.h"
#include "testing/ouro_listagem.h"

namespace {

using namespace std::chrono_literals;
using testkit::CabecalhoCaptura;
using testkit::CaptureWriter;
using testkit::CupomCaptura;
using testkit::ItemCaptura;

// One item handed by the decoder: the code it came with and its text split into fields by Campos.
struct Item {
  int32_t codigo = 0;
  std::vector<std::string> campos;
};

// Splits on the byte 0xFF, which ends each field, so "A\xFFB\xFF" gives {"A", "B"} and a lone
// "\xFF" gives {""}. Text after the last separator is dropped, and empty text gives no fields at
// all, as with the 998 item the first test expects as {}.
std::vector<std::string> Campos(const char* texto) {
  std::vector<std::string> campos;
  std::string campo;
  for (const char* p = texto; *p != '\0'; ++p) {
    if (*p == '\xFF') {
      campos.push_back(campo);
      campo.clear();
    } else {
      campo.push_back(*p);
    }
  }
  return campos;
}

std::vector<kestro::ParTotalizador> ParesZ() {
  std::vector<kestro::ParTotalizador> pares;
  // Labels stay empty and amount i is "i,00" in pair order, so a listing line showing "79,00" or
  // "120,00" tells which pair reached it. The Z test relies on this.
  for (int i = 1; i <= kestro::kParesRelatorioZ; ++i) pares.push_back({"", std::to_string(i) + ",00"});
  return pares;
}

// An X sequence whose every list ends at once on its end pair.
std::vector<kestro::ParTotalizador> ParesX() {
  std::vector<kestro::ParTotalizador> pares;
  // Walks the report's sections in their declared order, since the pairs are sent back in exactly
  // this sequence.
  for (const auto& secao : kestro::kSecoesRelatorio) {
    // A fixed section gets its full count of "1,00" pairs. Any other section gets a single pair
    // with an empty amount, the end pair the comment above speaks of.
    const int n = secao.Fim == kestro::FimListaX::Fixa ? secao.Pares : 1;
    for (int i = 0; i < n; ++i) pares.push_back({"", secao.Fim == kestro::FimListaX::Fixa ? "1,00" : ""});
  }
  return pares;
}

// What the consumer does besides taking items.
struct Consumidor {
  // Sent back after each code-2 item handed outside a coupon. Tests may relabel it, or clear it so
  // that nothing is sent.
  std::vector<kestro::ParTotalizador> paresZ = ParesZ();
  // Sent back after every second code-48 item.
  std::vector<kestro::ParTotalizador> paresX = ParesX();
  std::function<void(const Item&)> aoItem;  // runs before the next take
};

// What one decode produced. codigoFinal stays 0 when the loop ended because Disponibiliza stopped
// returning 1 rather than on a final code.
struct Resultado {
  std::vector<Item> itens;
  std::string listagem;
  int codigoFinal = 0;

  std::vector<int32_t> Codigos() const {
    std::vector<int32_t> c;
    for (const auto& i : itens) c.push_back(i.codigo);
    return c;
  }
  const Item* Primeiro(int32_t codigo) const {
    for (const auto& i : itens)
      if (i.codigo == codigo) return &i;
    return nullptr;
  }
  std::vector<const Item*> Todos(int32_t codigo) const {
    std::vector<const Item*> v;
    for (const auto& i : itens)
      if (i.codigo == codigo) v.push_back(&i);
    return v;
  }
  // Matches the line anywhere, ended by CRLF or by "}" then CRLF. A match can therefore be the
  // tail of a longer listing line, not only a whole one.
  bool TemLinha(const std::string& linha) const {
    return listagem.find(linha + "\r\n") != std::string::npos || listagem.find(linha + "}\r\n") != std::string::npos;
  }
};

// Writes the capture as in/MFD1.BIN and in/MFD2.bin and starts decoding into out/. It takes items
// on a second thread, handing totals back as the decoder asks, then finalises the worker and reads
// out/MFD.txt. The consumer is taken by value, so a test's hooks and pairs stay its own.
Resultado Decodifica(const CaptureWriter& w, Consumidor consumidor = {}) {
  // Both directories must exist before the writer and the decoder use them. create_directories
  // does nothing when they already exist.
  std::filesystem::create_directories("in");
  std::filesystem::create_directories("out");
  w.Grava("in", "MFD1.BIN", "MFD2.bin");
  Resultado r;
  // The start call must report 1 before any item can be taken.
  EXPECT_EQ(1, Kestro_MFD_IniciaDecodificacao_DownloadMFD("out/", "in/", "in/", 0));
  // The consumer runs apart from this thread so that items and totals can flow while the worker
  // decodes. It captures r and consumidor by reference, which holds because the future is waited
  // on below before r is returned.
  auto futuro = std::async(std::launch::async, [&] {
    // True between a 26 item and its 995 item. Code-2 items inside a coupon are its sale lines, as
    // in the first test, and must get no Z totals.
    bool emCupom = false;
    // The captures here hand two code-48 items per X reading, as the X-reading test shows with
    // four for two readings. The totals go after the second of each pair.
    int leiturasX = 0;
    int32_t codigo = 0;
    // 1000 characters plus the terminator: the texts these captures produce must fit in this
    // buffer.
    char texto[1001];
    while (getKestro_MFD_Disponibiliza(&codigo, texto) == 1) {
      Item item{codigo, Campos(texto)};
      // Stored before the hook runs, so a hook that aborts or finalises still leaves the item
      // recorded.
      r.itens.push_back(item);
      if (codigo == 26) emCupom = true;
      if (codigo == 995) emCupom = false;
      // Runs before any totals are sent. A hook can therefore send its own pairs, or abort or
      // finalise while the decoder is still waiting.
      if (consumidor.aoItem) consumidor.aoItem(item);
      if (codigo == 2 && !emCupom)
        for (const auto& p : consumidor.paresZ) setKestro_MFD_Totalizadores_Disponibiliza(p.Rotulo.c_str(), p.Valor.c_str());
      if (codigo == 48 && ++leiturasX % 2 == 0)
        for (const auto& p : consumidor.paresX) setKestro_MFD_Totalizadores_Disponibiliza(p.Rotulo.c_str(), p.Valor.c_str());
      // These three codes end the loop and are kept as the final code: 999 on a normal end, 888
      // after an abort as the abort test expects.
      if (codigo == 999 || codigo == 888 || codigo == 997) {
        r.codigoFinal = codigo;
        break;
      }
    }
  });
  // The future from std::async blocks in its destructor until the thread ends. If the decoder
  // hangs, waiting would never return, so after 30 s the process is ended with code 3 instead.
  if (futuro.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  // Joins the worker before the listing is read and before any later decode starts. The finalise
  // test calls it from the hook as well.
  Kestro_MFD_FinalizaThread();
  // A decode that wrote no listing yields an empty string, so TemLinha and find simply fail.
  r.listagem = std::filesystem::exists("out/MFD.txt") ? testkit::ReadFile("out/MFD.txt") : std::string();
  return r;
}

// Fills rate slots 0 and 1 and payment form 0, the one the listings show as "Cartao" for payment
// index 2.
CabecalhoCaptura CabecalhoTeste() {
  CabecalhoCaptura c;
  c.casasDecimais = "32";  // quantity 3, price 2
  c.aliquotas[0] = "11800";
  c.aliquotas[1] = "20500";
  c.formasPagamento[0] = "Cartao";
  return c;
}

// A capture holding only the header so far.
struct Captura : CaptureWriter {
  // The header is written at construction, so every record added later follows it in the capture.
  explicit Captura(const CabecalhoCaptura& c = CabecalhoTeste()) { CaptureWriter::Cabecalho(c); }
};

constexpr uint64_t kCarimbo = 3600;  // 01/01/2000 01:00:00

// The one-item coupon: price 1,00, quantity 1,000, subtotal 1,00, 5,00 in cash.
void CupomUmItem(CaptureWriter& w) {
  CupomCaptura c(w);
  // The opening at 3600 s is printed as 01/01/2000 01:00:00 in the first item-1 fields.
  c.Abertura(kCarimbo);
  c.Item(ItemCaptura{});
  // Subtotal 1,00 with no adjustment; the first and last arguments match the 100-cent total.
  c.Subtotal(100, 0, 0, 100);
  // Payment index 1 of 5,00 leaves 5,00 − 1,00 = 4,00 of change, the TROCO line the first test
  // checks.
  c.Pagamento(1, 500);
  // Closing 65 s after the 3600 s opening: 3665 s prints as 01:01:05 in the 995 item.
  c.Fecha(65);
}

// Starts from 48 blanks and writes each text at its column, overwriting what is there. Amounts are
// placed to end at column 47: "4,00" at 44, "10,00" at 43, "120,00" at 42. A text running past
// column 47 makes the line longer.
std::string Linha(std::initializer_list<std::pair<size_t, std::string>> partes) {
  std::string linha(48, ' ');
  for (const auto& [coluna, texto] : partes) linha.replace(coluna, texto.size(), texto);
  return linha;
}

class RegistrosCupom : public ::testing::Test {
 protected:
  // Each test installs the download decoder body before anything is decoded.
  void SetUp() override { kestro::mfd::DefineCorpoDecoderDownload(Kestro_MFD_Decoder_DownloadMFD); }
  // Finalising again and removing both directories leaves nothing of a test's worker or files to
  // the next one.
  void TearDown() override {
    Kestro_MFD_FinalizaThread();
    std::filesystem::remove_all("in");
    std::filesystem::remove_all("out");
  }
};

TEST_F(RegistrosCupom, OneItemCouponHandsItsItemsInOrderAndListsTotalAndChange) {
  Captura w;
  CupomUmItem(w);
  const Resultado r = Decodifica(w);

  // One item-1 pair opens the coupon, eleven code-2 items describe its one sale, then come codes
  // 8, 10 and 13. 995 closes the coupon and 999 ends the decode.
  const std::vector<int32_t> esperados = {998, 26, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                          8,   8,  8, 8, 10, 10, 10, 13, 13, 13, 13, 995, 999};
  EXPECT_EQ(esperados, r.Codigos());
  std::vector<std::vector<std::string>> campos;
  for (const auto& i : r.itens) campos.push_back(i.campos);
  const std::vector<std::vector<std::string>> esperadosCampos = {
      {},
      {},
      {"01/01/2000 01:00:00", "0", "1", "1"},
      {"", "", ""},
      {"001 ", "T"},
      {"7891000100103"},
      {"UN "},
      {"PRODUTO"},
      {"01"},
      {"18,00"},
      {"0"},
      {"00,00"},
      {"     1,00", "2"},
      {"   1,000", "3"},
      {"        1,00"},
      {"0000000001,00", "S"},
      {"0"},
      {" 0,00"},
      {"0000000001,00"},
      {"01"},
      {"         5,00"},
      {""},
      {"4,00"},
      {"         0,00"},
      {"", "", "", ""},
      {"100"},
      {"01:01:05"},
      {"000001", "000000", "20000101", "00000000"},
  };
  // The sizes are asserted first so that the loop below cannot index past either vector.
  ASSERT_EQ(esperadosCampos.size(), campos.size());
  for (size_t i = 0; i < campos.size(); ++i) EXPECT_EQ(esperadosCampos[i], campos[i]) << "item " << i;

  // The whole listing must equal the stored file, besides the single lines checked below.
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "cupom_um_item.txt", r.listagem);
  // The total line alternates '_' with each character, including the blanks before the amount
  // 1,00.
  EXPECT_TRUE(r.TemLinha(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ _ 1_,_0_0"));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "TROCO  R$"}, {44, "4,00"}})));
}

// Each case: the coupon lines after the opening, and what the listing and items must show.
struct CasoCupom {
  // Shown by SCOPED_TRACE, so a failing check names its case.
  const char* nome;
  // Writes the records between the opening and the closing that the loop adds around it.
  std::function<void(CupomCaptura&)> linhas;
  // Checks what that case alone must show, after the loop's common checks.
  std::function<void(const Resultado&)> confere;
};

TEST_F(RegistrosCupom, SubCodeSpecialCases) {
  const std::vector<CasoCupom> casos = {
      {"sub-code 21 with 0: rounding A and the short price layout",
       [](CupomCaptura& c) {
         c.Configura(21, 0);
         c.Item(ItemCaptura{});
         c.Pagamento(1, 100);
       },
       [](const Resultado& r) {
         // With sub-code 21 and argument 0 first, the sale's first code-2 item carries "A" where a
         // plain coupon has "T".
         EXPECT_EQ((std::vector<std::string>{"001 ", "A"}), r.Todos(2)[0]->campos);
         EXPECT_TRUE(r.TemLinha(Linha({{0, "   1,000"}, {9, "UN"}, {13, "X"}, {15, "     1,00"}, {26, "T18,00%"}, {44, "1,00"}})));
       }},
      {"totalizer index 17 after a table rate: F1 at column 26 without T or %",
       [](CupomCaptura& c) {
         c.Configura(21, 0);
         c.Item(ItemCaptura{});
         ItemCaptura f1;
         f1.aliquota = 17;
         c.Item(f1);
         c.Pagamento(1, 200);
       },
       [](const Resultado& r) {
         // With eleven code-2 items per sale, as in the first test, index 16 is the second sale's
         // sixth item. That is where the first sale carried its rate "18,00".
         EXPECT_EQ(std::vector<std::string>{"F1"}, r.Todos(2)[16]->campos);
         EXPECT_TRUE(r.TemLinha(Linha({{0, "   1,000"}, {9, "UN"}, {13, "X"}, {15, "     1,00"}, {26, "F1"}, {44, "1,00"}})));
       }},
      {"sub-code 17 moves the tax column three to the right",
       [](CupomCaptura& c) {
         c.Configura(21, 0);
         // Configura(17) comes after the 21 setting, so the rate moves from column 26 to column
         // 29.
         c.Configura(17);
         c.Item(ItemCaptura{});
         c.Pagamento(1, 100);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(Linha({{0, "   1,000"}, {9, "UN"}, {13, "X"}, {15, "     1,00"}, {29, "T18,00%"}, {44, "1,00"}})));
       }},
      {"payments without a subtotal line: total 0,00 and the whole sum as change",
       [](CupomCaptura& c) {
         c.Item(ItemCaptura{});
         // 3,00 plus 2,00 pays 5,00 against a total of 0,00, so the whole 5,00 is listed as
         // change.
         c.Pagamento(1, 300);
         c.Pagamento(2, 200, "NSU 123");
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ _ _ _0,00"));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "Cartao"}, {44, "2,00"}})));
         EXPECT_TRUE(r.TemLinha("NSU 123"));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "SOMA  R$"}, {44, "5,00"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "TROCO  R$"}, {44, "5,00"}})));
       }},
      {"a cancelled coupon shows no change",
       [](CupomCaptura& c) {
         c.Item(ItemCaptura{});
         c.Subtotal(100, 0, 0, 100);
         c.Pagamento(1, 500);
         c.Cancelado();
       },
       [](const Resultado& r) {
         EXPECT_EQ(r.listagem.find("TROCO"), std::string::npos);
         EXPECT_EQ(std::vector<std::string>{""}, r.Todos(13)[0]->campos);
         EXPECT_EQ(std::vector<std::string>{"1"}, r.Primeiro(11)->campos);
       }},
      {"change in whole cents: 1,00 paid for 0,07 leaves 0,93",
       [](CupomCaptura& c) {
         ItemCaptura i;
         i.preco = 7;
         i.valor = 7;
         c.Item(i);
         // The total 7 cents against a payment of 100 cents leaves 93 cents, listed as 0,93 and
         // handed in the first code-13 item.
         c.Subtotal(7, 0, 0, 7);
         c.Pagamento(1, 100);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(Linha({{0, "TROCO  R$"}, {44, "0,93"}})));
         EXPECT_EQ(std::vector<std::string>{"0,93"}, r.Todos(13)[0]->campos);
       }},
      {"price times quantity exact on the digits",
       [](CupomCaptura& c) {
         c.Configura(21, 0);
         ItemCaptura i;
         i.preco = 52174100;      // 521741,00
         i.quantidade = 892230;   // 892,230
         // 521741,00 × 892,230 = 465512972,43, which must come out exactly in cents.
         i.valor = 46551297243;
         c.Item(i);
         ItemCaptura j;           // 1,15 x 3,000: 3,4499... in floating point
         j.preco = 115;
         j.quantidade = 3000;
         j.valor = 345;
         c.Item(j);
         // The payment is the sum of both values, 46551297243 + 345 = 46551297588, so the coupon
         // balances.
         c.Pagamento(1, 46551297588);
       },
       [](const Resultado& r) {
         EXPECT_NE(r.listagem.find("465512972,43}\r\n"), std::string::npos) << r.listagem;
         EXPECT_NE(r.listagem.find("3,45}\r\n"), std::string::npos) << r.listagem;
       }},
      {"a payment below 1,00 reaches the engine with its amount",
       [](CupomCaptura& c) {
         c.Item(ItemCaptura{});
         c.Pagamento(1, 50);
         c.Pagamento(2, 50);
       },
       [](const Resultado& r) {
         // Code-10 items come three per payment: index, amount, then text. Index 1 is thus the
         // first payment's amount.
         EXPECT_EQ(std::vector<std::string>{"         0,50"}, r.Todos(10)[1]->campos);
         EXPECT_TRUE(r.TemLinha(Linha({{0, "Dinheiro"}, {44, "0,50"}})));
       }},
      {"sub-code 3 writes one combined line past 48 columns ending }",
       [](CupomCaptura& c) {
         ItemCaptura i;
         i.subcodigo = 3;
         c.Configura(21, 0);
         c.Item(i);
         c.Pagamento(1, 100);
       },
       [](const Resultado& r) {
         // The number, code and description are padded to 39 columns; the 48-column value line
         // follows on the same listing line, ending in "}".
         const std::string primeira = "001 7891000100103  PRODUTO" + std::string(13, ' ');
         const std::string valores = Linha({{0, "   1,000"}, {9, "UN"}, {13, "X"}, {15, "     1,00"}, {26, "T18,00%"}, {44, "1,00"}});
         EXPECT_NE(r.listagem.find(primeira + valores + "}\r\n"), std::string::npos) << r.listagem;
       }},
      {"item discount, its cancellation, item cancellation with adjustment, partial cancellation",
       [](CupomCaptura& c) {
         ItemCaptura i;
         i.tipoAjuste = 1;
         i.ajuste = 10;
         // The item adjustment of 10 cents leaves 1,00 − 0,10 = 0,90, the value the item line and
         // its cancellation show.
         i.valor = 90;
         c.Item(i);
         c.DescontoItem(1, 0, 5000000000, 5);
         c.CancelaAjusteItem(1, 0, 5);
         c.CancelaItem(1, 90, 1, 10);
         c.CancelaParcial(1, 500, 50);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(Linha({{1, "desconto"}, {19, "-0,10"}, {36, "        0,90"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "desconto  item 001 05,00%"}, {43, "-0,05"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "canc desconto  item 001"}, {43, "+0,05"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "cancelamento de item: 001"}, {43, "-0,90"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "canc Parcial de item: 001"}})));
         EXPECT_EQ((std::vector<int32_t>{5, 5, 5, 5, 5, 5, 6, 6, 7, 7, 7}), [&] {
           std::vector<int32_t> v;
           for (const auto& it : r.itens)
             if (it.codigo >= 5 && it.codigo <= 7) v.push_back(it.codigo);
           return v;
         }());
         EXPECT_EQ(std::vector<std::string>{"0000500"}, r.Todos(7)[1]->campos);
       }},
      {"subtotal discount then its cancellation: the first payment writes the new total",
       [](CupomCaptura& c) {
         ItemCaptura i;
         i.preco = 1000;
         i.valor = 1000;
         c.Item(i);
         // A discount of 0,50 on the 10,00 subtotal gives 9,50. Its cancellation before payment
         // brings the total back to 10,00, and the 10,00 payment then leaves no change.
         c.Subtotal(1000, 1, 50, 950);
         c.CancelaAjusteSubtotal(0, 50, 1000);
         c.Pagamento(1, 1000);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(Linha({{0, "Subtotal R$"}, {43, "10,00"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "DESCONTO-ICMS"}, {14, "         0,50"}, {43, "-0,50"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "DESCONTO  CANCELADO"}, {34, "+0000000000,50"}})));
         EXPECT_TRUE(r.TemLinha(" T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ 1_0_,_0_0"));
         EXPECT_EQ(r.listagem.find("TROCO"), std::string::npos);
       }},
      {"power failure: closing time from the return, line printed in the footer",
       [](CupomCaptura& c) {
         c.Item(ItemCaptura{});
         c.Pagamento(1, 100);
         // The return at 7200 s is 02:00:00. The closing 65 s later is 7265 s, which prints as
         // 02:01:05 instead of the 01:01:05 the opening would give.
         c.FaltaEnergia(7200);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha("FALTA ENERGIA - RETORNO: 01/01/2000 02:00:00"));
         EXPECT_EQ(std::vector<std::string>{"02:01:05"}, r.Primeiro(995)->campos);
       }},
      {"payment reversal",
       [](CupomCaptura& c) {
         c.Item(ItemCaptura{});
         c.Pagamento(1, 100);
         // Moves the 1,00 from payment index 1 to index 2, so both lines show 1,00, one reversed
         // and one made.
         c.Estorno(100, 1, 2);
       },
       [](const Resultado& r) {
         EXPECT_TRUE(r.TemLinha(Linha({{0, "Dinheiro"}, {16, "estornado"}, {44, "1,00"}})));
         EXPECT_TRUE(r.TemLinha(Linha({{0, "Cartao"}, {16, "efetivado"}, {44, "1,00"}})));
       }},
  };
  // Each case gets its own capture and decode. An ASSERT failing in one case ends the whole test,
  // so later cases do not run.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Captura w;
    CupomCaptura c(w);
    c.Abertura(kCarimbo);
    caso.linhas(c);
    c.Fecha(65);
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    // The coupon's closing item must come just before the final 999.
    EXPECT_EQ(995, r.itens[r.itens.size() - 2].codigo);
    caso.confere(r);
  }
}

// A coupon cut short hands the item that tells its end before the next record's: an
// operator record carries one field under code 9, as the coupon's line 9 does. A coupon the
// end of the input cuts is no whole record: none of it is handed, and a warning comes instead.
TEST_F(RegistrosCupom, ACouponCutShortSaysSoBeforeTheNextRecord) {
  // Sub-codes 16, 19, 20 and 22 each cut the coupon, with an operator record after it. -1 writes
  // no cut, so the input ends inside the coupon.
  for (const int subcodigo : {16, 19, 20, 22, -1}) {
    SCOPED_TRACE(subcodigo);
    Captura w;
    {
      CupomCaptura c(w);
      c.Abertura(kCarimbo);
      c.Item(ItemCaptura{});
      if (subcodigo >= 0) c.Sub(subcodigo);
    }
    if (subcodigo >= 0) w.Operador("MARIA");
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    std::vector<int32_t> esperados = {2, 996, 9, 999};
    // Without a cut the coupon is not handed at all: the file's 998 comes, then the 889 warning
    // and the end.
    if (subcodigo < 0) esperados = {998, 889, 999};
    const std::vector<int32_t> codigos = r.Codigos();
    ASSERT_GE(codigos.size(), esperados.size());
    // Only the tail of the handed codes is compared, since what comes before it differs by
    // sub-code.
    EXPECT_EQ(esperados, std::vector<int32_t>(codigos.end() - static_cast<std::ptrdiff_t>(esperados.size()), codigos.end()));
    // No case may hand a normal closing for the cut coupon.
    EXPECT_TRUE(r.Todos(995).empty());
  }
}

// An index without a place in its table stores nothing and is damage: the line is read whole,
// so the streams stay in step, but the coupon is withdrawn whole and the warning and the driver
// log name it. It cost that coupon only: it was counted as read, and the coupons after it are
// handed.
TEST_F(RegistrosCupom, IndexOutsideItsTableWithdrawsTheCoupon) {
  struct Caso {
    const char* log;
    std::function<void(CupomCaptura&)> linhas;
  };
  const std::vector<Caso> casos = {
      {"Registro 026 com indice de aliquota fora da tabela: 29 em MFD1.BIN, bytes 244 a 245",
       [](CupomCaptura& c) { ItemCaptura i; i.aliquota = 29; c.Item(i); }},
      {"Registro 026 com indice de aliquota fora da tabela: 00 em MFD1.BIN, bytes 244 a 245",
       [](CupomCaptura& c) { ItemCaptura i; i.aliquota = 0; c.Item(i); }},
      {"Registro 026 com indice de meio de pagamento fora da tabela: 22 em MFD1.BIN, bytes 244 a 245",
       [](CupomCaptura& c) { c.Pagamento(22, 100, "NOTA"); }},
      {"Registro 026 com indice de item fora da tabela: 000", [](CupomCaptura& c) { c.CancelaParcial(0, 1000, 100); }},
      {"Registro 026 com indice de item fora da tabela: 002", [](CupomCaptura& c) { c.CancelaItem(2, 100, 0, 0); }},
      {"Registro 026 com indice de item fora da tabela: 1000",
       [](CupomCaptura& c) {
         // A thousand sales make the item number reach 1000, the number the expected message
         // names.
         for (int i = 0; i < 1000; ++i) c.Item(ItemCaptura{});
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.log);
    // Made inside the loop, so each case runs with its own instance alive while it decodes.
    testkit::LogDriverLigado log;
    Captura w;
    {
      CupomCaptura c(w);
      c.Abertura(kCarimbo);
      caso.linhas(c);
      c.Fecha(65);
    }
    // One good coupon, a printer data record, then another good coupon. Two 26 items and two 995
    // items prove that the damaged coupon handed neither and that both later coupons were handed.
    CupomUmItem(w);
    w.DadosImpressora(CabecalhoTeste(), kCarimbo);
    CupomUmItem(w);
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    EXPECT_EQ(2u, r.Todos(26).size());
    EXPECT_EQ(2u, r.Todos(995).size());
    // Exactly one warning, for the damaged coupon alone.
    ASSERT_EQ(1u, r.Todos(889).size());
    ASSERT_FALSE(r.Todos(889)[0]->campos.empty());
    // The message is searched after ": ", so text before it in the field may vary.
    EXPECT_NE(r.Todos(889)[0]->campos[0].find(std::string(": ") + caso.log), std::string::npos)
        << r.Todos(889)[0]->campos[0];
    // The driver log must hold the same message as a whole line ended by CRLF.
    EXPECT_NE(testkit::LogDriverLigado::Texto().find(std::string(caso.log) + "\r\n"), std::string::npos)
        << testkit::LogDriverLigado::Texto();
  }
}

// A coupon and a supply of the same amount lay their TOTAL lines out alike: the run between
// label and amount alternates '_' and blank from column 21, and the amount has a blank before it.
TEST_F(RegistrosCupom, CouponAndSupplyShareTheTotalLine) {
  Captura w;
  {
    CupomCaptura c(w);
    c.Abertura(kCarimbo);
    ItemCaptura i;
    i.preco = 1000;
    i.valor = 1000;
    c.Item(i);
    c.Subtotal(1000, 0, 0, 1000);
    c.Pagamento(1, 1000);
    c.Fecha(65);
  }
  // The supply of 10,00 is written after the coupon, stamped 100 s after its opening.
  testkit::EscreveSangriaSuprimento(w, 57, kCarimbo + 100, 5, 1000);
  Consumidor consumidor;
  consumidor.aoItem = [](const Item& item) {
    // Sends one pair back when the one-field code-57 item arrives. The loop in Decodifica sends
    // nothing for code 57 by itself.
    if (item.codigo == 57 && item.campos.size() == 1) setKestro_MFD_Totalizadores_Disponibiliza("", "3");
  };
  const Resultado r = Decodifica(w, consumidor);
  ASSERT_EQ(999, r.codigoFinal);
  // The expected line is the same text for both documents, as the amounts are both 10,00.
  const std::string total = " T_O_T_A_L_ _ _R_$_  _ _ _ _ _ _ _ _ _ 1_0_,_0_0\r\n";
  const size_t primeira = r.listagem.find(total);
  ASSERT_NE(primeira, std::string::npos) << r.listagem;
  // A second occurrence after the first proves that both documents printed the identical line.
  EXPECT_NE(r.listagem.find(total, primeira + 1), std::string::npos) << r.listagem;
  // The coupon's total comes before the supply's text, in record order.
  EXPECT_LT(primeira, r.listagem.find("002 Suprimento"));
}

// A consumer address longer than a line at the closing goes on in the next line, whole.
TEST_F(RegistrosCupom, LongConsumerAddressAtTheClosingLosesNothing) {
  // 60 characters. "ENDERECO: " takes 10 columns, so the first line holds 38 of them up to "ab"
  // and the other 22 go on the next.
  const std::string endereco = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";  // 60
  Captura w;
  CupomCaptura c(w);
  c.Abertura(kCarimbo);
  c.Item(ItemCaptura{});
  c.Subtotal(100, 0, 0, 100);
  c.Pagamento(1, 100);
  c.Fecha(65, 0, "12345678909", "FULANO", endereco);
  const Resultado r = Decodifica(w);
  ASSERT_EQ(999, r.codigoFinal);
  EXPECT_NE(r.listagem.find("ENDERECO: 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZab\r\n"
                            "cdefghijklmnopqrstuvwx\r\n"),
            std::string::npos)
      << r.listagem;
  // The third code-13 item carries message, CPF, name and address; the address field holds all 60
  // characters.
  EXPECT_EQ(endereco, r.Todos(13)[2]->campos.at(3));
}

// Sub-code 13 keeps its message in the 8 KiB store; a later sub-code 15 prints it by offset.
TEST_F(RegistrosCupom, ClosingWithStoredMessageFindsItByOffset) {
  Captura w;
  {
    CupomCaptura c(w);
    c.Abertura(kCarimbo);
    c.Item(ItemCaptura{});
    c.Subtotal(100, 0, 0, 100);
    c.Pagamento(1, 100);
    // The message is written with this first closing, so the second coupon can refer back to it.
    c.Fecha(65, 0, "12345678909", "FULANO", "RUA A", "OBRIGADO, VOLTE SEMPRE");
  }
  CupomCaptura c(w);
  c.Abertura(kCarimbo + 100);
  c.Item(ItemCaptura{});
  c.Subtotal(100, 0, 0, 100);
  c.Pagamento(1, 100);
  c.FechaComMensagemGuardada(65, 0);
  const Resultado r = Decodifica(w);
  ASSERT_EQ(999, r.codigoFinal);
  const auto itens13 = r.Todos(13);
  // Each coupon hands four code-13 items, so two coupons give eight, and [2] and [6] are each
  // coupon's message item.
  ASSERT_EQ(8u, itens13.size());
  EXPECT_EQ((std::vector<std::string>{"OBRIGADO, VOLTE SEMPRE", "12345678909", "FULANO", "RUA A"}), itens13[2]->campos);
  // The second coupon finds the message but has no consumer data, so those three fields are empty.
  EXPECT_EQ((std::vector<std::string>{"OBRIGADO, VOLTE SEMPRE", "", "", ""}), itens13[6]->campos);
  EXPECT_EQ(std::vector<std::string>{"200"}, itens13[7]->campos);  // the grand total after both
  EXPECT_TRUE(r.TemLinha("CNPJ/CPF Consumidor: 12345678909"));
  // Different first and last positions mean the message was printed under both coupons.
  EXPECT_NE(r.listagem.find("OBRIGADO, VOLTE SEMPRE\r\n"), r.listagem.rfind("OBRIGADO, VOLTE SEMPRE\r\n"));
}

TEST_F(RegistrosCupom, ZReductionTakesItsTotalsAndListsWarnings) {
  CabecalhoCaptura cab = CabecalhoTeste();
  // The header counts are set so that the reduction's fields can be checked against them.
  cab.crz = 4;
  cab.gnf = 3;  // the reduction states the GNF the printer counted
  Captura w(cab);
  CupomUmItem(w);
  testkit::ReducaoZCaptura z;
  // Stamped at 7200 s, which the code-2 item shows as 01/01/2000 02:00:00.
  z.carimbo = 7200;
  z.coo = 2;
  z.movimento = 3600;
  z.gnf = 3;
  z.gt = "000000000000000100";
  z.restantes = 5050;
  // 3661 s is 1 h 1 min 1 s, listed as 01:01:01.
  z.tempoEmissao = 3661;
  z.falhaEnergia = true;
  // 7300 s is 2 h 1 min 40 s, the 02:01:40 of the power failure line.
  z.retornoEnergia = 7300;
  testkit::GravaReducaoZ(w, z);

  Consumidor consumidor;
  // Relabels the last pair, so its "120,00" shows on a line starting "TROCO".
  consumidor.paresZ.back().Rotulo = "TROCO";
  const Resultado r = Decodifica(w, consumidor);
  ASSERT_EQ(999, r.codigoFinal);
  // The reduction's own code-2 item comes after the coupon's sale items, so it is the last one.
  const Item* item2 = r.Todos(2).back();
  EXPECT_EQ((std::vector<std::string>{"01/01/2000 02:00:00", "000003", "000002", "000005", "01/01/2000 01:00:00"}),
            item2->campos);
  EXPECT_TRUE(r.TemLinha("              R_E_D_U_Ç_Ã_O_ _Z_"));
  EXPECT_TRUE(r.TemLinha("MOVIMENTO DO DIA: 01/01/2000"));
  // The 120 pairs went into the body in order: the first and the last amounts show.
  EXPECT_TRUE(r.TemLinha(Linha({{0, "VENDA BRUTA DIÁRIA:"}, {44, "1,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "CANC NÃO-FISC "}, {43, "79,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "TROCO"}, {42, "120,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Tempo Emitindo Doc. Fiscal:"}, {40, "01:01:01"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Qtd. Reduções Restantes:"}, {44, "0050"}})));
  // Both low-memory warnings must appear, the first one before the fita-detalhe one.
  const size_t mf = r.listagem.find("             MEMÓRIA EM ESGOTAMENTO");
  const size_t mfd = r.listagem.find("     MEMÓRIA DE FITA-DETALHE EM ESGOTAMENTO");
  ASSERT_NE(mf, std::string::npos);
  ASSERT_NE(mfd, std::string::npos);
  EXPECT_LT(mf, mfd);
  EXPECT_TRUE(r.TemLinha("COO:000002"));
  EXPECT_TRUE(r.TemLinha("FALTA ENERGIA - RETORNO: 01/01/2000 02:01:40"));
  // The decode's last item, 999, carries these four fields.
  EXPECT_EQ((std::vector<std::string>{"000005", "000005", "20000101", "20000101"}), r.itens.back().campos);
  testkit::ConfereOuro(KESTRO_TESTDATA_DIR, "cupom_e_reducao_z.txt", r.listagem);
}

TEST_F(RegistrosCupom, CrzReadingHandsFirstAndLastCooAs994) {
  CabecalhoCaptura cab = CabecalhoTeste();
  cab.crz = 10;
  cab.coo = 100;
  cab.leituraIni = "30000012";
  cab.leituraFim = "30000014";
  Captura w(cab);
  for (int i = 0; i < 4; ++i) {
    testkit::ReducaoZCaptura z;
    // COO values 101, 103, 105 and 107: the X reading written between reductions takes the number
    // in between.
    z.coo = 101 + 2 * i;
    testkit::GravaReducaoZ(w, z);
    testkit::LeituraXCaptura x;  // a document between reductions steps the COO
    testkit::GravaLeituraX(w, x);
  }
  const Resultado r = Decodifica(w);
  ASSERT_EQ(999, r.codigoFinal);
  const auto itens994 = r.Todos(994);
  ASSERT_EQ(2u, itens994.size());
  EXPECT_EQ((std::vector<std::string>{"00000102", "00999999"}), itens994[0]->campos);
  EXPECT_EQ((std::vector<std::string>{"00000102", "00000107"}), itens994[1]->campos);
  // One code-2 item per reduction, four in all.
  EXPECT_EQ(4u, r.Todos(2).size());
}

TEST_F(RegistrosCupom, XReadingOnInterventionWithPowerFailure) {
  Captura w;
  testkit::LeituraXCaptura x;
  x.tipo = 5;
  x.carimbo = kCarimbo;
  // 90061 s is 25 h 1 min 1 s, shown as 01:01:01. The expected return 02/01/2000 01:01:01 is 3600
  // + 90061 s from the epoch of these stamps.
  x.duracao = 90061;  // 25:01:01 wraps as a time of day
  x.retornoEnergia = 0;
  // 61 s is listed as 00:01:01.
  x.tempoEmissao = 61;
  x.restantes = 40;
  testkit::GravaLeituraX(w, x);
  // The second reading reuses the same stamp and values except the type, duration and remaining
  // count.
  x.tipo = 48;
  x.duracao = 30;
  x.restantes = 1500;
  testkit::GravaLeituraX(w, x);
  const Resultado r = Decodifica(w);
  ASSERT_EQ(999, r.codigoFinal);
  const auto itens48 = r.Todos(48);
  // Two readings hand two code-48 items each.
  ASSERT_EQ(4u, itens48.size());
  EXPECT_EQ((std::vector<std::string>{"01/01/2000 01:00:00", "000000", "000001"}), itens48[0]->campos);
  EXPECT_EQ((std::vector<std::string>{"01:01:01", "00:01:01", "00:00:00", "0040"}), itens48[1]->campos);
  EXPECT_TRUE(r.TemLinha("            ENTRADA EM INTERVENÇÃO         "));
  EXPECT_TRUE(r.TemLinha("FALTA ENERGIA - RETORNO: 02/01/2000 01:01:01"));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Tempo Emitindo Doc.Fiscal:"}, {40, "00:01:01"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Qtd. Reduções Restantes:"}, {44, "0040"}})));
  // The plain X reading of type 48: neither intervention line.
  EXPECT_EQ(r.listagem.find("ENTRADA"), r.listagem.rfind("ENTRADA"));
}

// A consumer that stops handing totals after a Z: the decoder's wait is released by an abort
// (the decode ends with 888) or by finalise (the worker ends and is joined).
TEST_F(RegistrosCupom, TotalsWaitIsReleasedByAbortOrFinalise) {
  for (const bool finaliza : {false, true}) {
    SCOPED_TRACE(finaliza ? "finalise" : "abort");
    Captura w;
    testkit::GravaReducaoZ(w, {});
    CupomUmItem(w);
    Consumidor consumidor;
    // With no Z pairs, the decoder gets no totals after the reduction.
    consumidor.paresZ.clear();
    // On the reduction's code-2 item, either abort or finalise from the consumer thread while the
    // decoder waits.
    consumidor.aoItem = [finaliza](const Item& item) {
      if (item.codigo != 2) return;
      if (finaliza) {
        Kestro_MFD_FinalizaThread();
      } else {
        Kestro_MFD_Decoder_Abort();
      }
    };
    const Resultado r = Decodifica(w, consumidor);
    // Finalise ends the worker, so Disponibiliza stops returning 1 and the final code stays 0. An
    // abort hands 888.
    EXPECT_EQ(finaliza ? 0 : 888, r.codigoFinal);
    // The coupon written after the reduction is never reached.
    EXPECT_EQ(nullptr, r.Primeiro(26));
  }
}

TEST_F(RegistrosCupom, AdditionalCouponPrintsTheEnginesRateBreakdownOrTheTicket) {
  Captura w;
  CupomUmItem(w);
  // An additional coupon follows the one-item coupon, with the 1,00 total listed under it.
  testkit::GravaCupomAdicional(w, kCarimbo, 1, 1, 100);
  // A second writer, for record type 62, adds a ticket to the same capture.
  CupomCaptura bilhete(w, 62);
  bilhete.AberturaBilhete(kCarimbo, {});
  bilhete.ItemBilhete(2, "PASSAGEM", 1, 1000, 1, 50, 950);
  bilhete.Pagamento(1, 950);
  bilhete.Fecha(10);
  testkit::GravaCupomAdicional(w, kCarimbo, 2, 2, 950);

  Consumidor consumidor;
  consumidor.aoItem = [](const Item& item) {
    // At each closing the engine's rate breakdown is sent in three slots. The listing prints two
    // per line, then the third alone.
    if (item.codigo == 995) {
      Kestro_MFD_MandaAliq(0, " T18,00% ", "0000000001,00");
      Kestro_MFD_MandaAliq(1, "F1", "0,00");
      Kestro_MFD_MandaAliq(2, "S05,00%", "12,00");
    }
  };
  const Resultado r = Decodifica(w, consumidor);
  ASSERT_EQ(999, r.codigoFinal);
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Número do Cupom Fiscal (CCF):"}, {42, "000001"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "Valor total da operação  R$"}, {44, "1,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "T18,00%"}, {7, "="}, {9, "         1,00"}, {26, "  F1"}, {33, "="}, {35, "         0,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "S05,00%"}, {7, "="}, {9, "        12,00"}})));
  EXPECT_TRUE(r.TemLinha("CCF:000002                            COO:000002"));
  EXPECT_TRUE(r.TemLinha("PERCURSO:SP-CAMPINAS"));
  EXPECT_TRUE(r.TemLinha("POLTRONA:23"));
  const auto itens27 = r.Todos(27);
  ASSERT_EQ(2u, itens27.size());
  // The second code-27 item belongs to the ticket's additional coupon.
  EXPECT_EQ((std::vector<std::string>{"01/01/2000 01:00:00", "000000", "000002"}), itens27[1]->campos);
}

TEST_F(RegistrosCupom, CouponCancellationStepsCcfOnlyBeforeVersion10500) {
  for (const char* versao : {"010400", "010500"}) {
    SCOPED_TRACE(versao);
    CabecalhoCaptura cab = CabecalhoTeste();
    cab.versao = versao;
    // CCF 7 goes into the header. From version 010500 the cancellation hands it unchanged, and
    // before that it is stepped to 8.
    cab.ccf = 7;
    cab.coo = 20;  // the cancelled coupon's COO, 12, comes before theirs
    Captura w(cab);
    // Two cancellation records for COO 12. Only the second carries a discount of 150 cents, listed
    // as 1,50.
    testkit::GravaCancelamentoCupom(w, 29, kCarimbo, 30, 0, 7, 12, 1000, 0, 0);
    testkit::GravaCancelamentoCupom(w, 30, kCarimbo, 30, 7300, 7, 12, 1000, 150, 1);
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    const auto itens29 = r.Todos(29);
    ASSERT_EQ(4u, itens29.size());
    const bool novo = std::string(versao) == "010500";
    EXPECT_EQ(novo ? "000007" : "000008", itens29[0]->campos.at(1));
    EXPECT_EQ(std::vector<std::string>{"000012"}, itens29[1]->campos);
    // The count is 1 only when the label appears once in the listing.
    EXPECT_EQ(1u, r.listagem.find("Desconto Cancelado R$") == r.listagem.rfind("Desconto Cancelado R$") ? 1u : 0u);
    EXPECT_TRUE(r.TemLinha(Linha({{0, "Desconto Cancelado R$"}, {44, "1,50"}})));
    const auto fecho = r.Todos(995);
    ASSERT_EQ(2u, fecho.size());
    // The first closing is 30 s after 3600 s, so 01:00:30. The second shows 02:01:40, which is
    // 7300 s, the value the second record adds.
    EXPECT_EQ(std::vector<std::string>{"01:00:30"}, fecho[0]->campos);
    EXPECT_EQ(std::vector<std::string>{"02:01:40"}, fecho[1]->campos);
  }
}

TEST_F(RegistrosCupom, PassengerTicketJourneyDataAndFare) {
  // 010001 writes the spaced titles and a travel type before the route; 010000 writes plain
  // titles.
  for (const char* versao : {"010000", "010001"}) {
    SCOPED_TRACE(versao);
    CabecalhoCaptura cab = CabecalhoTeste();
    cab.versao = versao;
    // The second digit sets three decimals for the price; the checks below show the third one cut.
    cab.casasDecimais = "33";
    Captura w(cab);
    CupomCaptura b(w, 62);
    b.UnidadeFederacao("", "", "", "RJ");
    CupomCaptura::Viagem v;
    v.tipoBilhete = 2;
    v.tipoViagem = 3;
    b.AberturaBilhete(kCarimbo, v);
    b.ItemBilhete(2, "PASSAGEM", 1, 10000, 1, 50, 950);  // fare 10,00 (three decimals carried)
    // 12,345 with its third decimal cut lists as 12,34, and 1234 is the value carried.
    b.ItemBilhete(2, "TAXA", 17, 12345, 0, 0, 1234);
    // 9,50 + 12,34 = 21,84.
    b.Subtotal(2184, 0, 0, 2184);
    // 22,00 paid against 21,84 leaves the 0,16 of change.
    b.Pagamento(1, 2200);
    b.Fecha(10);
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    const bool novo = std::string(versao) == "010001";
    if (novo) {
      EXPECT_TRUE(r.TemLinha("     B_I_L_H_E_T_E_ _D_E_ _P_A_S_S_A_G_E_M_     "));
      EXPECT_TRUE(r.TemLinha("            _F_E_R_R_O_V_I_Á_R_I_O_"));
      EXPECT_TRUE(r.TemLinha("Internacional  PERCURSO: SP-CAMPINAS"));
    } else {
      EXPECT_TRUE(r.TemLinha("        BILHETE DE PASSAGEM FERROVIÁRIO"));
      EXPECT_TRUE(r.TemLinha("            TRANSPORTE INTERNACIONAL"));
      EXPECT_TRUE(r.TemLinha("PERCURSO: SP-CAMPINAS"));
    }
    EXPECT_TRUE(r.TemLinha(Linha({{0, "ORIGEM: SAO PAULO"}, {43, "UF:RJ"}})));
    EXPECT_TRUE(r.TemLinha(Linha({{0, "DATA: 25/12/2023"}, {34, "HORA: 14:30:00"}})));
    EXPECT_TRUE(r.TemLinha(Linha({{0, "PLATAFORMA: 12"}, {35, "POLTRONA: 23"}})));
    // Fare with three decimals: the third is cut; the discount is fare minus value.
    EXPECT_TRUE(r.TemLinha(Linha({{0, "001 PASSAGEM"}, {26, "T18,00%"}, {34, "R$$"}, {40, "   10,00"}})));
    // The discount is fare minus value: 10,00 − 9,50 = 0,50.
    EXPECT_TRUE(r.TemLinha(Linha({{0, "desconto  item 001"}, {33, "-R$$"}, {44, "0,50"}})));
    EXPECT_TRUE(r.TemLinha(Linha({{0, "002 TAXA"}, {26, "F1"}, {34, "R$$"}, {40, "   12,34"}})));
    EXPECT_TRUE(r.TemLinha("  O PASSAGEIRO MANTERA EM SEU PODER ESTE CUPOM "));
    const auto itens2 = r.Todos(2);
    // Eleven code-2 items for each of the two ticket sales.
    ASSERT_EQ(22u, itens2.size());
    EXPECT_EQ((std::vector<std::string>{"001 ", "T"}), itens2[0]->campos);
    EXPECT_EQ(std::vector<std::string>{"0000000000001 "}, itens2[1]->campos);
    // The ninth code-2 item of a sale is its price, as in the first test, here carrying "3"
    // decimals.
    EXPECT_EQ((std::vector<std::string>{"   10,00", "3"}), itens2[8]->campos);
    EXPECT_EQ((std::vector<std::string>{"0001,000", "3"}), itens2[9]->campos);
    EXPECT_EQ((std::vector<std::string>{"00000000000000", "PASSAGEIRO"}), r.Todos(1)[1]->campos);
    EXPECT_TRUE(r.TemLinha(Linha({{0, "TROCO  R$"}, {44, "0,16"}})));
  }
}

}  // namespace

namespace {

TEST_F(RegistrosCupom, PassengerTicketLinesThatDifferFromTheCoupon) {
  Captura w;
  CupomCaptura b(w, 62);
  // All fields empty, so the origin line ends with a bare "UF:".
  b.UnidadeFederacao("", "", "", "");
  b.AberturaBilhete(kCarimbo, {});
  b.ItemBilhete(2, "PASSAGEM", 1, 1000, 3, 50, 1050);
  b.ItemBilhete(3, "TAXA", 17, 1200, 0, 0, 1200);
  b.CancelaItem(1, 1000, 3, 50);
  b.CancelaParcial(2, 1000, 100);
  b.Subtotal(1100, 3, 100, 1200);
  b.Pagamento(1, 1200);
  b.Fecha(10);
  const Resultado r = Decodifica(w);
  ASSERT_EQ(999, r.codigoFinal);
  EXPECT_TRUE(r.TemLinha(Linha({{0, "ORIGEM: SAO PAULO"}, {43, "UF:"}})));
  // The TAXA line pads to 39 columns and is followed by a 48-column blank value line, then CRLF.
  EXPECT_NE(r.listagem.find("002 TAXA" + std::string(31, ' ') + std::string(48, ' ') + "\r\n"), std::string::npos);
  EXPECT_TRUE(r.TemLinha(Linha({{0, "cancelamento acréscimo item 001"}, {43, "-0,50"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "cancelamento de Item: 001"}, {42, "-10,00"}})));
  const size_t rotulo = r.listagem.find("Cancelamento de item:\r\n");
  ASSERT_NE(rotulo, std::string::npos);
  // "Cancelamento de item:" plus CRLF is 23 characters, so the item line must start right after
  // that label.
  EXPECT_EQ(rotulo + 23, r.listagem.find(std::string("002 0000000000002  TAXA\r\n")));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "001 PASSAGEM"}, {26, "T18,00%"}, {34, "R$$"}, {39, "    10,00"}})));
  EXPECT_TRUE(r.TemLinha(Linha({{0, "ACRÉSCIMO"}, {11, "         1,00"}, {44, "1,00"}})));
  // No line may end in "1,00}", so the sales are not listed in the combined layout.
  EXPECT_EQ(r.listagem.find("1,00}\r\n"), std::string::npos);
  // The 12,00 total here has no blank before the amount, unlike the coupon's.
  EXPECT_TRUE(r.TemLinha(" T_O_T_A_L_ _ _R_$_ _ _ _ _ _ _ _ _ _ _1_2_,_0_0"));
}

}  // namespace

namespace {

// A coupon clears only the item entries the coupon before it used: an item number the new
// coupon never sold names nothing, whatever an earlier coupon or ticket left there.
TEST_F(RegistrosCupom, ItemNumbersOfAnEarlierDocumentAreGoneInTheNext) {
  struct Caso {
    const char* nome;
    int tipoSeguinte;  // 26 coupon or 62 ticket after the coupon of three items
  };
  // Each case writes the same three-item coupon first, then a second document of the given type.
  for (const Caso caso : {Caso{"coupon", 26}, Caso{"ticket", 62}}) {
    SCOPED_TRACE(caso.nome);
    Captura w;
    {
      CupomCaptura c(w);
      c.Abertura(kCarimbo);
      for (const char* descricao : {"PRIMEIRO", "SEGUNDO", "SOBRA ANTERIOR"}) {
        ItemCaptura item;
        // All three sales share one code, so a leftover entry would show that code under the wrong
        // sale.
        item.codigo = "7890000000999";
        item.descricao = descricao;
        c.Item(item);
      }
      c.Subtotal(300, 0, 0, 300);
      c.Pagamento(1, 300);
      c.Fecha(10);
    }
    {
      CupomCaptura c(w, caso.tipoSeguinte);
      if (caso.tipoSeguinte == 62) {
        c.AberturaBilhete(kCarimbo + 60, {});
        c.ItemBilhete(2, "PASSAGEM", 1, 100, 0, 0, 100);
      } else {
        c.Abertura(kCarimbo + 60);
        c.Item(ItemCaptura{});
      }
      // Cancels item 3, which the second document never sold, though the first coupon had one.
      c.CancelaParcial(3, 1000, 100);
      // A zero subtotal and a zero payment close the second document with nothing owed.
      c.Subtotal(0, 0, 0, 0);
      c.Pagamento(1, 0);
      c.Fecha(10);
    }
    const Resultado r = Decodifica(w);
    ASSERT_EQ(999, r.codigoFinal);
    // The first coupon's item 3 is listed once, at its sale; the second document's
    // cancellation of a number it never sold shows neither code nor description.
    const size_t venda = r.listagem.find("SOBRA ANTERIOR");
    ASSERT_NE(venda, std::string::npos);
    EXPECT_EQ(r.listagem.find("SOBRA ANTERIOR", venda + 1), std::string::npos);
    // The listing prints a sale's code before its description. No code after the third description
    // means the cancellation printed none.
    EXPECT_EQ(r.listagem.find("7890000000999", r.listagem.find("SOBRA ANTERIOR") + 1), std::string::npos);
    // Each case finalises and clears the directories itself before the next decode; TearDown runs
    // only after the whole test.
    Kestro_MFD_FinalizaThread();
    std::filesystem::remove_all("in");
    std::filesystem::remove_all("out");
  }
}

}  // namespace
