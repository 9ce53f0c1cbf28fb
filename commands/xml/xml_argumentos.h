// The arguments of an XML coupon's steps through the table of arguments, before its first
// command (kept apart from the coupon reader, which its fuzz target builds alone).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kestro::xml {

// The refusal the FI export `exportacao` would give the texts (its arguments in order,
// integers as decimal texts), by the rows of the export it reaches on this printer (the
// QM4400's own family there), and for an item the sale's own rules (its texts required and
// its code's length while VendaAutomatica is "1", a rate the printer has not programmed);
// nothing when they are taken.
std::optional<int> ConfereArgumentosPasso(const char* exportacao,
                                          const std::vector<std::string>& textos);

}  // namespace kestro::xml
