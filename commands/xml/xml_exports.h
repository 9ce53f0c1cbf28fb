// The XML coupon exports: a whole fiscal coupon handed over as one XML file, sold through the
// FI exports with an answer file beside it, and the well-formedness check of a coupon file.
// Kestro_XML_On, _Off and _XPath are the QM4406 writers' do-nothing export
// (images/qm4406_registros.h).
#pragma once
#include "platform/export.h"

// Reads the coupon at `caminho` (a system path), makes its operations and writes the answer
// file "Ret" + its name beside it. 1 done (also when the file holds no coupon: then nothing
// is done and no answer is written); -40 a coupon that cannot be read, is larger than a
// coupon is (16 384 bytes kept from "<ECF>" on, values of 99 characters once the five
// predefined entities are decoded), or lacks a required tag (the operations before that tag
// stay done and are in the answer); -8 the answer file could not be written.
KESTRO_EXPORT int Kestro_XML_Send(const char* caminho);

// Tells on the standard output whether the coupon file ".\cupom.xml" is well-formed XML, or
// its first error with its line. Nothing outside that file is read. Always 0.
KESTRO_EXPORT int Kestro_XML_Validate();

namespace kestro {
// The file Kestro_XML_Validate checks, relative to the current folder.
inline constexpr const char* kArquivoValidado = ".\\cupom.xml";
}  // namespace kestro
