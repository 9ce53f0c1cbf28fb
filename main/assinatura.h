// Signing of the legal files a run writes: the driver's signature of the whole file,
// appended as the line "EAD", 256 hexadecimal characters, CR LF.
#pragma once
#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "main/componentes.h"

namespace platform {
class WholeFile;
}

namespace kestro {

inline constexpr char kArquivoChave[] = ".\\rsa_priv.txt";

// The cause (errno) a file gets when the key it was to be signed with signs nothing: a key
// refused or unreadable, or no key at all in the file.
inline constexpr int kAssinaturaRecusada = EKEYREJECTED;
// Why the key file `chave` signs nothing, in words with its absolute path: "Assinatura
// recusada: a chave de assinatura <path> ..." (another user's key, a key others may change,
// a file that cannot be read, or no 1024-bit RSA key in it). `acentos` writes "não".
std::string RecusaDaChave(const std::string& chave, bool acentos);

// Appends the signature line to the file (created when missing); false when the line was
// not written whole, and then the file is cut back to what it held, unsigned but whole.
bool AnexaLinhaEAD(const std::string& arquivo, const char* assinatura256);

// A front end's signing of one file: the status text its row shows, or nullopt with errno
// when the signature line could not be written (a failed write of that file).
using Assinador = std::function<std::optional<std::string>(const std::string& arquivo)>;
// An output written under its temporary name is signed there (when `assina` is given) and
// only then renamed over its final name: the status text, or nullopt with errno when it
// could not be signed or take its name (the final name is left as it was).
std::optional<std::string> AssinaEPoeNoLugar(platform::WholeFile& saida, const Assinador& assina);
// The same for a copy of `origem`; nullopt with errno when the copy failed too.
std::optional<std::string> EntregaCopia(const std::string& origem, const std::string& destino,
                                        const Assinador& assina);

}  // namespace kestro

namespace kestro::ordalix {

// 0 signed; 10 the file cannot be opened for reading; 1 the key file cannot; 2 the driver
// did not sign; 3 the line was not appended.
int AssinaArquivo(Driver& driver, const std::string& arquivo);
// "Não Assinado" with signing off, else "Assinado", or "Erro 1" when there is no key file
// (the files go unsigned); a file that cannot be signed otherwise is a failed write of that
// file: nullopt with errno (kAssinaturaRecusada when the driver did not sign).
std::optional<std::string> StatusAssinatura(Driver& driver, bool assinar, const std::string& arquivo);

}  // namespace kestro::ordalix
