// Etapa V: the work files turned into the capture set in ".\mfd\": the two detail-tape
// streams (".1" digits with sync marks, ".2" texts), the 52-byte status member (".3") and
// the image copy (".4"), with the damage and loss report.
#pragma once
#include <cstdint>
#include <string>

#include "reader/detect_printer.h"
#include "reader/session.h"
#include "reader/work_files.h"

namespace tornel {

// Flags of the status word.
inline constexpr uint32_t kFlagTipoZero = 0x0002;
inline constexpr uint32_t kFlagPerdida = 0x8100;
inline constexpr uint32_t kFlagDanificados = 0x8200;
inline constexpr uint32_t kFlagEventosPerdidos = 0x8400;
inline constexpr uint32_t kFlagTrocaSB = 0x8800;
inline constexpr uint32_t kFlagFimNoRegistro = 0x9000;
inline constexpr uint32_t kFlagSemRegistro = 0xC000;
inline constexpr uint32_t kFlagRelatorio = 0x8100;  // from here on the report is sent

inline constexpr uint32_t kErroAbrirIndice = 0x8001;
inline constexpr uint32_t kErroAbrirDados = 0x8002;
inline constexpr uint32_t kErroCriarArquivo = 0x8003;

// A device's serial number as it names files: its letters and digits (so that no name leaves
// bin/ or mfd/), or, where they are none or fewer than half its characters (two devices would
// share a name), its bytes in hexadecimal.
std::string SerialForFiles(const std::string& serial);
// The ECF serial number as it names files: cut at its last blank, or whole when nothing
// would be left before that blank. Empty only when the serial holds no character.
std::string EcfSerialForFiles(const std::string& ecfSerial);

// The capture set's base name: the model prefix and the last eight characters of the ECF
// serial number, or "MFD_0" and seven of the memory's when the memory is not the printer's.
std::string BuildOutputName(const PrinterData& d);
// ".\mfd\" + name + "." + extension (a system path).
std::string OutputPath(const std::string& name, char extension);
// Removes the members of the set with these extensions ("4", "123"): the earlier set's
// members that a new complete set does not replace.
void RemoveStaleMembers(const std::string& name, const std::string& extensions);
// The image as the set's ".4", whole or not at all: 0, or 0x8003 after "\r\nErro ao criar
// arquivo " + name + ".4" (2).
uint32_t CopyMFImage(const Session& s, const std::string& imagePath, const std::string& name);
// A folder of the current directory as the messages show it: its full path.
std::string FolderShown(const std::string& systemFolder);

// The capture's result: the flags word when the report was sent (0x8000 and its flags),
// else 0; 2 after "MFD danificada!" when the walk wrote nothing; or 0x8001 to 0x8003. The members are put in place together only when all of them
// are written, replacing the earlier set; on 0x8001 to 0x8003 the earlier set stays.
uint32_t EtapaV_GenerateFiles(const Session& s, const Stretch& stretch, const std::string& indexPath,
                              const std::string& dataPath, const PrinterData& d, bool mfRead,
                              const std::string& imagePath, const std::string& name);

}  // namespace tornel
