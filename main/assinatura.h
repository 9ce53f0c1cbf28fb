// Signing of the legal files a run writes: the driver's signature of the whole file,
// appended as the line "EAD", 256 hexadecimal characters, CR LF.
#pragma once
#include <string>

#include "main/componentes.h"

namespace kestro {

inline constexpr char kArquivoChave[] = ".\\rsa_priv.txt";

// Appends the signature line to the file (created when missing); false when the line was
// not written whole.
bool AnexaLinhaEAD(const std::string& arquivo, const char* assinatura256);

}  // namespace kestro

namespace kestro::ordalix {

// 0 signed; 10 the file cannot be opened for reading; 1 the key file cannot; 2 the driver
// did not sign; 3 the line was not appended.
int AssinaArquivo(Driver& driver, const std::string& arquivo);
// "Não Assinado" with signing off, else "Assinado" or "Erro %d" of AssinaArquivo.
std::string StatusAssinatura(Driver& driver, bool assinar, const std::string& arquivo);

}  // namespace kestro::ordalix
