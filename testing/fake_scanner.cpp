// The fake scanner's bursts.
#include "testing/fake_scanner.h"

#include "testing/pfd_encoder.h"

namespace testkit {

std::string ZReportCleanStream(CaptureWriterRZ& writer) {
  return pfd::EncodeStream(1, 0xF8, writer.Fluxos().fluxo1(), 3000) +
         pfd::EncodeStream(2, pfd::kT2, writer.Fluxos().fluxo2(), 3000);
}

std::vector<std::string> ScannerFrames(std::string_view clean) {
  const std::string all = pfd::Frames(clean);
  std::vector<std::string> frames;
  for (size_t pos = 0; pos < all.size(); pos += 900) frames.push_back(all.substr(pos, 900));
  return frames;
}

std::string FakeScanner::Burst(std::string_view frame) {
  std::string burst;
  for (char c : frame) {
    burst += c;
    if (c == '\\') burst += c;
  }
  burst += kClosing;
  return burst;
}

std::string FakeScanner::BurstOfSize(size_t size, unsigned char sequence) {
  std::string burst(size, 'Z');
  if (size > 0) burst[0] = static_cast<char>(sequence);
  if (size >= kClosing.size()) burst.replace(size - kClosing.size(), kClosing.size(), kClosing);
  return burst;
}

}  // namespace testkit
