// The memory of a QM4406 printer for the fake printer's QM4406 personality: a short
// description (identification, users, GT codifications, versions, reductions, counters)
// laid out as the printer's registers and 256-byte memory blocks, and the answers to the
// seven queries the record writers send. Written from the record layouts, not from the
// writers. Block answers are binary: a memory byte 0x0D goes out as it stands.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct Qm4406User {
  std::string date, time;  // DDMMYY, HHMMSS
  std::string cnpj, ie;    // texts of at most 20 characters
};

struct Qm4406GtCode {
  std::string date, time;  // DDMMYY, HHMMSS
  std::string code;        // at most 10 characters
};

struct Qm4406Version {
  std::string version;  // 6 characters
  std::string date;     // DDMMYY
};

struct Qm4406Rate {
  int8_t b0, b1;   // the code pair
  uint64_t total;  // 14 digits
};

struct Qm4406Reduction {
  std::string date, time;  // DDMMYY, HHMMSS
  int crz = 0, cro = 0;
  uint32_t coo = 0;  // 8 digits
  uint64_t gross = 0, dt = 0, ds = 0, canT = 0, canS = 0, at = 0, as = 0;
  uint64_t ff = 0, ii = 0, nn = 0, fs = 0, is = 0, ns = 0, opnf = 0;
  std::vector<Qm4406Rate> rates;  // at most 16; none: the list starts with FE FE
};

struct Qm4406Memory {
  // Identification register.
  std::string make, model, serial, letter, version, sequence, versionDate, versionTime;
  // User registers: the present user.
  std::string userDate, userTime, cnpj, ie;
  // Counters register.
  std::string cro, crz, coo, gnf, ccf, grg, currency;
  // Totals registers: 18 digits each.
  std::string gtMT, gtMF;
  // Owner: the name (at most 32 characters) and the address lines.
  std::string name;
  std::vector<std::string> address;

  std::vector<Qm4406User> users;
  std::vector<Qm4406GtCode> gtCodes;
  std::vector<Qm4406Version> versions;
  std::vector<Qm4406Reduction> reductions;  // blocks 0x20 onward

  // The 256 bytes of memory block `number` (0xFF where nothing is stored).
  std::vector<uint8_t> Block(int number) const;
  // The answer to a command, CR included; empty for a command that is not one of the seven.
  std::string Answer(const std::string& command) const;
};

// Two users, three reductions of one printer (QM440600000000012345).
Qm4406Memory SampleQm4406Memory();

}  // namespace testkit
