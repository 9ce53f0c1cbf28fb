#include "reader/detect_printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "reader/data_hora_mfd.h"

namespace tornel {
namespace {

constexpr ModeloLeitura kModelos[] = {
    {"010053", 1, "QM510", "QM510_", "QM510  ", 7},
    {"010054", 2, "QM3310T", "QM3310T_", "QM3310T", 7},
    {"010058", 3, "QM510 USB", "QM510_USB_", "QM510 USB   ", 12},
    {"010059", 4, "QM720 L", "QM720_L_", "QM720 L     ", 12},
    {"010060", 5, "QM720 H", "QM720_H_", "QM720 H     ", 12},
    {"010061", 6, "QM720 M", "QM720_M_", "QM720 M     ", 12},
    {"010062", 7, "BRIV 3", "BRIV_3_", "BRIV 3      ", 12},
    {"010064", 8, "BRIV 2", "BRIV_2_", "BRIV 2      ", 12},
    {"010063", 9, "BRIV 1", "BRIV_1_", "BRIV 1      ", 12},
};

constexpr uint32_t kSpeeds[] = {9600, 38400, 57600, 115200, 19200, 230400};
constexpr uint32_t kFastSpeed = 115200;

// Codes of the speed-change command: the standard rates in order, '8' being 115200.
struct SpeedCode {
  char code;
  uint32_t speed;
};
constexpr SpeedCode kSpeedCodes[] = {{'0', 1200},  {'1', 2400},  {'2', 4800},   {'3', 9600},  {'4', 19200},
                                     {'5', 38400}, {'6', 57600}, {'8', 115200}, {'9', 230400}};

// The memory header (data block 0) and its fields, by answer offset.
constexpr size_t kBlockAnswer = 12 + 1024 + 2;
constexpr size_t kMFBlockAnswer = 9 + 1024 + 1;

// A value cut or filled to its width, as the files hold it.
std::string Width(std::string value, size_t width, char fill) {
  value.resize(width, fill);
  return value;
}

// An index value: exactly eight hexadecimal digits, else nothing.
std::optional<uint32_t> HexNumber(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (const char c : text) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

uint32_t DecimalNumber(const std::string& text, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = v * 10 + static_cast<uint32_t>(text[i] - '0');
  return v;
}

std::string Field(const std::vector<uint8_t>& area, size_t from, size_t count) {
  std::string s;
  for (size_t i = from; i < from + count && i < area.size(); ++i) s.push_back(static_cast<char>(area[i]));
  return s;
}

uint32_t DateSeconds(const std::string& text14) {
  const auto campos = LeDataHora(text14);
  return campos ? SegundosDesde2000(*campos) : 0;
}

void BuildPrinterBlock(PrinterData& d, uint32_t first, uint32_t second) {
  std::string block(100, '0');
  const std::string a = Digits(first, 10), b = Digits(second, 10);
  block.replace(0, 10, a);
  block.replace(10, 2, Width(d.reg094, 2, '0'));
  block.replace(12, 10, b);
  block.replace(23, 3, Width(d.reg093.size() > 18 ? d.reg093.substr(18) : std::string(), 3, '0'));
  d.printerBlock = block;
}

// The printer's own speed code, at 115200: register 144 ('0' or '1') chooses 116 or 117,
// whose value must be a speed code. `answered` tells that the printer answered there.
std::optional<char> OwnSpeedCode(SerialLink& link, const PrinterData& d, Millis wait, bool& answered) {
  const auto r144 = link.RequireRegister("144", 1, wait);
  if (!r144 || (r144->front() != '0' && r144->front() != '1')) return std::nullopt;
  answered = true;
  const char first = d.modelIndex >= 4 ? '0' : '1';  // the interface whose speed is in 116
  const char* which = r144->front() == first ? "116" : "117";
  const auto code = link.RequireRegister(which, 1, wait);
  if (!code || SpeedOfCode(code->front()) == 0) return std::nullopt;
  return code->front();
}

}  // namespace

uint32_t SpeedOfCode(char code) {
  for (const auto& c : kSpeedCodes)
    if (c.code == code) return c.speed;
  return 0;
}

const ModeloLeitura* ModeloPorCodigo(const std::string& codigo6) {
  for (const auto& m : kModelos)
    if (codigo6 == m.codigo) return &m;
  return nullptr;
}

const ModeloLeitura* ModeloPorIndice(int indice) {
  for (const auto& m : kModelos)
    if (m.indice == indice) return &m;
  return nullptr;
}

std::string CutAtLastBlank(const std::string& serial) {
  const size_t blank = serial.rfind(' ');
  return blank == std::string::npos ? serial : serial.substr(0, blank);
}

int DetectPrinter(SerialLink& link, const std::string& port, bool keepSpeed, PrinterData& d) {
  const Session& s = link.session();
  d = PrinterData{};
  const ModeloLeitura* modelo = nullptr;
  // The speeds are tried twice: one probe answer lost on the line is no missing printer.
  for (int round = 0; round < 2 && modelo == nullptr; ++round) {
    for (const uint32_t speed : kSpeeds) {
      if (link.SerialOpen(port, speed) != 0) {
        s.Send(kErro, "Erro ao abrir porta serial!");
        return 7;
      }
      if (!link.SerialIsPrinterOn()) {
        s.Send(kErro, "Impressora desligada!");
        link.SerialClose();
        return 6;
      }
      link.SerialPurge();
      const std::string code = link.ReadRegister("082", kModoCurto).value;
      if (code.compare(0, 4, "0100") == 0) modelo = ModeloPorCodigo(code);
      if (modelo != nullptr) {
        d.foundSpeed = speed;
        s.Send(kMensagem, std::string("Impressora detectada: ") + modelo->nome + "\r\nVelocidade: " +
                              Digits(speed, 6) + " bps");
        break;
      }
      link.SerialClose();
      s.Pause(s.timings().speedGap);
    }
  }
  if (modelo == nullptr) {
    s.Send(kErro, "Impressora não reconhecida/detectada!");
    return 6;
  }
  d.modelCode = modelo->codigo;
  d.modelIndex = modelo->indice;

  // From here on the printer has answered: an answer that does not come after three tries
  // is a broken line, never a value to decide from. The port stays open for the caller to
  // put the printer back at its speed.
  const auto lost = [&] {
    s.Send(kErro, "Erro de comunicação com a impressora!");
    return 1;
  };
  std::string value;
  const auto read = [&](const char* number) {
    auto v = link.RequireRegister(number);
    if (v) value = std::move(*v);
    return v.has_value();
  };

  if (!read("083")) return lost();
  d.sbVersion = Width(value, 6, '0');
  s.Send(kMensagem, "Versão do SB: " + d.sbVersion.substr(0, 2) + "." + d.sbVersion.substr(2, 2) + "." +
                        d.sbVersion.substr(4, 2));

  bool right = false;
  if (d.modelIndex <= 2) {
    if (d.sbVersion == "000100") {
      if (!read("999")) return lost();
      d.sb000100 = true;
      right = true;
    } else {
      right = d.sbVersion >= "010400";
    }
  } else {
    if (!read("144")) return lost();
    right = d.modelIndex == 3 ? value.rfind('1', 0) == 0 : value.rfind('2', 0) != 0;
  }
  if (keepSpeed) right = false;
  std::optional<std::string> ecfNumber;
  if (right) {
    // From here on the printer may work at 115200: it is put back whatever happens next.
    d.speedSwitched = true;
    link.SendCommand("\x1C\x43\xDA" "8");
    link.ReceiveFor(2, s.timings().speedWait);  // its answer is not used
    const auto reopen = [&](uint32_t speed) {
      if (link.Reopen(speed) == 0) return true;
      s.Send(kErro, "Erro ao abrir porta serial!");
      return false;
    };
    if (!reopen(kFastSpeed)) return 7;
    // A printer found at 115200 has no line to settle.
    if (d.foundSpeed != kFastSpeed) s.Pause(s.timings().afterSwitch);
    // A switch the printer did not take leaves it at its old speed: one register there tells
    // at once, rather than three long tries at 115200.
    ecfNumber = link.RequireRegister("107", 1, s.timings().speedWait);
    d.answeredFast = ecfNumber.has_value() || d.foundSpeed == kFastSpeed;
    if (!ecfNumber && d.foundSpeed != kFastSpeed) {
      if (!reopen(d.foundSpeed)) return 7;
      ecfNumber = link.RequireRegister("107", 1, s.timings().speedWait);
      if (ecfNumber) {
        d.speedSwitched = false;
      } else if (!reopen(kFastSpeed)) {
        return 7;
      }
    }
  }

  if (ecfNumber) value = *ecfNumber;
  else if (!read("107")) return lost();
  if (d.speedSwitched) d.answeredFast = true;
  d.ecfNumber = Width(value, 3, '0');
  if (d.ecfNumber <= "000") d.ecfNumber = "001";
  s.Send(kMensagem, "Número do ECF na loja: " + d.ecfNumber);

  if (!read("078")) return lost();
  d.ecfSerial = Width(value, 21, ' ');

  uint8_t status[14] = {};
  if (!link.ReadECFStatus(status)) return lost();
  if (status[0] & 1) {
    s.Send(kMensagem, "MFD ausente!");
    d.estadoMfd = kMfdAusente;
    return 0;
  }
  if (status[1] & 1) {
    s.Send(kMensagem, "MFD não-iniciada (sem número de série)!");
    d.estadoMfd = kMfdNaoIniciada;
    return 0;
  }

  if (!read("077")) return lost();
  d.mfdSerial = Width(value, 20, ' ');
  std::optional<uint32_t> top, bottom, fill;
  if (!read("104")) return lost();
  top = HexNumber(value);
  if (!read("106")) return lost();
  bottom = HexNumber(value);
  if (!read("105")) return lost();
  fill = HexNumber(value);
  d.indexValues = top && bottom && fill && *top != 0xFFFFFFFF;
  d.indexTop1 = top ? *top + 1 : 0;
  d.indexBottom = bottom.value_or(0);
  d.fillMark = fill.value_or(0);

  // The memory header (data block 0) and the list of memories the printer has had (fiscal
  // memory block 2) decide whose memory this is: read whole, with their check, or not at all.
  if (!link.Exchange(SerialLink::WithCheck("\x1C\x52\xC9" "0020000000"), kBlockAnswer,
                     s.timings().headerWait + link.Deadline(kModoLongo), 3))
    return lost();
  const std::string headerSerial = Width(Field(link.area(), 12, 20), 20, ' ');
  const std::string recordedEcf = Width(Field(link.area(), 32, 21), 21, ' ');
  const std::string headerModel = Width(Field(link.area(), 73, 12), 12, ' ');

  if (!link.Exchange(SerialLink::WithCheck("\x1C\x52\xC9" "0010002"), kMFBlockAnswer,
                     s.timings().headerWait + link.Deadline(kModoLongo), 3))
    return lost();
  std::vector<std::string> devices;
  for (size_t at = 9; devices.size() < 32 && at + 32 <= link.area().size() && link.area()[at] != 0xFF; at += 32)
    devices.push_back(Field(link.area(), at, 20));

  if (d.mfdSerial == headerSerial) {
    s.Send(kMensagem, "Número de Série do ECF: " + d.ecfSerial + "\r\n\r\nNúmero de Série da MFD: " + d.mfdSerial);
    d.estadoMfd = kMfdPropria;
  } else if (std::find(devices.begin(), devices.end(), headerSerial) != devices.end()) {
    s.Send(kMensagem, "MFD pertence ao ECF mas foi substituída!\r\nNúmero de Série do ECF: " + d.ecfSerial);
    d.estadoMfd = kMfdSubstituida;
  } else if (d.fillMark == 20) {
    s.Send(kMensagem,
           "MFD contém apenas o número de série\r\nAinda não foi cadastrada em nenhum ECF!\r\n\r\n"
           "Numero de Serie do ECF atual: " + d.ecfSerial);
    d.estadoMfd = kMfdSoNumeroSerie;
    return 0;
  } else {
    s.Send(kMensagem, "MFD não pertence ao ECF!\r\nNúmero de Série do ECF atual:    " + d.ecfSerial +
                          "\r\nNúmero de Série do ECF original: " + recordedEcf);
    d.ecfSerial = recordedEcf;
    d.estadoMfd = kMfdOutroEcf;
  }
  if (d.estadoMfd != kMfdPropria) {
    s.Send(kMensagem, "Número de Série da MFD: " + headerSerial);
    d.mfdSerial = headerSerial;
    const ModeloLeitura* pelaMemoria = &kModelos[0];
    for (const auto& m : kModelos)
      if (headerModel.compare(0, m.comparar, m.textoMemoria, m.comparar) == 0) {
        pelaMemoria = &m;
        break;
      }
    d.modelCode = pelaMemoria->codigo;
    d.modelIndex = pelaMemoria->indice;
  }

  if (d.estadoMfd == kMfdOutroEcf) {
    d.counter026 = 999999;
    d.reg085 = "01012000060000";
    d.reg094 = "01";
    d.reg093 = "01012000060000" "0000" "001";
    d.owner = std::string("KESTRO VUZIDOVUR    ") + std::string(20, '\xFF');
    BuildPrinterBlock(d, 21600, 21600);
    return 0;
  }
  if (!read("026")) return lost();
  const uint32_t counter = DecimalNumber(value, 6);
  d.counter026 = d.sb000100 ? 999999 : counter;
  if (!read("085")) return lost();
  d.reg085 = Width(value, 14, '0');
  if (!read("093")) return lost();
  d.reg093 = Width(value, 21, '0');
  if (!read("094")) return lost();
  d.reg094 = Width(value, 2, '0');
  if (!read("080")) return lost();
  d.owner = Width(value, 20, ' ') + std::string(20, '\xFF');
  BuildPrinterBlock(d, DateSeconds(d.reg085), DateSeconds(d.reg093));
  return 0;
}

bool RestoreSpeed(SerialLink& link, const PrinterData& d, int rounds) {
  if (!d.speedSwitched) return true;
  const Session& s = link.session();
  const Millis wait = s.timings().speedWait;
  // The rest of an answer an abort cut off would be read as the registers' values.
  link.Settle();
  uint32_t sent = 0;  // the speed of the last code sent
  bool fast = d.answeredFast;  // the printer is known to work at 115200
  for (int round = 0; round < rounds; ++round) {
    if ((link.IsOpen() && link.speed() == kFastSpeed) || link.Reopen(kFastSpeed) == 0) {
      bool answered = false;
      const auto code = OwnSpeedCode(link, d, wait, answered);
      if (answered) fast = true;
      if (code) {
        link.SendCommand(std::string("\x1C\x43\xDA") + *code);
        link.ReceiveFor(2, wait);  // its answer is not used
        sent = SpeedOfCode(*code);
        fast = false;
      }
    }
    // Confirmed at the speed the code set; with no code sent, a printer that answers at the
    // speed it was found at never took the switch. Found at 115200, it tells nothing then.
    const uint32_t confirm = sent != 0 ? sent : d.foundSpeed;
    if (confirm == kFastSpeed && sent == 0) continue;
    if (link.Reopen(confirm) == 0) {
      if (confirm != kFastSpeed) s.Pause(s.timings().afterSwitch);
      if (link.RequireRegister("082", 1, wait)) return true;
    }
  }
  s.Send(kMensagem, std::string("Velocidade da impressora não restaurada") + (fast ? " (115200 bps)" : ""));
  return false;
}

}  // namespace tornel
