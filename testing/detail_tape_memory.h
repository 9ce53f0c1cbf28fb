// The detail-tape memory of a printer of the newer generation, for the fake printer: a data
// area of records (chains of segments holding stored or encoded payloads, in pairs of a
// numeric and a text part) written from the capture writer's documents, and an index area of
// 5-byte entries laid out in reversed block order. Written from the memory's layout, not
// from the reader, so the two check each other.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/capture_writer.h"

namespace testkit {

enum class Payload { Stored, Encoded };

struct MemoryEntry {
  uint8_t kind = 0;
  uint32_t address = 0;
};

class DetailTapeMemory {
 public:
  // The index's upper end (exclusive), a multiple of both block sizes.
  static constexpr uint32_t kIndexTop1 = 0x800000;
  static constexpr uint32_t kFirstRecord = 128;  // after the serial number and the registration

  DetailTapeMemory();

  // The memory header: its own serial (bytes 0 to 19), and, once registered in a printer,
  // that printer's serial (20 to 40) and model text (61 to 72). A memory that holds only its
  // serial number has the fill mark 20.
  void SetSerial(const std::string& serial20);
  void Register(const std::string& ecfSerial21, const std::string& modelText12);
  const std::string& serial() const { return serial_; }

  // Entries with their records at the next free address.
  void AddPairs(uint8_t kind, const std::vector<std::pair<std::string, std::string>>& pairs,
                Payload payload = Payload::Encoded);
  // One document written by the capture writer (its three-digit type dropped), cut into
  // `pairs` record pairs (0: one pair per 600 digits).
  void AddDocument(uint8_t kind, const std::function<void(CaptureWriter&)>& write, Payload payload = Payload::Encoded,
                   int pairs = 0);
  void AddStart();                                              // kind 20: the counters reset
  void AddState(const CabecalhoCaptura& c, uint32_t carimbo);   // kind 1: the printer data
  // Damage and oddities.
  void AddEmptyUnitsBeforeNextRecord(int count);
  void AddEntry(uint8_t kind, uint32_t address);  // an entry of its own (kind 0, address 20, ...)
  void AddRawBytes(const std::string& bytes);     // bytes in the data area, no entry

  // Registers 104, 106 and 105.
  uint32_t IndexTop() const { return kIndexTop1 - 1; }
  uint32_t IndexBottom() const;
  uint32_t FillMark() const { return static_cast<uint32_t>(data_.size()); }
  // One block of the area as the printer answers it (never-written bytes 0xFF).
  std::string DataBlock(uint32_t block, size_t size) const;
  std::string IndexBlock(uint32_t block, size_t size) const;
  const std::vector<MemoryEntry>& entries() const { return entries_; }
  std::string IndexStream() const;  // the entries and the end mark, in order

  // A record chain of coded bytes (the flag byte and data) for one stream (1 or 2).
  static std::string Chain(const std::string& coded, int stream);
  static std::string Coded(const std::string& part, int stream, Payload payload);

 private:
  void Record(const std::string& part, int stream, Payload payload);
  void Reserve();  // the header's room before the first record

  std::string serial_;
  std::string data_;
  std::vector<MemoryEntry> entries_;
  int pendingEmptyUnits_ = 0;
};

// The documents of a capture writer record, split into its numeric part (the three-digit
// type dropped) and its text part.
std::pair<std::string, std::string> DocumentParts(const std::function<void(CaptureWriter&)>& write);

}  // namespace testkit
