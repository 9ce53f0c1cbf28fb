// The engine library's SetupDecoder and DecodificaRZ, called as a front end calls them, on a
// thread of their own, with the work folder "temp" of the test's folder, and the fixture of the
// Z-report tests that open KestroD.so themselves. Header-only: the engine's tests name the
// installation folders.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mfd/dados_impressora.h"
#include "mfd/descompactar_pfd.h"
#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "platform/sysstring.h"
#include "testing/capture_writer_rz.h"
#include "testing/files.h"
#include "testing/pfd_encoder.h"

namespace testkit {

// The report header the Z-road tests start from: COO 10, GNF 4, CCF 7, decimals field "32".
inline CabecalhoRZ CabecalhoDeTeste() {
  CabecalhoRZ c;
  c.coo = 10;
  c.gnf = 4;
  c.ccf = 7;
  c.casasDecimais = "32";
  return c;
}

// Coupon 11; coupon 12 cancelled by COO 13; an X reading (14), a management report (15), a
// non-fiscal voucher (16), a credit voucher (17) and its reversal (18), a withdrawal (19), a
// supply (20); three coupons (21 to 23); the reduction (24). Streams 1 and 2.
inline std::pair<std::string, std::string> CapturaDeTodosOsTipos(uint32_t carimbo) {
  CaptureWriterRZ w;
  CabecalhoRZ h = CabecalhoDeTeste();
  h.campoImpressora = "010210";
  w.Cabecalho(h);
  CupomDeUmItem(w, carimbo, "123.456.789-09", "JOAO DA SILVA", "RUA A, 1", 95);
  CupomComAjustes(w, carimbo + 300);
  w.Documento(29, carimbo + 360);
  w.LeituraX(48, carimbo + 400);
  w.RelatorioGerencial(carimbo + 450, 1);
  w.Documento(38, carimbo + 500);
  w.Voucher(31, carimbo + 520, 2);
  w.EstornoVoucher(carimbo + 540);
  w.Documento(41, carimbo + 560);
  w.Documento(57, carimbo + 580);
  for (uint32_t i = 0; i < 3; ++i) CupomDeUmItem(w, carimbo + 590 + i * 60, "", "CLIENTE " + std::to_string(i), "", 30);
  w.ReducaoZComCRZ(carimbo + 900, 41);
  return {w.Fluxos().fluxo1(), w.Fluxos().fluxo2()};
}

// Header COO 500, GNF 30, GRG 2, CCF 200. Coupon 501; coupon 502 cancelled inside; credit voucher
// 503; coupon 504 and its cancellation 505; reversal 506 of 503; credit voucher 507; coupon 508
// and its cancellation 509; non-fiscal voucher 510 and its cancellation 511; reversal 512 of 507;
// coupons 513 and 514; cancellation 515 of 514; the reduction (516). Streams 1 and 2.
inline std::pair<std::string, std::string> CapturaDeCancelamentos(uint32_t carimbo) {
  CaptureWriterRZ w;
  CabecalhoRZ h;
  h.coo = 500;
  h.gnf = 30;
  h.grg = 2;
  h.ccf = 200;
  h.casasDecimais = "32";
  h.campoImpressora = "010210";
  h.formasPagamento[0] = "CARTAO";
  w.Cabecalho(h);
  CupomDeUmItem(w, carimbo, "", "ANA", "", 30);
  {
    CaptureWriterRZ::Venda v;
    v.preco = 250;
    v.quantidade = 2000;
    v.total = 500;
    w.Cupom(26);
    w.Abertura(carimbo + 100);
    w.VendaItem(2, v);
    w.Totalizacao(500, '0', 0, 500);
    w.Cancelado();
    w.Fechamento(20, 0);
  }
  w.Voucher(31, carimbo + 150, 2);
  CupomDeUmItem(w, carimbo + 200, "123.456.789-09", "BRUNO", "RUA D, 4", 30);
  w.Documento(29, carimbo + 260);
  w.EstornoVoucher(carimbo + 280);
  w.Voucher(31, carimbo + 300, 2);
  CupomComAjustes(w, carimbo + 340, 1);
  w.Documento(29, carimbo + 420);
  w.Documento(38, carimbo + 440);
  w.Documento(39, carimbo + 460);
  w.EstornoVoucher(carimbo + 480);
  CupomDeUmItem(w, carimbo + 500, "", "CARLA", "", 30);
  CupomDeUmItem(w, carimbo + 560, "", "", "", 30);
  w.Documento(29, carimbo + 620);
  w.ReducaoZComCRZ(carimbo + 1000, 12);
  return {w.Fluxos().fluxo1(), w.Fluxos().fluxo2()};
}

// The COO a document's line of the record file carries ("" for the others).
inline std::string CooDaLinha(const std::string& l) {
  if (l.compare(0, 3, "E14") == 0) return l.substr(52, 6);
  if (l.compare(0, 3, "E15") == 0 || l.compare(0, 3, "E16") == 0 || l.compare(0, 3, "E21") == 0) return l.substr(46, 6);
  return {};
}

// Where each coupon (COO 11 on) ends in each stream, for a capture of `cupons` one-item coupons
// from `carimbo`, a minute apart, closed by a reduction.
struct FinsDosCupons {
  std::vector<size_t> fluxo1, fluxo2;
};
inline FinsDosCupons CapturaDeCupons(CaptureWriterRZ& w, uint32_t cupons, uint32_t carimbo) {
  w.Cabecalho(CabecalhoDeTeste());
  FinsDosCupons fins;
  for (uint32_t i = 0; i < cupons; ++i) {
    CupomDeUmItem(w, carimbo + 60 * i, "", "CLIENTE " + std::to_string(i), "", 30);
    fins.fluxo1.push_back(w.Fluxos().fluxo1().size());
    fins.fluxo2.push_back(w.Fluxos().fluxo2().size());
  }
  w.ReducaoZComCRZ(carimbo + 3600, 41);
  return fins;
}

// Where each block of a clean frames stream starts, with its stream.
struct BlocoPfd {
  size_t inicio;
  int fluxo;
};
inline std::vector<BlocoPfd> BlocosPfd(const std::string& limpo) {
  std::vector<BlocoPfd> blocos;
  for (size_t i = 0; i + 2 <= limpo.size();) {
    const size_t h = static_cast<size_t>(static_cast<uint8_t>(limpo[i]) << 8 | static_cast<uint8_t>(limpo[i + 1]));
    if (h == 0) break;
    blocos.push_back({i, (h & 0x8000) != 0 ? 2 : 1});
    i += 2 + (h & 0x7FFF);
  }
  return blocos;
}

// The frames file's byte that carries a byte of the clean stream.
inline size_t NoArquivoPfd(size_t limpo) { return limpo / 899 * 900 + 1 + limpo % 899; }

// Whether a warning names a range of the frames file that holds the byte; with `folga`, a range
// may end that many bytes before it (a byte lost moves the bytes after it back).
inline bool NomeiaOBytePfd(const std::vector<std::string>& mensagens, size_t byte, size_t folga = 0) {
  const std::string chave = "quadros danificados em QM510_12345678.5, bytes ";
  for (const std::string& m : mensagens)
    for (size_t onde = m.find(chave); onde != std::string::npos; onde = m.find(chave, onde + 1)) {
      size_t de = 0, ate = 0;
      if (std::sscanf(m.c_str() + onde + chave.size(), "%zu a %zu", &de, &ate) == 2 && de <= byte && byte <= ate + folga)
        return true;
    }
  return false;
}

// DecodificaRZ's result. A decode that has not ended within `limite` fails the test and ends
// the binary: nothing could stop its thread.
inline int16_t DecodificaRZNaThread(platform::DynamicLibrary& motor, std::chrono::seconds limite) {
  auto setup = motor.Function<int16_t (*)(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*,
                                           int16_t*, int32_t*)>("SetupDecoder");
  auto decodifica = motor.Function<int16_t (*)()>("DecodificaRZ");
  EXPECT_NE(setup, nullptr);
  EXPECT_NE(decodifica, nullptr);
  auto resultado = std::async(std::launch::async, [=] {
    int16_t modo = 1, timer = 0, divide = 1;
    int32_t console = 0, cor = 0, janela = 0;
    const std::string pasta = "007.\\temp\\";
    SysString texto = SysAllocStringByteLen(pasta.data(), static_cast<uint32_t>(pasta.size()));
    EXPECT_EQ(setup(&modo, &console, &cor, &cor, &cor, &timer, &texto, &divide, &janela), -1);
    SysFreeString(texto);
    return decodifica();
  });
  if (resultado.wait_for(limite) != std::future_status::ready) {
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  return resultado.get();
}

// A Z-report run as the window program makes it: the installation folder is the current one
// (the template the run copies is there), the engine bound by name, its message boxes
// collected, the report's work folder made afresh for each run.
class DecodificaRZTeste : public testing::Test {
 protected:
  static constexpr const char* kTrabalho = "temp/qm510/ReducaoZ";

  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / "Template_Ato_COTEPE_17.mdb", "Template_Ato_COTEPE_17.mdb",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(motor.Open(KESTRO_LIB_DIR "/KestroD.so")) << platform::LastLibraryError();
    platform::SetMessageBoxHandler([this](std::string_view texto, std::string_view, unsigned) {
      mensagens.emplace_back(texto);
      return platform::kIdOk;
    });
  }
  void TearDown() override { platform::SetMessageBoxHandler({}); }

  // The ".5" member: the two streams as the printer's code carries them, in blocks of 3000.
  static void GravaMembro(const std::string& fluxo1, const std::string& fluxo2, uint8_t tipo2 = 0x02) {
    namespace enc = testkit::pfd;
    std::filesystem::create_directories("mfd");
    WriteFile("mfd/QM510_12345678.5",
              enc::Frames(enc::EncodeStream(1, 0xF8, fluxo1, 3000) + enc::EncodeStream(2, tipo2, fluxo2, 3000)));
  }
  // Step VII of the run: the work folder with a copy of the Z template, the member
  // decompressed into it.
  static void PreparaPasta(bool pastaAto = true) {
    namespace fs = std::filesystem;
    fs::remove_all(kTrabalho);
    fs::create_directories(pastaAto ? std::string(kTrabalho) + "/AtoCotep" : std::string(kTrabalho));
    fs::copy_file(fs::path(KESTRO_DIST_DIR) / "Template_Z.mdb", std::string(kTrabalho) + "/Z.mdb");
    ASSERT_EQ(1, Kestro_MFD_DescompactarPFD(".\\mfd\\QM510_12345678.5", ".\\temp\\qm510\\ReducaoZ\\"));
  }
  // The work folder's streams taken as stream files a caller made, no frames file's: the
  // member decompressed again elsewhere, the last frames decompressed are not theirs. A decode
  // that names no member then names the stream files and their own bytes.
  static void FluxosSemQuadros() {
    std::filesystem::create_directories("temp/outros");
    ASSERT_EQ(1, Kestro_MFD_DescompactarPFD(".\\mfd\\QM510_12345678.5", ".\\temp\\outros\\"));
  }

  // The lines of a record file, the header records left out.
  static std::set<std::string> LinhasDeRegistro(const std::string& ato) {
    std::set<std::string> linhas;
    for (size_t inicio = 0, fim; (fim = ato.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
      if (ato.compare(inicio, 3, "E01") != 0 && ato.compare(inicio, 3, "E02") != 0)
        linhas.insert(ato.substr(inicio, fim - inicio));
    return linhas;
  }
  // The run's record lines; none when it wrote no record file (a run that fails writes none).
  static std::set<std::string> LinhasDoAto() {
    const std::string arquivo = std::string(kTrabalho) + "/AtoCotep/AtoCotep_Z.txt";
    return std::filesystem::exists(arquivo) ? LinhasDeRegistro(ReadFile(arquivo)) : std::set<std::string>();
  }

  // How many of those lines are of one record type (E14: one per coupon).
  static long Registros(const std::set<std::string>& linhas, const char* tipo) {
    return std::count_if(linhas.begin(), linhas.end(), [tipo](const std::string& l) { return l.rfind(tipo, 0) == 0; });
  }

  // SetupDecoder and DecodificaRZ of the library, on one thread of their own.
  int16_t Decodifica(std::chrono::seconds limite = std::chrono::seconds(60)) {
    return DecodificaRZNaThread(motor, limite);
  }
  // A run on a member of these two streams, decoded from stream files of their own (their bytes
  // are the places the warnings name): its result and its record lines.
  std::pair<int16_t, std::set<std::string>> RodaFluxos(const std::string& fluxo1, const std::string& fluxo2) {
    GravaMembro(fluxo1, fluxo2);
    PreparaPasta();
    FluxosSemQuadros();
    mensagens.clear();
    const int16_t r = Decodifica();
    return {r, LinhasDoAto()};
  }

  // A run on a frames member, named as the window program names it: its result and its record
  // lines.
  std::pair<int16_t, std::set<std::string>> RodaQuadros(const std::string& quadros) {
    std::filesystem::create_directories("mfd");
    WriteFile("mfd/QM510_12345678.5", quadros);
    PreparaPasta();
    Kestro_MFD_NomeiaMembros("QM510_12345678.5", "QM510_12345678.5");
    mensagens.clear();
    const int16_t r = Decodifica();
    return {r, LinhasDoAto()};
  }

  // Whether a message box of the run gave this warning.
  bool Avisou(const std::string& aviso) const {
    return std::any_of(mensagens.begin(), mensagens.end(),
                       [&](const std::string& t) { return t.find("ATENCAO: " + aviso) != std::string::npos; });
  }

  // Whether a warning names the first stream's file and a byte from de to ate.
  bool NomeiaByteDoFluxo1(uint64_t de, uint64_t ate) const {
    const std::string chave = " em MFD1.BIN, byte ";
    for (const std::string& m : mensagens)
      for (size_t onde = m.find(chave); onde != std::string::npos; onde = m.find(chave, onde + 1)) {
        unsigned long long byte = 0;
        if (std::sscanf(m.c_str() + onde + chave.size(), "%llu", &byte) == 1 && de <= byte && byte <= ate) return true;
      }
    return false;
  }

  // Every message of the run, one after another.
  std::string Todas() const {
    std::string todas;
    for (const std::string& m : mensagens) todas += m;
    return todas;
  }

  // A damaged run against the sound one: warned, a warning naming a first-stream byte from de to
  // ate and one holding aviso, no line the sound run lacks, and just these documents lost.
  void ConfereDano(const std::string& um, const std::string& dois, const std::set<std::string>& sadias, uint64_t de,
                   uint64_t ate, const std::string& aviso, const std::set<std::string>& retirados) {
    const auto [r, linhas] = RodaFluxos(um, dois);
    EXPECT_EQ(r, 1);
    const std::string todas = Todas();
    EXPECT_TRUE(NomeiaByteDoFluxo1(de, ate)) << todas;
    EXPECT_NE(todas.find(aviso), std::string::npos) << todas;
    for (const std::string& l : linhas) EXPECT_EQ(sadias.count(l), 1u) << "foreign: " << l;
    EXPECT_EQ(CoosPerdidos(sadias, linhas), retirados);
  }

  // The COOs of the documents the sound run writes and a run lost.
  static std::set<std::string> CoosPerdidos(const std::set<std::string>& sadias, const std::set<std::string>& linhas) {
    std::set<std::string> faltam;
    for (const std::string& l : sadias)
      if (!CooDaLinha(l).empty() && !linhas.count(l)) faltam.insert(CooDaLinha(l));
    return faltam;
  }

  // The COO of each E14 line (one per coupon).
  static std::set<std::string> CoosDosCupons(const std::set<std::string>& linhas) {
    std::set<std::string> coos;
    for (const std::string& l : linhas)
      if (l.rfind("E14", 0) == 0) coos.insert(l.substr(52, 6));
    return coos;
  }

  platform::DynamicLibrary motor;
  std::vector<std::string> mensagens;
};

}  // namespace testkit
