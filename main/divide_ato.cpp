// Ato COTEPE splitter per day of Z reductions.
#include "main/divide_ato.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/paths.h"

namespace kestro {
namespace {

constexpr char kAlfabeto[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr char kFabricante[] = "KESTRO AUTOMACAO    ";  // 20 characters
constexpr int kNaoEncontrado = -1;

// E01 field offsets.
constexpr size_t kE01Fabricante = 31, kE01Modelo = 51, kE01Serie = 18;
constexpr size_t kE01CrzIni = 115, kE01CrzFim = 121, kE01DataIni = 127, kE01DataFim = 135;
constexpr size_t kE01Tamanho = 143;

// Where each record keeps its key and how it is looked up.
struct RegraChave {
  size_t offset;
  bool porCoo;
};
RegraChave RegraDe(int tipo) {
  switch (tipo) {
    case 14: return {52, true};
    case 12: case 13: case 17: case 18: return {46, false};
    default: return {46, true};  // 15, 16, 19, 20, 21
  }
}

bool Zeros(const std::string& s, size_t pos, size_t n) {
  for (size_t i = pos; i < pos + n; ++i)
    if (s[i] != '0') return false;
  return true;
}

// A serial or model piece becomes part of a file name: only letters, digits and '_'.
bool NomeSeguro(const std::string& s) {
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_') return false;
  return true;
}

struct Mapeamento {
  int fd = -1;
  void* dados = MAP_FAILED;
  size_t tamanho = 0;
  ~Mapeamento() {
    if (dados != MAP_FAILED) munmap(dados, tamanho);
    if (fd >= 0) close(fd);
  }
};

class Divisor {
 public:
  Divisor(const std::string& pasta, std::vector<EntradaRZ>& lista, int tipo)
      : pasta_(pasta), lista_(lista), tipo_(tipo) {}

  ~Divisor() { FechaTodos(); }

  // Returns false for a malformed line.
  bool TrataLinha(std::string linha, int tipo) {
    if (tipo == 22) return true;  // the joined file's signature is not carried over
    if (tipo == 1) return TrataE01(linha);
    if (tipo <= 11) {
      GravaLinhaTodos(linha);
      return true;
    }
    const RegraChave regra = RegraDe(tipo);
    if (linha.size() < regra.offset + 6) return false;
    if (tipo == 13) {
      if (linha.size() < 72) return false;
      if (tipo_ == kTipoArquivoDF && Zeros(linha, 59, 13)) return true;
    } else if (tipo == 14) {
      if (linha.size() < 136) return false;
      if (linha[122] == 'S') {
        linha.replace(123, 13, 13, '0');
        if (tipo_ == kTipoArquivoDF) {
          linha.replace(66, 14, 14, '0');
          linha.replace(108, 14, 14, '0');
        }
      }
      if (Zeros(linha, 80, 13)) linha[93] = ' ';
      if (Zeros(linha, 94, 13)) linha[107] = ' ';
    } else if (tipo == 15) {
      if (linha.size() < 251) return false;
      if (linha[230] == 'S') {
        linha.replace(231, 7, 7, '0');
        linha.replace(238, 13, 13, '0');
      }
    }
    const int indice = LocalizaRZ(linha.substr(regra.offset, 6), regra.porCoo);
    if (indice != kNaoEncontrado) GravaLinhaRZ(indice, linha);
    return true;
  }

  // Closes every file; deletes the files whose owner carries an error. With descarta
  // set (a malformed input), every file made so far is deleted.
  void Encerra(bool descarta) {
    FechaTodos();
    for (auto& e : lista_) {
      if (!e.dono || e.arquivo < 0) continue;
      if (descarta || e.erro) std::remove(platform::ResolvePath(pasta_ + e.nomeArquivo).c_str());
    }
  }

 private:
  void FechaTodos() {
    for (auto& f : arquivos_)
      if (f != nullptr) {
        std::fclose(f);
        f = nullptr;
      }
  }

  int LocalizaRZ(const std::string& chave, bool porCoo) const {
    for (size_t i = 1; i < lista_.size(); ++i) {
      if (porCoo ? lista_[i].coo >= chave : lista_[i].crz == chave) return static_cast<int>(i);
    }
    return kNaoEncontrado;
  }

  void MarcaErro(size_t indice, const char* texto) {
    lista_[indice].erro = true;
    lista_[indice].textoErro = texto;
    // The file belongs to the day's first reduction: it must not survive a failed write.
    const int arquivo = lista_[indice].arquivo;
    for (auto& e : lista_)
      if (e.dono && e.arquivo == arquivo && arquivo >= 0 && !e.erro) {
        e.erro = true;
        e.textoErro = texto;
      }
  }

  void GravaLinhaRZ(size_t indice, const std::string& linha) {
    EntradaRZ& e = lista_[indice];
    if (e.erro || e.arquivo < 0 || arquivos_[e.arquivo] == nullptr) return;
    if (std::fwrite(linha.data(), 1, linha.size(), arquivos_[e.arquivo]) != linha.size())
      MarcaErro(indice, "Erro ao gravar");
  }

  void GravaLinhaTodos(const std::string& linha) {
    for (size_t i = 1; i < lista_.size(); ++i)
      if (lista_[i].dono && lista_[i].arquivo >= 0) GravaLinhaRZ(i, linha);
  }

  bool TrataE01(std::string linha) {
    if (linha.size() < kE01Tamanho) return false;
    linha.replace(kE01Fabricante, 20, kFabricante);
    const char digitoModelo = linha.compare(kE01Modelo, 5, "QM510") == 0 ? '1' : '2';
    const std::string serie = linha.substr(kE01Serie, 5);
    const std::string crzIni = linha.substr(kE01CrzIni, 6);
    const std::string crzFim = linha.substr(kE01CrzFim, 6);
    std::string copia = linha;
    std::string primeiroCrzDia;
    for (size_t i = 1; i < lista_.size(); ++i) {
      EntradaRZ& e = lista_[i];
      if (e.crz < crzIni || e.crz > crzFim) continue;
      const EntradaRZ& anterior = lista_[i - 1];
      e.nomeArquivo = NomeSeguro(serie) ? NomeArquivoDia(digitoModelo, serie, e.dataMovimento) : "";
      e.dono = true;
      const bool mesmoDia = e.dataMovimento == anterior.dataMovimento;
      if (e.nomeArquivo.empty() || (mesmoDia && anterior.arquivo < 0)) {
        e.textoErro = "Erro ao criar";
        e.erro = true;
        if (mesmoDia) e.dono = false;
        continue;
      }
      if (!mesmoDia) {
        FILE* f = std::fopen(platform::ResolvePath(pasta_ + e.nomeArquivo).c_str(), "wb");
        if (f == nullptr) {
          e.textoErro = "Erro ao criar";
          e.erro = true;
          continue;
        }
        arquivos_.push_back(f);
        e.arquivo = static_cast<int>(arquivos_.size() - 1);
      } else {
        e.arquivo = anterior.arquivo;
        e.dono = false;
      }
      const bool diaContinua = i + 1 < lista_.size() && lista_[i + 1].dataMovimento == e.dataMovimento;
      if (diaContinua) {
        if (!mesmoDia) primeiroCrzDia = e.crz;
        continue;
      }
      if (!mesmoDia) primeiroCrzDia = e.crz;
      copia.replace(kE01CrzIni, 6, primeiroCrzDia);
      copia.replace(kE01CrzFim, 6, e.crz);
      copia.replace(kE01DataIni, 8, e.dataMovimento);
      copia.replace(kE01DataFim, 8, e.dataMovimento);
      GravaLinhaRZ(i, copia);
    }
    return true;
  }

  std::string pasta_;
  std::vector<EntradaRZ>& lista_;
  int tipo_;
  std::vector<FILE*> arquivos_;
};

// Record type of a line: 1..21, 22 for "EAD", 0 for a malformed line.
int TipoRegistro(const char* linha, size_t tamanho) {
  if (tamanho < 3 || linha[0] != 'E') return 0;
  if (linha[1] == 'A' && linha[2] == 'D') return 22;
  int valor = 0;
  size_t i = 1;
  while (i < 3 && linha[i] == ' ') ++i;
  bool algum = false;
  while (i < 3 && std::isdigit(static_cast<unsigned char>(linha[i]))) {
    valor = valor * 10 + (linha[i] - '0');
    algum = true;
    ++i;
  }
  return algum && valor >= 1 && valor <= 21 ? valor : 0;
}

}  // namespace

EntradaRZ EntradaDeGetRZ(const std::string& vinte) {
  EntradaRZ e;
  const std::string s = vinte.size() >= 20 ? vinte.substr(0, 20) : vinte + std::string(20 - vinte.size(), ' ');
  e.coo = s.substr(0, 6);
  e.dataMovimento = s.substr(6, 8);
  e.crz = s.substr(14, 6);
  return e;
}

size_t TamanhoLinha(const char* inicio, size_t restante) {
  for (size_t i = 0; i < restante; ++i) {
    if (inicio[i] == '\r') return (i + 1 < restante && inicio[i + 1] == '\n') ? i + 2 : i + 1;
    if (inicio[i] == '\n') return i;
  }
  return restante;
}

std::string NomeArquivoDia(char digitoModelo, const std::string& cincoSerie, const std::string& data) {
  if (data.size() != 8) return "";
  for (char c : data)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  const int ano = std::stoi(data.substr(0, 4));
  const int mes = std::stoi(data.substr(4, 2));
  const int dia = std::stoi(data.substr(6, 2));
  if (ano < 2000 || ano > 2031 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return "";
  std::string nome = "QZ";
  nome += digitoModelo;
  nome += cincoSerie;
  nome += '.';
  nome += kAlfabeto[dia];
  nome += kAlfabeto[mes];
  nome += kAlfabeto[ano - 2000];
  return nome;
}

bool DivideAtoPorRZ(const std::string& entrada, const std::string& pastaSaida, std::string& textoErro,
                    std::vector<EntradaRZ>& lista, int tipoArquivo,
                    const std::function<void()>& bombeiaMensagens) {
  Mapeamento m;
  m.fd = open(platform::ResolvePath(entrada).c_str(), O_RDONLY);
  if (m.fd < 0) {
    textoErro = "Erro ao abrir (1)";
    return false;
  }
  struct stat st {};
  if (fstat(m.fd, &st) != 0 || st.st_size <= 0) {
    textoErro = "Erro ao abrir (2)";
    return false;
  }
  m.tamanho = static_cast<size_t>(st.st_size);
  m.dados = mmap(nullptr, m.tamanho, PROT_READ, MAP_PRIVATE, m.fd, 0);
  if (m.dados == MAP_FAILED) {
    textoErro = "Erro ao abrir (3)";
    return false;
  }
  for (auto& e : lista) {
    e.arquivo = -1;
    e.dono = false;
    e.erro = false;
  }
  Divisor divisor(pastaSaida, lista, tipoArquivo);
  const char* base = static_cast<const char*>(m.dados);
  size_t pos = 0;
  int numeroLinha = 0;
  while (pos < m.tamanho) {
    if (bombeiaMensagens) bombeiaMensagens();
    ++numeroLinha;
    const size_t tamanho = TamanhoLinha(base + pos, m.tamanho - pos);
    const int tipo = TipoRegistro(base + pos, tamanho);
    if (tipo == 0 || !divisor.TrataLinha(std::string(base + pos, tamanho), tipo)) {
      divisor.Encerra(true);
      textoErro = "Erro na linha " + std::to_string(numeroLinha);
      return false;
    }
    pos += tamanho;
  }
  divisor.Encerra(false);
  return true;
}

}  // namespace kestro
