// Join of record files: E1.txt to E21.txt, missing ones skipped, complete lines only.
#include "mfd/arquivo_geral.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mfd/arquivo_registro.h"
#include "mfd/rastreio.h"
#include "platform/block_writer.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace {

// The line reader hands long lines over in pieces of this many bytes.
constexpr size_t kPedaco = kestro::kTamanhoLinhaRegistro - 1;
constexpr size_t kBloco = size_t{1} << 20;

// End of the pieces the line reader would hand over from buf[0, cheio): a piece ends after a
// CR LF inside it or, with none, after kPedaco bytes (one less when its last byte is a CR,
// which then starts the next piece). What follows is a piece not yet complete.
size_t FimDosPedacos(const char* buf, size_t cheio) {
  size_t s = 0;
  for (;;) {
    const size_t limite = std::min(cheio, s + kPedaco);
    size_t p = s + 1;
    bool linha = false;
    while (p < limite) {
      const void* lf = std::memchr(buf + p, '\n', limite - p);
      if (lf == nullptr) break;
      const size_t q = static_cast<size_t>(static_cast<const char*>(lf) - buf);
      if (buf[q - 1] == '\r') {
        s = q + 1;
        linha = true;
        break;
      }
      p = q + 1;
    }
    if (linha) continue;
    if (limite < s + kPedaco) return s;
    s += buf[s + kPedaco - 1] == '\r' ? kPedaco - 1 : kPedaco;
  }
}

// Appends what the line reader gives of the named file: every complete line (zero bytes as
// blanks), a last fragment left out; a read error ends the file as its end does. The two
// buffers take turns: one is read into while the other is written. Returns once all of the
// file is written: 1; -52 when the file cannot be opened; 0 when a write failed.
int Anexa(const std::string& nome, platform::BlockWriter& escritor, std::vector<char> (&buf)[2]) {
  const std::unique_ptr<FILE, int (*)(FILE*)> entrada(std::fopen(platform::ResolvePath(nome).c_str(), "rb"),
                                                      &std::fclose);
  if (!entrada) {
    kestro::mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    return kestro::kErroAbrirArquivo;
  }
  std::setvbuf(entrada.get(), nullptr, _IONBF, 0);  // read straight into the block
  size_t cheio = 0;
  for (int vez = 0;; vez ^= 1) {
    std::vector<char>& este = buf[vez];
    const size_t n = std::fread(este.data() + cheio, 1, este.size() - cheio, entrada.get());
    if (n == 0) break;
    cheio += n;
    const size_t fim = FimDosPedacos(este.data(), cheio);
    char* const ate = este.data() + fim;
    for (char* z = este.data(); (z = static_cast<char*>(std::memchr(z, '\0', static_cast<size_t>(ate - z)))) != nullptr;)
      *z++ = ' ';
    // Handed over once the block before, in the other buffer, is written: that one is free.
    escritor.Add(este.data(), fim);
    if (!escritor.Flush()) return 0;
    std::memcpy(buf[vez ^ 1].data(), este.data() + fim, cheio - fim);
    cheio -= fim;
  }
  return escritor.Wait() ? 1 : 0;
}

}  // namespace

namespace kestro {

int UneArquivosRegistro(const std::string& alvo, const std::vector<std::string>& arquivos, bool trabalho) {
  // A failure leaves its errno for the caller to tell the cause, past the removal of the
  // unfinished file.
  int causa = 0;
  int r = kErroAbrirArquivo;
  {
    platform::WholeFile destino;
    if (!trabalho) platform::SweepBeside(alvo);  // the caller's folder: what a join killed there left
    if (!(trabalho ? destino.OpenWorkFile(alvo) : destino.Open(alvo))) {
      causa = destino.lastError();
      mfd::Rastreio("INVALID HANDLE  - ABRIR ARQUIVO", 3);
      mfd::Rastreio("ERRO: ABRIR ARQUIVO", 4);
    } else {
      // Large blocks rather than a line at a time: the join is all of Ato.txt's bytes.
      std::vector<char> buf[2] = {std::vector<char>(kBloco), std::vector<char>(kBloco)};
      platform::BlockWriter escritor([&destino](const char* dados, size_t n) { return destino.Write(dados, n); });
      bool inteiro = true;
      for (const std::string& arquivo : arquivos) {
        // A target that could not take every line is not a joined file: the earlier one stays.
        if (Anexa(arquivo, escritor, buf) == 0) {
          inteiro = false;
          causa = destino.lastError() != 0 ? destino.lastError() : errno;
          break;
        }
      }
      if (inteiro) {
        escritor.Finish();
        if (trabalho ? destino.CommitWorkFile() : destino.Commit()) r = 1;
        else causa = destino.lastError();
      }
    }
  }
  if (r != 1 && causa != 0) errno = causa;
  return r;
}

std::vector<std::string> RegistrosDaPasta(const std::string& pasta) {
  const std::string base = (pasta.empty() ? std::string(".") : pasta) + "\\";
  std::vector<std::string> arquivos;
  for (int k = 1; k <= 21; ++k) arquivos.push_back(base + "E" + std::to_string(k) + ".txt");
  return arquivos;
}

}  // namespace kestro

KESTRO_EXPORT int Kestro_MFD_MontaArquivoGeral(const char* pasta, const char* nome) {
  if (pasta == nullptr || nome == nullptr) return kestro::kErroAbrirArquivo;
  // An empty folder is the current one.
  const std::string base = pasta[0] == '\0' ? std::string(".") : std::string(pasta);
  return kestro::UneArquivosRegistro(base + "\\" + nome, kestro::RegistrosDaPasta(base));
}

KESTRO_EXPORT int Kestro_MFD_MontaArquivoTrabalho(const char* pasta, const char* nome) {
  if (pasta == nullptr || nome == nullptr) return kestro::kErroAbrirArquivo;
  const std::string base = pasta[0] == '\0' ? std::string(".") : std::string(pasta);
  return kestro::UneArquivosRegistro(base + "\\" + nome, kestro::RegistrosDaPasta(base), true);
}
