// The detail-tape side's printer model text: set from a decode's header, by the printer
// identification and by Zemic's setup call, and reported by the printer-data exports.
// One text for all of them, process-wide, as the driver keeps it.
#pragma once
#include <cstddef>
#include <string_view>

namespace kestro::mfd {

inline constexpr size_t kTamanhoModeloImpressora = 23;

std::string_view CodigoImpressora();
// Longer texts are cut to kTamanhoModeloImpressora characters.
void DefineCodigoImpressora(std::string_view texto);

}  // namespace kestro::mfd
