// Finding the printer: the port speed, the model, the speed change to 115200 bps, and the
// printer data that the later stages write into their files (serial numbers, index
// pointers, dates, owner), with EstadoMFD, whether the detail-tape memory is the printer's.
// RestoreSpeed puts the printer back at the end of a capture.
#pragma once
#include <cstdint>
#include <string>

#include "reader/serial_link.h"

namespace tornel {

// The nine models of the newer generation (register 082).
struct ModeloLeitura {
  const char* codigo;        // register 082: "0100" and two digits
  int indice;                // 1 to 9
  const char* nome;          // shown after "Impressora detectada: "
  const char* prefixo;       // capture set name prefix
  const char* textoMemoria;  // model text in the memory header
  size_t comparar;           // characters of that text that decide
};
const ModeloLeitura* ModeloPorCodigo(const std::string& codigo6);
const ModeloLeitura* ModeloPorIndice(int indice);

// EstadoMFD.
enum EstadoMFD : int {
  kMfdPropria = 0,
  kMfdSubstituida = 1,
  kMfdOutroEcf = 2,
  kMfdSoNumeroSerie = 3,
  kMfdNaoIniciada = 4,
  kMfdAusente = 5,
};

struct PrinterData {
  std::string modelCode;   // "010053"
  int modelIndex = 0;
  std::string sbVersion;   // six digits
  std::string ecfNumber;   // three digits
  std::string ecfSerial;   // register 078 (or the memory's record of it)
  std::string mfdSerial;   // register 077 (or the memory header's)
  uint32_t indexTop1 = 0;  // register 104 + 1
  uint32_t indexBottom = 0;
  uint32_t fillMark = 0;   // register 105
  bool indexValues = false;  // 104, 106 and 105 came as eight hexadecimal digits each
  int estadoMfd = kMfdPropria;
  uint32_t counter026 = 0;
  std::string owner;         // 20 characters and 20 bytes 0xFF
  std::string printerBlock;  // 100 characters
  std::string reg085;        // 14 characters
  std::string reg094;        // 2
  std::string reg093;        // 21
  bool sb000100 = false;
  bool speedSwitched = false;  // the printer may work at 115200 until it is put back
  bool answeredFast = false;   // and it answered there after the switch
  uint32_t foundSpeed = 0;     // the speed the printer was found at
};

// 0 with the port open and `data` filled; 6 (no printer, or CTS off) or 7 (port not opened),
// the port then closed; or 1 (a printer found stopped answering: "Erro de comunicação com a
// impressora!"), the port left for RestoreSpeed.
int DetectPrinter(SerialLink& link, const std::string& port, bool keepSpeed, PrinterData& data);

// Back to the printer's own speed when the detection changed it, `rounds` times at most (one
// after a failure or an abort), each answer waited for only briefly, once the line is quiet.
// Only a register 144 of '0' or '1' and a speed code in 116 or 117 are taken; the code is
// sent and the printer confirmed at its speed (without a code, at the speed it was found at,
// when that was not 115200). Else false after "Velocidade da impressora não restaurada",
// with " (115200 bps)" when it is known to work there (0). Closing is the caller's.
bool RestoreSpeed(SerialLink& link, const PrinterData& data, int rounds = 2);

// The line speed of a code of the speed-change command, 0 for a byte that is none.
uint32_t SpeedOfCode(char code);

// The ECF serial number cut at its last blank.
std::string CutAtLastBlank(const std::string& serial);

}  // namespace tornel
