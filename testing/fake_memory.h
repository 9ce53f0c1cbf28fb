// The fake printer's memory reads, plugged into FakePrinter as its extension: the newer
// generation's register reads with their XOR byte (0x1C 'R' 0xC8 and three digits; 138 the
// model, 141 the setting that ESC 0xBE programs), the framed detail-tape download of a given
// stream (0x1C 'R' 0xC9 "0071"/"0072", frames acknowledged one by one) with switches for a
// bad XOR, silence, a stall inside a frame, an oversize frame and bytes trickling, the
// fiscal-memory image blocks ("001" of 1024 bytes, or ESC 0xC5 blocks of 256 bytes for the
// older models) and the software images ("006", "005", "004") with switches for a refused,
// cut or repeated answer; answers paced at a line speed; and the layout of the Z command's
// answer. Written from the wire formats, not from the driver.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/fake_printer.h"

namespace testkit {

class CaptureWriter;
struct CabecalhoCaptura;

class FakeMemory {
 public:
  // Installs itself as the printer's extension; `model` tells the older block layout.
  FakeMemory(FakePrinter& printer, FakeModel model);
  ~FakeMemory();  // removes itself
  FakeMemory(const FakeMemory&) = delete;
  FakeMemory& operator=(const FakeMemory&) = delete;

  // Register `number` answers ":R", its three digits, the value and CR; the registers the
  // download reads (078, 080, 085, 093, 094) hold the value at their width, blank-filled.
  void SetRegister(int number, const std::string& value);
  void RemoveRegister(int number);  // no answer to it
  void SetSetting(char setting);          // register 141; ESC 0xBE changes it
  char Setting() const;
  void SetModelName(const std::string& tenCharacters);  // register 138

  // The fiscal memory the image blocks are read from (1 MB; 0xFF where never written).
  void SetImage(std::vector<uint8_t> image);
  // A software image ("006" SB, "005" MFD, "004" CONTROLADOR); unset images hold a pattern.
  void SetSoftware(const std::string& kind, std::vector<uint8_t> image);
  // The next `times` answers to block `block` of `kind` ("001", "006", ..., or "C5") carry
  // a wrong check byte.
  void RefuseBlock(const std::string& kind, int block, int times);
  // The next `times` answers to block `block` of `kind` stop halfway.
  void CutBlock(const std::string& kind, int block, int times);
  // The next answer to block `block` of `kind` is sent once more, `delay` after the first.
  void RepeatBlock(const std::string& kind, int block, std::chrono::milliseconds delay);
  // The next answer to block `block` of `kind` is sent once more just before the answer to
  // the next block command, back to back with it at the line speed.
  void RepeatBlockBeforeNext(const std::string& kind, int block);
  // Answers go out at this line speed (bits per second, ten bits a byte); 0: at once.
  void SetLineSpeed(int baud);
  void SetBlocksSilent(bool silent);  // no answer to any block command
  // Silent to every block command once `blocks` more were answered.
  void SetBlocksSilentAfter(int blocks);
  // Register `number` is refused with ":E", the two digits and CR.
  void RefuseRegister(int number, const std::string& digits);
  // Register `number` is answered with register `other`'s answer (a late answer of another
  // read), its name included.
  void AnswerRegisterAs(int number, int other);
  // The block numbers asked for, in order, of one kind.
  std::vector<int> BlocksAsked(const std::string& kind) const;

  struct Download {
    std::string stream;       // the bytes the frames carry, in order
    size_t frameSize = 4096;  // data bytes per frame (at most 65534)
    int badXorFrame = -1;     // this frame's first sending has a wrong check
    bool silent = false;      // no answer at all to the download command
    bool oversize = false;    // the first frame announces 65535 data bytes and stops
    int stallFrame = -1;      // this frame (the end frame too) stops after `stallAfter`
    size_t stallAfter = 0;    // bytes, and the printer answers nothing more
    bool hangUp = false;      // at the stall the line hangs up instead
    int lostFrame = -1;       // never sent: the frame after it comes in its place
    int repeatFrame = -1;     // sent once more after its ACK, as by a printer that missed it
    int noiseFrame = -1;      // comes after the bytes of `noise`
    std::string noise{};
    bool garbled = false;     // every byte changed, as by a printer at another speed
    // Every frame's bytes come one at a time this far apart: a device that trickles.
    std::chrono::milliseconds byteGap{0};
  };
  void SetDownload(Download download);
  // What the driver answered after each frame: 0x06 ACK, 0x15 NACK, in order.
  std::string DriverAnswers() const;

  // The Z command's answer: 23 leading bytes, the body, 11 closing bytes ending "FINAL".
  static std::string ZAnswer(const std::string& body);
  // The software image the fake serves for a kind when none was set.
  static std::vector<uint8_t> SoftwarePattern(const std::string& kind);

  struct State;

 private:
  FakePrinter& printer_;
  std::shared_ptr<State> state_;
};

// The download stream of a capture, as the printer sends it: its numeric header without the
// 49 characters the driver completes, its text header without the brand (the last text),
// then the rest of both streams in blocks of at most `block` bytes (2-byte big-endian
// header, bit 15 for the text stream). `header` must be the one the capture was written
// with, and its brand 20 characters long.
std::string DownloadStreamOf(const CaptureWriter& capture, const CabecalhoCaptura& header,
                             size_t block = 4096);

}  // namespace testkit
