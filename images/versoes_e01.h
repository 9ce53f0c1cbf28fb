// The two version texts that the record E01 carries.
#pragma once
#include <string>

namespace kestro::mf {

// "%02d.%02d.%02d" of 1 and the revision numbers of the library and of the maker's
// control library; neither carries a version resource here, so both are 0: "01.00.00".
std::string VersaoDllE01Texto();
// "AC1704 01.00.00".
std::string VersaoAtoCotepe();

}  // namespace kestro::mf
