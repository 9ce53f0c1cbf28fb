// Etapa V: the capture set, the status member and the damage and loss report for memories
// with lost records, software changes, entries without records and coupons stored together;
// and the record and coupon readings it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "reader/capture_files.h"
#include "reader/coupon_check.h"
#include "reader/leitura_fixture.h"
#include "reader/record_chain.h"
#include "testing/capture_records_cupom.h"
#include "testing/files.h"
#include "testing/preload.h"

namespace tornel {
namespace {

// Stem of the capture set's member names; every member path and the expected set name passed to
// EtapaV_GenerateFiles build on it.
constexpr char kNome[] = "QM510_12345678";

// Path of member n of the set under mfd/; for example, Membro('3') gives "mfd/QM510_12345678.3".
std::string Membro(char n) { return std::string("mfd/") + kNome + "." + n; }

// Reads member 3 as thirteen little-endian 32-bit words. For each word, b runs from 3 down to 0,
// so byte 4i+3 ends up most significant; bytes 00 81 00 00 give 0x8100. Words the file is too
// short for stay 0.
std::array<uint32_t, 13> Palavras() {
  const std::string bytes = testkit::ReadFile(Membro('3'));
  std::array<uint32_t, 13> w{};
  for (size_t i = 0; i < 13 && 4 * i + 3 < bytes.size(); ++i)
    for (int b = 3; b >= 0; --b) w[i] = (w[i] << 8) | static_cast<uint8_t>(bytes[4 * i + static_cast<size_t>(b)]);
  return w;
}

// Items of the numeric stream: the three characters after each sync mark but the header's.
std::vector<std::string> Itens() {
  const std::string one = testkit::ReadFile(Membro('1'));
  std::vector<std::string> items;
  // A mark is seven bytes and the item code is the three bytes after them. Starting at 7 skips a
  // mark at offset 0, and each later search starts at at+7, past the mark just taken.
  for (size_t at = one.find("\x16\x16\x16", 7); at != std::string::npos; at = one.find("\x16\x16\x16", at + 7))
    items.push_back(one.substr(at + 7, 3));
  return items;
}

// Writes one minimal coupon into w: an opening at `when`, one item with the given description, a
// subtotal, a payment of 100 and a closing.
void Cupom(testkit::CaptureWriter& w, uint32_t when, const std::string& item) {
  testkit::CupomCaptura c(w);
  c.Abertura(when);
  testkit::ItemCaptura i;
  i.descricao = item;
  c.Item(i);
  c.Subtotal(100, 0, 0, 100);
  c.Pagamento(1, 100);
  c.Fecha(20);
}

// Fixture with a capture over a built sample and a reader for the last report text.
class EtapaV : public teste::LeituraTeste {
 protected:
  // Loads the sample, sets parameter 2 and reads the range "1" to "999999". The result is returned
  // as the unsigned code the tests compare with hex values.
  uint32_t Captura(const testkit::NewGenSample& s) {
    Liga(s);
    DLL_ConfigParameters(2);
    return static_cast<uint32_t>(DLL_ReadMFDBin(teste::kPorta, "1", "999999"));
  }
  // Returns the last text sent as a report. If none was sent it returns "(none)", so a missing
  // report shows up in the failure message rather than as an empty string.
  static std::string Relatorio() {
    const auto r = Textos(kRelatorio);
    return r.empty() ? std::string("(none)") : r.back();
  }
};

TEST_F(EtapaV, ThreeEmptyUnitsEndTheStreamsThereAndTheReportOpensWithTheDamage) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
  // Three empty units sit between the first day's records and the second day's.
  s.memory.AddEmptyUnitsBeforeNextRecord(3);
  testkit::AddNewGenDay(s, 2);
  EXPECT_EQ(Captura(s), 0x8100u) << Todas();
  EXPECT_EQ(Relatorio(), "ATENÇÃO!!! MFD DANIFICADA.\r\nForam gerados arquivos parciais!\r\n"
                         "CONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD\r\n");
  // A braced array sets only its first word, so this also requires the other twelve words to be 0.
  EXPECT_EQ(Palavras(), (std::array<uint32_t, 13>{0x8100}));
  // The first day whole (the state record gives the header), nothing of the second.
  EXPECT_EQ(Itens(), (std::vector<std::string>{"065", "020", "001", "026", "026", "041", "045", "002"}));
}

TEST_F(EtapaV, ReductionRightAfterASoftwareChangeIsALostReduction) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 1);
  const uint32_t t = testkit::kNewGenFirstDay + 86400;
  // A software change record (kind 15) dated one day after the sample's first day, followed
  // directly by a reduction 60 seconds later.
  s.memory.AddDocument(15, [&](testkit::CaptureWriter& w) { w.VersaoSoftware(t, "010600"); });
  testkit::ReducaoZCaptura z;
  z.carimbo = t + 60;
  z.coo = s.lastCoo + 1;
  z.crz = 2;
  s.memory.AddDocument(2, [&](testkit::CaptureWriter& w) { testkit::GravaReducaoZ(w, z); });
  // Register 026 is moved to the reduction's COO, so the reduction is the newest document.
  s.config.counter026 = static_cast<uint32_t>(z.coo);

  EXPECT_EQ(Captura(s), 0x8C00u) << Todas();
  const std::string report = Relatorio();
  EXPECT_EQ(report.rfind("ATENÇÃO!!! MFD COM PERDA DE DADOS!\r\n", 0), 0u) << report;
  EXPECT_NE(report.find("\r\nNumero de eventos perdidos: 00001\r\n   RZ: 00001\r\n   CF: 00000\r\n"), std::string::npos);
  EXPECT_NE(report.find("   Sem COO: 00000 (Eventos que nao emitem DOC)\r\n"), std::string::npos);
  const std::string tail = "\r\nATENÇÃO!!! TROCA DA VERSÃO DE SB REALIZADA EM\r\nDESACORDO COM O PROCEDIMENTO!\r\n"
                           "OS DADOS DE UMA RZ FORAM PERDIDOS.";
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  // Besides the result code in word 0, words 2 and 3 are expected to be 1 and every later word 0.
  EXPECT_EQ(Palavras(), (std::array<uint32_t, 13>{0x8C00, 0, 1, 1}));
  const auto items = Itens();
  ASSERT_GE(items.size(), 2u);
  // The software change (015) and the 801 item are the last two items of the stream. The next
  // check finds 801 followed by "002" in member 1.
  EXPECT_EQ(items[items.size() - 2], "015");
  EXPECT_EQ(items.back(), "801");
  EXPECT_NE(testkit::ReadFile(Membro('1')).find("801002"), std::string::npos);
}

TEST_F(EtapaV, EntriesWithoutARecordOfTheirOwnAndEmptyEntries) {
  struct Caso {
    uint8_t kind;
    uint32_t address;
    uint32_t result;
    bool report;
  };
  // An entry at address 20 flags 0xC000 with an empty report; an empty entry (kind 0) alone
  // leaves a complete set and the result 0.
  for (const Caso& c : {Caso{30, 20, 0xC000, true}, Caso{0, 0, 0, false}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Clears the earlier case's messages, so Textos sees only this capture's.
    EsqueceMensagens();
    testkit::NewGenSample s = testkit::BuildNewGenSample(1, 2);
    s.memory.AddEntry(c.kind, c.address);
    testkit::AddNewGenDay(s, 2);
    EXPECT_EQ(Captura(s), c.result) << Todas();
    // A flagged case sends exactly one report, and it is empty; the unflagged case sends none.
    EXPECT_EQ(Textos(kRelatorio), c.report ? std::vector<std::string>{""} : std::vector<std::string>{});
    EXPECT_EQ(Palavras(), (std::array<uint32_t, 13>{c.result}));
    // Seven items per day (the single-day capture below yields 7). The odd entry must not stop or
    // shorten either stream.
    EXPECT_EQ(Itens().size(), 14u) << "every record of both days";
  }
}

// A capture over an earlier set replaces it whole or not at all, on a disk that loses the
// folder's sync and on a file system without hard links. The test runs again in a child
// process under the test kit's preload, which faults the disk.
TEST_F(EtapaV, AnEarlierSetIsReplacedWholeOrKept) {
  // The parent branch reruns this same test three times in child processes, one per disk setting,
  // under the preload. Each child must exit 0; its output in filho.out is shown when it does not.
  if (std::getenv("KESTRO_ETAPA_V_FILHO") == nullptr) {
    // On Linux, /proc/self/exe links to the running test binary.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string preload = " " + testkit::PreloadNoComando();
    // The settings are: no hard links, sync failing on the mfd folder, and both at once.
    for (const char* disco : {"KESTRO_SEM_LINK=1", "KESTRO_FALHA_SYNC=mfd", "KESTRO_SEM_LINK=1 KESTRO_FALHA_SYNC=mfd"}) {
      SCOPED_TRACE(disco);
      const std::string comando = std::string("KESTRO_ETAPA_V_FILHO=1 ") + disco + preload + self +
                                  " --gtest_filter=EtapaV.AnEarlierSetIsReplacedWholeOrKept >filho.out 2>&1";
      EXPECT_EQ(std::system(comando.c_str()), 0) << testkit::ReadFile("filho.out");
    }
    // The parent checks nothing itself; the assertions below run only in the children.
    return;
  }
  std::filesystem::create_directories("mfd");
  // An earlier set whose contents are "earlier 1", "earlier 2" and "earlier 3".
  for (char n : {'1', '2', '3'}) testkit::WriteFile(Membro(n), std::string("earlier ") + n);
  const uint32_t result = Captura(testkit::BuildNewGenSample(1, 1));
  // When sync fails, the capture must report exactly one file creation error carrying the I/O
  // error text and must leave all three earlier members as they were.
  if (std::getenv("KESTRO_FALHA_SYNC") != nullptr) {
    EXPECT_EQ(result, kErroCriarArquivo) << Todas();
    const auto erros = Textos(kErroArquivo);
    ASSERT_EQ(erros.size(), 1u) << Todas();
    EXPECT_NE(erros[0].find("Erro ao criar arquivo "), std::string::npos) << erros[0];
    EXPECT_NE(erros[0].find(": Input/output error"), std::string::npos) << erros[0];
    for (char n : {'1', '2', '3'}) EXPECT_EQ(testkit::ReadFile(Membro(n)), std::string("earlier ") + n);
  } else {
    // Without hard links alone, the capture succeeds and the new one-day set replaces the earlier
    // one whole: 7 items and all-zero status words.
    EXPECT_EQ(result, 0u) << Todas();
    EXPECT_EQ(Itens().size(), 7u);
    EXPECT_EQ(Palavras(), (std::array<uint32_t, 13>{}));
  }
  // Under every setting, no hidden temporary file is left in mfd.
  EXPECT_TRUE(testkit::HiddenTemporaries("mfd").empty());
}

TEST_F(EtapaV, TwoCouponsInOneRecordBecomeTwoItems) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 1);
  // DocumentParts gives a document's numeric part (first) and text part (second); the two coupons'
  // parts are joined into one record pair of kind 26.
  const auto a = testkit::DocumentParts([](testkit::CaptureWriter& w) { Cupom(w, 400000000, "PRIMEIRO"); });
  const auto b = testkit::DocumentParts([](testkit::CaptureWriter& w) { Cupom(w, 400000100, "SEGUNDO"); });
  s.memory.AddPairs(26, {{a.first + b.first, a.second + b.second}});
  // Two coupons, so register 026 moves two past the sample's last COO.
  s.config.counter026 = static_cast<uint32_t>(s.lastCoo + 2);
  ASSERT_EQ(Captura(s), 0u) << Todas();
  const std::string one = testkit::ReadFile(Membro('1')), two = testkit::ReadFile(Membro('2'));
  const std::string first = a.first, second = b.first;
  // rfind takes the last "026" followed by the first coupon's numeric part, which is where this
  // record's items sit.
  const size_t at = one.rfind("026" + first);
  ASSERT_NE(at, std::string::npos);
  // The second coupon follows as its own item, its texts right after the first's.
  const std::string mark = one.substr(at + 3 + first.size(), 7);
  EXPECT_EQ(mark.substr(0, 3), "\x16\x16\x16");
  // Bytes 3 and 4 of the mark form a little-endian number; 0x10 then 0x01 give 0x0110, that is
  // 272.
  const uint32_t length2 = static_cast<uint8_t>(mark[3]) | static_cast<uint8_t>(mark[4]) << 8;
  EXPECT_EQ(one.substr(at + 3 + first.size() + 7, 3 + second.size()), "026" + second);
  // That number is the point in member 2 where the second coupon's texts begin, so the first
  // coupon's texts end just before it and the second's follow directly.
  EXPECT_EQ(two.substr(length2 - a.second.size(), a.second.size() + b.second.size()), a.second + b.second);
}

TEST_F(EtapaV, LastDocumentOfTheIndexKeepsAllItsRecordPairs) {
  testkit::NewGenSample s = testkit::BuildNewGenSample(1, 1);
  testkit::ReducaoZCaptura z;
  z.coo = s.lastCoo + 1;
  // The same reduction is written once more here only to get its expected parts.
  const auto rz = testkit::DocumentParts([&](testkit::CaptureWriter& w) { testkit::GravaReducaoZ(w, z); });
  // The reduction is stored as the index's last document, with 3 passed after Payload::Stored.
  s.memory.AddDocument(2, [&](testkit::CaptureWriter& w) { testkit::GravaReducaoZ(w, z); }, testkit::Payload::Stored, 3);
  s.config.counter026 = static_cast<uint32_t>(z.coo);
  ASSERT_EQ(Captura(s), 0u) << Todas();
  const std::string one = testkit::ReadFile(Membro('1'));
  // Member 1 must end with the reduction's whole numeric part as one 002 item.
  EXPECT_EQ(one.substr(one.size() - 3 - rz.first.size()), "002" + rz.first);
}

TEST_F(EtapaV, DataFileEndingInsideARecordFlags0x9000AndKeepsWhatCameBefore) {
  const testkit::NewGenSample s = testkit::BuildNewGenSample(1, 3);
  // A first capture produces the data file that is cut below.
  ASSERT_EQ(Captura(s), 0u) << Todas();
  const std::string dat = std::string("bin/") + "QM051000000012345678.dat";
  std::string bytes = testkit::ReadFile(dat);
  // Cut inside the last coupon's records; the entries after it lie beyond the file.
  const uint32_t base = s.memory.entries().front().address;
  uint32_t lastCoupon = 0;
  for (const auto& e : s.memory.entries())
    if (e.kind == 26) lastCoupon = e.address;
  // A record's offset in the data file is kCabecalhoDados plus its address minus the first entry's
  // address; five bytes past the last coupon's start falls inside its records.
  bytes.resize(kCabecalhoDados + (lastCoupon - base) + 5);
  testkit::WriteFile(dat, bytes);

  // PrinterData and Stretch are filled in by hand so EtapaV_GenerateFiles can be called directly
  // on the cut files.
  PrinterData d;
  d.modelCode = "010053";
  d.modelIndex = 1;
  d.ecfSerial = "QM051000000012345678 ";
  d.mfdSerial = s.memory.serial();
  d.sbVersion = "010500";
  d.reg085 = d.reg093 = std::string(21, '0');
  d.reg094 = "00";
  d.printerBlock = std::string(100, '0');
  d.owner = std::string(40, ' ');
  Stretch st;
  st.firstEntry = kCabecalhoIndice;
  st.start = "00000001";
  st.end = "00999999";
  EXPECT_EQ(EtapaV_GenerateFiles(Sessao(), st, ".\\bin\\QM051000000012345678.idx", ".\\bin\\QM051000000012345678.dat", d,
                                 false, "", kNome),
            0x9000u);
  EXPECT_EQ(Palavras()[0], 0x9000u);
  const auto items = Itens();
  // Only the two coupons before the cut reach the numeric stream; the status word repeats 0x9000.
  EXPECT_EQ(std::count(items.begin(), items.end(), "026"), 2) << "the coupons before the cut";
}

// ---- the readings Etapa V rests on ----

class Bytes : public ByteSource {
 public:
  // ByteSource over a fixed string. It returns kRegistroFim once every byte has been handed out.
  explicit Bytes(std::string b) : b_(std::move(b)) {}
  int Next(uint8_t& byte) override {
    if (at_ >= b_.size()) return kRegistroFim;
    byte = static_cast<uint8_t>(b_[at_++]);
    return kRegistroOk;
  }

 private:
  std::string b_;
  size_t at_ = 0;
};

// A segment is a length byte followed by the body. The cast keeps only the low eight bits, so
// bodies must stay under 256 bytes; a 12-byte body gives 13 bytes.
std::string Segmento(const std::string& body) { return static_cast<char>(body.size()) + body; }
// Two-byte big-endian record length; 300 gives 0x01 then 0x2C.
std::string Cabecalho(size_t length) { return {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)}; }

TEST(RegistroMfd, SegmentChains) {
  const std::string coded300(300, 'x'), coded10(10, 'y');
  const std::string empty(256, '\0');
  struct Caso {
    const char* caso;
    std::string bytes;
    int status;
    size_t coded;
    uint64_t consumed;
  };
  // A 254-byte first segment (header plus 252 coded bytes) chained to a second one carrying the
  // remaining 48. That makes 1+2+252+1+48 = 304 bytes, all consumed.
  const std::string longChain = static_cast<char>(254) + Cabecalho(300) + coded300.substr(0, 252) +
                                Segmento(coded300.substr(252));
  // In "more than L" the segments carry 252+10 = 262 coded bytes against a header of 260, so the
  // record is damaged after 255+11 bytes. In "cut short", the 200 bytes end inside the first
  // segment.
  const Caso casos[] = {
      {"one segment", Segmento(Cabecalho(10) + coded10), kRegistroOk, 10, 13},
      {"stream bit ignored", Segmento(std::string("\x80\x0A", 2) + coded10), kRegistroOk, 10, 13},
      {"chained", longChain, kRegistroOk, 300, longChain.size()},
      {"two empty units first", empty + empty + Segmento(Cabecalho(10) + coded10), kRegistroOk, 10, 512 + 13},
      {"three empty units", empty + empty + empty + Segmento(Cabecalho(10) + coded10), kRegistroPerdido, 0, 513},
      {"length byte not L + 2", Segmento(Cabecalho(11) + coded10), kRegistroDanificado, 10, 13},
      {"above 8192", static_cast<char>(254) + Cabecalho(9000) + std::string(252, 'z'), kRegistroDanificado, 0, 255},
      {"more than L", static_cast<char>(254) + Cabecalho(260) + coded300.substr(0, 252) + Segmento(coded10),
       kRegistroDanificado, 262, 255 + 11},
      {"cut short", longChain.substr(0, 200), kRegistroFim, 0, 200},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    Bytes b(c.bytes);
    const RecordRead r = ReadRecord(b);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.consumed, c.consumed);
    // The coded size is checked only where a record, whole or damaged, was read.
    if (c.status != kRegistroPerdido && c.status != kRegistroFim) {
      EXPECT_EQ(r.coded.size(), c.coded);
    }
  }
  // Twenty 0xFF bytes read with the second argument true must be reported as damaged.
  Bytes never(std::string(20, '\xFF'));
  EXPECT_EQ(ReadRecord(never, true).status, kRegistroDanificado) << "memory never written holds no record";
}

// A walk that writes nothing (the stretch's first record lies past the data read) is no
// capture: "MFD danificada!" and 2, and the earlier set stays.
TEST_F(EtapaV, WalkThatWritesNothingIsDamageAndKeepsTheEarlierSet) {
  std::filesystem::create_directories("bin");
  std::filesystem::create_directories("mfd");
  testkit::WriteFile(Membro('1'), "earlier");
  PrinterData d;
  d.modelCode = "010053";
  d.modelIndex = 1;
  d.mfdSerial = "MFD05100000000001234";
  Stretch st;
  st.firstEntry = kCabecalhoIndice;
  st.first = 1000;
  st.last = 1999;
  // A coupon's entry at address 1000, then the end; the data file holds its header only.
  testkit::WriteFile("bin/w.idx", CabecalhoIndice(d.mfdSerial) + std::string("\x1A\xE8\x03\0\0", 5) + std::string(5, '\xFF'));
  testkit::WriteFile("bin/w.dat", CabecalhoDadosMFD(st, d));
  // The walk writes nothing, so the result is 2 with one "MFD danificada!" error. The earlier
  // member 1 stays and members 2 and 3 are never created.
  EXPECT_EQ(EtapaV_GenerateFiles(Sessao(), st, ".\\bin\\w.idx", ".\\bin\\w.dat", d, false, "", kNome), 2u);
  EXPECT_EQ(Textos(kErro), std::vector<std::string>{"MFD danificada!"});
  EXPECT_EQ(testkit::ReadFile(Membro('1')), "earlier");
  EXPECT_FALSE(std::filesystem::exists(Membro('2')));
  EXPECT_FALSE(std::filesystem::exists(Membro('3')));
}

TEST(CupomMfd, LineCodeWalk) {
  // Line codes with fixed sizes: 01 is 12 characters, 02 is 42, 13 is 21 and 15 is 27.
  const std::string open = "01" + std::string(10, '1'), item = "02" + std::string(40, '2');
  const std::string close13 = "13" + std::string(19, '3'), close15 = "15" + std::string(25, '5');
  // Texts are each ended by 0xFF. In whole, the opening and the item take three texts each and
  // closing 13 takes four.
  const std::string texts3 = "a\xFF" "b\xFF" "c\xFF", texts4 = texts3 + "m\xFF";
  const std::string whole = open + item + close13, wholeTexts = texts3 + texts3 + texts4;
  struct Caso {
    const char* caso;
    std::string numeric, text;
    CouponCut::Outcome outcome;
    size_t numericCut, textCut;
  };
  // The cut positions say where the first coupon ends in each stream. For a divided or invalid
  // coupon, that is the end of the first closing or the start of the unknown code.
  const Caso casos[] = {
      {"whole", whole, wholeTexts, CouponCut::kInteiro, whole.size(), wholeTexts.size()},
      {"texts after the closing's four go", whole, wholeTexts + "x\xFF", CouponCut::kInteiro, whole.size(),
       wholeTexts.size()},
      {"nine characters after the closing go", whole + "999999999", wholeTexts, CouponCut::kInteiro, whole.size(),
       wholeTexts.size()},
      {"a second coupon", whole + whole, wholeTexts + wholeTexts, CouponCut::kDividido, whole.size(),
       wholeTexts.size()},
      {"closing 15 with more behind", open + close15 + "01", texts3 + texts3, CouponCut::kDividido,
       open.size() + close15.size(), 2 * texts3.size()},
      {"unknown code", open + "99" + close13, texts3 + texts4, CouponCut::kInvalido, open.size(), texts3.size()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    const CouponCut cut = CheckCoupon(c.numeric, c.text);
    EXPECT_EQ(cut.outcome, c.outcome);
    EXPECT_EQ(cut.numeric, c.numericCut);
    EXPECT_EQ(cut.text, c.textCut);
  }
  // A record sequence must open with 01 and end with a closing; the two false cases lack one or
  // the other.
  EXPECT_TRUE(CheckRecordSequence(whole, wholeTexts));
  EXPECT_FALSE(CheckRecordSequence(item + close13, texts3 + texts4)) << "a coupon opens with 01";
  EXPECT_FALSE(CheckRecordSequence(open + item, texts3 + texts3)) << "and closes";
  EXPECT_FALSE(VoucherIsCoupon("01" + std::string(46, '0') + "02" + "03123456" + "12" + std::string(10, '0') + "13"));
  EXPECT_TRUE(VoucherIsCoupon(open + item + close13));
}

}  // namespace
}  // namespace tornel
