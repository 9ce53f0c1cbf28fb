// The fake scanner's bursts.
#include "testing/fake_scanner.h"

#include "testing/pfd_encoder.h"

namespace testkit {

// Each coupon uses only the index i, so the same `cupons` count always writes the same report;
// coupon i opens 61 units after coupon i-1.
void WriteZReportSample(CaptureWriterRZ& w, int cupons, bool cpfEveryThird) {
  CabecalhoRZ c;
  c.coo = 10;
  w.Cabecalho(c);
  constexpr uint32_t kCarimbo = 318328200;  // 01/02/2010 08:30:00
  w.ReducaoZComCRZ(kCarimbo - 3600, 41);
  for (int i = 0; i < cupons; ++i) {
    CaptureWriterRZ::Venda v;
    v.codigo = std::to_string(7891000000000 + 7919 * i);
    // Prices run from 250 to 1249; e.g. i = 3 gives 250 + 111 = 361.
    v.preco = 250 + static_cast<uint64_t>(i * 37 % 1000);
    v.quantidade = 1000;
    v.total = v.preco;
    w.Cupom(26);
    // With `cpfEveryThird`, coupons 0, 3, 6 and so on carry the CPF.
    w.Abertura(kCarimbo + static_cast<uint32_t>(61 * i), cpfEveryThird && i % 3 == 0 ? "123.456.789-09" : "");
    w.VendaItem(2, v);
    w.Totalizacao(v.total, '0', 0, v.total);
    w.Pagamento(1, v.total);
    w.Fechamento(30, v.total);
  }
  w.Documento(38, kCarimbo + 3600);
}

std::string ZReportCleanStream(CaptureWriterRZ& writer) {
  return pfd::EncodeStream(1, 0xF8, writer.Fluxos().fluxo1(), 3000) +
         pfd::EncodeStream(2, pfd::kT2, writer.Fluxos().fluxo2(), 3000);
}

std::vector<std::string> ScannerFrames(std::string_view clean) {
  const std::string all = pfd::Frames(clean);
  std::vector<std::string> frames;
  // Cuts at 900-byte steps; the last piece takes whatever remains.
  for (size_t pos = 0; pos < all.size(); pos += 900) frames.push_back(all.substr(pos, 900));
  return frames;
}

std::string FakeScanner::Burst(std::string_view frame) {
  std::string burst;
  for (char c : frame) {
    burst += c;
    // The frame "a\b" becomes the 4-byte "a\\b", so escapes add to the burst's length.
    if (c == '\\') burst += c;
  }
  burst += kClosing;
  return burst;
}

std::string FakeScanner::BurstOfSize(size_t size, unsigned char sequence) {
  std::string burst(size, 'Z');
  if (size > 0) burst[0] = static_cast<char>(sequence);
  // The closing overwrites the last two bytes: size 5 with sequence 3 gives 0x03, 'Z', 'Z', CR,
  // LF; sizes below two get no closing.
  if (size >= kClosing.size()) burst.replace(size - kClosing.size(), kClosing.size(), kClosing);
  return burst;
}

}  // namespace testkit
