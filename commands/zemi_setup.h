// The companion product Zemic's setup call: port, speed and the printer model text that
// the detail-tape side reports.
#pragma once
#include <string_view>
#include "platform/export.h"

namespace kestro {
// The model text stored by Kestro_Zemi_Setup (at most 23 characters).
std::string_view ModeloImpressoraZemi();
}  // namespace kestro

KESTRO_EXPORT int Kestro_Zemi_Setup(const char* porta, const char* velocidade,
                                    const char* modelo);
