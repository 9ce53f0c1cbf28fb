// Causes of failures in words.
#include "main/texto_erro.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"

namespace kestro {
namespace {

struct Causa {
  int numero;
  const char* texto;
};
// Searched in order with the first match winning; an errno value not listed here falls back to the
// system's text.
const Causa kCausas[] = {
    {ENOSPC, "disco cheio"},
    {EDQUOT, "cota de disco esgotada"},
    {EFBIG, "arquivo grande demais"},
    {EROFS, "disco somente para leitura"},
    {EIO, "erro de leitura ou gravação no disco"},
    {EACCES, "permissão negada"},
    {EPERM, "operação não permitida"},
    {ENOENT, "arquivo ou pasta inexistente"},
    {ENOTDIR, "não é uma pasta"},
    {EISDIR, "é uma pasta"},
    {EEXIST, "o arquivo já existe"},
    {EMFILE, "arquivos abertos demais"},
    {ENFILE, "arquivos abertos demais no sistema"},
    {ENAMETOOLONG, "nome longo demais"},
    {ELOOP, "ligações demais no caminho"},
    {EKEYREJECTED, "chave de assinatura recusada"},
};

}  // namespace

// 0 gives an empty string; otherwise the table's Portuguese text, or strerror's text converted to
// Windows-1252.
std::string TextoErro(int numero) {
  if (numero == 0) return {};
  for (const Causa& c : kCausas)
    if (c.numero == numero) return c.texto;
  // The system's text, in the user's language where the system has it.
  return platform::Cp1252FromLocale(std::strerror(numero));
}

std::string ComCausa(const std::string& texto, int numero) {
  // For example ComCausa("falha", ENOSPC) gives "falha (n): disco cheio", n being ENOSPC's value.
  return numero == 0 ? texto : texto + " (" + std::to_string(numero) + "): " + TextoErro(numero);
}

// Only the disk's own limits and faults count; EACCES, ENOENT and the other listed causes do not.
bool ErroDeGravacao(int numero) {
  return numero == ENOSPC || numero == EDQUOT || numero == EFBIG || numero == EIO || numero == EROFS;
}

}  // namespace kestro
