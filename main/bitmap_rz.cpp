// Scanned Z-report frames to a capture-set member.
#include "main/bitmap_rz.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "main/pastas_run.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"

namespace kestro::ordalix {
namespace {

struct CodigoModelo {
  const char* codigo;
  const char* modelo;
};
const CodigoModelo kModelos[] = {
    {"10053", "QM510"},   {"10054", "QM3310T"}, {"10058", "QM510_USB"}, {"10059", "QM720_L"}, {"10060", "QM720_H"},
    {"10061", "QM720_M"}, {"10062", "BRIV_3"},  {"10063", "BRIV_1"},    {"10064", "BRIV_2"},
};

constexpr int kCampoSerie = 64;
constexpr size_t kMaiorSerie = 30;
constexpr size_t kMenorSerie = 6;

ResultadoBitmap Erro(int codigo, const char* etapa, int numero) {
  return {codigo, std::string("Erro no Binário RZ [") + etapa + "] (" + std::to_string(numero) + ")"};
}

std::string Apara(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The first bytes of a stream file; false (errno set) when it does not open or read.
bool LePrimeiros(const std::string& caminho, size_t n, std::string& bytes, bool& abriu) {
  std::ifstream f(platform::ResolvePath(caminho), std::ios::binary);
  abriu = f.is_open();
  if (!abriu) return false;
  bytes.assign(n, '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(f.gcount()));
  return !f.bad();
}

}  // namespace

bool NomeModelo(const std::string& codigo, std::string& modelo) {
  for (const auto& m : kModelos)
    if (codigo == m.codigo) {
      modelo = m.modelo;
      return true;
    }
  return false;
}

std::string CampoRegistro(std::string_view dados, int campo, size_t limite) {
  size_t inicio = 0;
  for (int i = 1; i < campo; ++i) {
    const size_t fim = dados.find('\xFF', inicio);
    if (fim == std::string_view::npos) return {};
    inicio = fim + 1;
  }
  if (inicio >= dados.size()) return {};
  const size_t fim = dados.find('\xFF', inicio);
  const size_t n = (fim == std::string_view::npos ? dados.size() : fim) - inicio;
  return std::string(dados.substr(inicio, std::min(n, limite)));
}

ResultadoBitmap DesempacotaBitmapRZ(Driver& driver, const unsigned char* quadros, int tamanho) {
  const std::string rz = CaminhoTemp("rz.bin");
  const std::string pasta = CaminhoTemp("qm510\\ReducaoZ\\");
  platform::RemoveFile(rz);
  {
    errno = 0;
    FILE* f = platform::CreateWorkStream(rz, "wb");
    if (f == nullptr) return Erro(1, "01", errno);
    const size_t n = tamanho > 0 && quadros != nullptr ? static_cast<size_t>(tamanho) : 0;
    const bool escrito = std::fwrite(quadros, 1, n, f) == n;
    if (std::fclose(f) != 0 || !escrito) return Erro(2, "02", errno);
  }
  // Beneath the work folder the run or the import prepared, never the work folder again.
  platform::CreateWorkSubfolders(CaminhoTemp(""), "qm510\\ReducaoZ\\");
  // Streams of an earlier scan must not pass for this one's when the decompression fails.
  platform::RemoveFile(pasta + "mfd1.bin");
  platform::RemoveFile(pasta + "mfd2.bin");
  try {
    driver.DescompactarPFD(rz.c_str(), pasta.c_str());
  } catch (...) {
    return {1, "Erro no Binário RZ [03]"};
  }
  std::string bytes;
  bool abriu = false;
  errno = 0;
  if (!LePrimeiros(pasta + "mfd1.bin", 5, bytes, abriu)) return Erro(1, abriu ? "05" : "04", errno);
  std::string modelo;
  // A code outside the table gives no model, and so no name the stored sets accept.
  if (bytes.size() < 5 || !NomeModelo(bytes, modelo)) return Erro(1, "05", errno);
  errno = 0;
  if (!LePrimeiros(pasta + "mfd2.bin", 1200, bytes, abriu)) return Erro(1, abriu ? "07" : "06", errno);
  // The serial number becomes a file name: blanks trimmed, then letters and digits only.
  const std::string serie = Apara(CampoRegistro(bytes, kCampoSerie, kMaiorSerie));
  if (serie.size() < kMenorSerie ||
      !std::all_of(serie.begin(), serie.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
    return Erro(1, "08", 0);
  return {0, ".\\mfd\\" + modelo + "_" + serie + ".5"};
}

}  // namespace kestro::ordalix
