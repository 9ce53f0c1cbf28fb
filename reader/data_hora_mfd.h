// Dates of the capture as the detail-tape side counts them: fourteen characters (day, month,
// four-digit year, hour, minute, second) and seconds since 01/01/2000 00:00:00, on the
// detail-tape side's date-time value.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mfd/data_hora.h"

namespace tornel {

// The fields of a fourteen-character text; nullopt when it is no valid date (years 1970 to 2104).
std::optional<CamposDataHora> LeDataHora(std::string_view texto14);
// Seconds since 01/01/2000 00:00:00 (0 for an earlier moment).
uint32_t SegundosDesde2000(const CamposDataHora& campos);
// The day of a count of seconds since 2000 as "ddmmyyyy".
std::string DiaDe(uint32_t segundos2000);

}  // namespace tornel
