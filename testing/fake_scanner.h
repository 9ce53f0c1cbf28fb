// A fake hand-held scanner on the master side of a pseudo-terminal. It sends each part of
// a Z report's printed code as one burst: a 900-byte frame (sequence byte counted from 0 and
// 899 bytes of the clean BlocoPFD stream) with every backslash doubled, then two closing
// bytes, in one write. Bad bursts (wrong lengths, repeated or skipped numbers) are made
// from the same pieces.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "testing/capture_writer_rz.h"
#include "testing/pty.h"

namespace testkit {

// A sample Z report into the writer: the header (COO 10), a Z reduction, `cupons` one-item
// coupons paid in cash (every third with a consumer's CPF when asked), a non-fiscal voucher.
void WriteZReportSample(CaptureWriterRZ& writer, int cupons, bool cpfEveryThird);

// The clean stream of a Z report's code: the writer's stream 1, then its stream 2, each as
// blocks of the reference encoder.
std::string ZReportCleanStream(CaptureWriterRZ& writer);

// The clean stream cut into 900-byte frames, numbered from 0; the last one zero-filled.
std::vector<std::string> ScannerFrames(std::string_view clean);

class FakeScanner {
 public:
  static constexpr std::string_view kClosing = "\r\n";

  explicit FakeScanner(PseudoTerminal& pty) : pty_(pty) {}

  // A frame as the scanner sends it: backslashes doubled, then the closing bytes.
  static std::string Burst(std::string_view frame);
  // A burst of exactly `size` bytes whose first byte is `sequence`, no backslash in it.
  static std::string BurstOfSize(size_t size, unsigned char sequence);

  // One burst in one write.
  bool Send(std::string_view burst) { return pty_.Write(burst); }
  bool SendFrame(std::string_view frame) { return Send(Burst(frame)); }

 private:
  PseudoTerminal& pty_;
};

}  // namespace testkit
