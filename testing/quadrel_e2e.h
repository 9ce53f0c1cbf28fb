// Quadrel end to end: the real program and libraries copied into an installation folder of
// the test's own ("inst"), run as a separate process, and the record files it writes read back.
// For the console tests, which define KESTRO_AMOSTRA_TOOL.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "testing/conjunto_completo.h"
#include "testing/files.h"
#include "testing/instalacao.h"

namespace testkit {

class QuadrelE2EBase : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("inst/mfd");
    Install("inst", {"Quadrel", "libquadrel.so", "KestroD.so", "KestroDec.so", "libplatform.so", "Template_MFD.mdb",
                     "Template_Z.mdb", "Template_Ato_COTEPE_17.mdb"});
  }

  // Runs Quadrel with the arguments; its exit code, and its output in saida.
  int Roda(const std::string& argumentos) { return RodaComando("inst/Quadrel " + argumentos + " </dev/null 2>&1"); }

  // Runs Quadrel on the set QM510_12345678 with these streams, in a fresh output folder.
  int RodaMembros(const std::string& um, const std::string& dois) {
    WriteFile("inst/mfd/QM510_12345678.1", um);
    WriteFile("inst/mfd/QM510_12345678.2", dois);
    std::filesystem::remove_all("inst/Saida");
    return Roda("QM510_12345678 -nfsp -ad0");
  }

  int RodaComando(const std::string& comando) {
    FILE* p = popen(comando.c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    saida.clear();
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) saida.append(buffer, n);
    const int estado = pclose(p);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

  // A sample capture set made by the test kit's writer into the capture folder; its two
  // streams (".1", ".2") as written.
  static std::pair<std::string, std::string> Amostra(const std::string& nome, int dias, int cupons) {
    const std::string comando = std::string(KESTRO_AMOSTRA_TOOL) + " inst/mfd " + nome + " " +
                                std::to_string(dias) + " " + std::to_string(cupons);
    if (std::system(comando.c_str()) != 0) {
      ADD_FAILURE() << comando;
      return {};
    }
    const std::string base = "inst/mfd/" + nome;
    if (!std::filesystem::exists(base + ".1") || !std::filesystem::exists(base + ".2")) return {};
    return {ReadFile(base + ".1"), ReadFile(base + ".2")};
  }

  // The output folder's files whose names start with `prefixo`.
  static std::vector<std::filesystem::path> Arquivos(const std::string& prefixo) {
    std::vector<std::filesystem::path> achados;
    const std::filesystem::path pasta = "inst/Saida/QM510/12345678";
    if (!std::filesystem::is_directory(pasta)) return achados;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
      if (e.path().filename().string().rfind(prefixo, 0) == 0) achados.push_back(e.path());
    return achados;
  }

  std::string saida;
};

// The record lines, in order, of a run's joined file ("CTP") and of each day file (by its
// name); the header records E01, E02 and E11 and the signature lines left out, as they tell
// of the run rather than of the documents.
inline std::map<std::string, std::vector<std::string>> LinhasEmOrdem() {
  std::map<std::string, std::vector<std::string>> arquivos;
  const std::filesystem::path pasta = "inst/Saida/QM510/12345678";
  if (!std::filesystem::is_directory(pasta)) return arquivos;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    const bool dia = nome.rfind("QZ", 0) == 0;
    if (!dia && nome.rfind("CTP_", 0) != 0) continue;
    auto& linhas = arquivos[dia ? nome : "CTP"];
    const std::string texto = ReadFile(e.path().string());
    for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2) {
      const std::string l = texto.substr(inicio, fim - inicio);
      if (l.rfind("E01", 0) == 0 || l.rfind("E02", 0) == 0 || l.rfind("E11", 0) == 0 || l.rfind("EAD", 0) == 0) continue;
      linhas.push_back(l);
    }
  }
  return arquivos;
}

// The same, each file's lines as a set.
inline std::map<std::string, std::set<std::string>> LinhasPorArquivo() {
  std::map<std::string, std::set<std::string>> arquivos;
  for (const auto& [nome, deste] : LinhasEmOrdem()) arquivos[nome].insert(deste.begin(), deste.end());
  return arquivos;
}

// The same as one set, each line of a day file with the file's name before it.
inline std::set<std::string> LinhasDosDocumentos() {
  std::set<std::string> linhas;
  for (const auto& [nome, deste] : LinhasEmOrdem())
    for (const std::string& l : deste) linhas.insert(nome == "CTP" ? l : nome + "|" + l);
  return linhas;
}

// The COO of a document's line in the record files (a day file's name before it taken off);
// empty for lines of no document.
inline std::string CooDaLinha(std::string l);

// The COOs the documents' lines carry.
inline std::set<int> Coos(const std::set<std::string>& linhas) {
  std::set<int> coos;
  for (const std::string& l : linhas)
    if (const std::string coo = CooDaLinha(l); !coo.empty()) coos.insert(std::stoi(coo));
  return coos;
}

// The COOs the last run wrote; each of its lines must be one of `todas` (the sound runs' lines).
inline std::set<int> CoosEscritos(const std::set<std::string>& todas);

// The sample's day files (3 days, 5 coupons a day: COO 101-109, 110-118, 119-127).
inline const char* const kDiasDaAmostra35[] = {"QZ145678.ACA", "QZ145678.BCA", "QZ145678.CCA"};
inline const char* DiaDaAmostra35(int coo) { return kDiasDaAmostra35[coo < 110 ? 0 : coo < 119 ? 1 : 2]; }

// After a damage that cost document `coo` alone: every other sound document written, no line of
// no sound run (`todas`), and every day file but `fora` as in the sound run (`som`).
inline void SoOPerdido(const std::set<int>& coosSom, const std::set<std::string>& todas,
                       const std::map<std::string, std::set<std::string>>& som, int coo, const std::string& fora);

// After a payment reversal was withdrawn: the coupon it changed (`alterado`) withdrawn and told, the
// coupons after it (`depois`) written, no line of no sound run (`som`).
inline void EstornoRetiradoComSeuCupom(const std::string& saida, const std::set<std::string>& som, int alterado,
                                       const std::set<int>& depois);

// After a damaged digit of the header's CRZ (read `lida` at `byte`) that the first two reductions
// put right to `certa`: told, nothing withdrawn, every line as the sound run (`som`).
inline void CRZDoCabecalhoCorrigido(const std::string& saida, const std::string& lida, const std::string& certa,
                                    size_t byte, const std::map<std::string, std::vector<std::string>>& som) {
  EXPECT_NE(saida.find("ATENCAO: CRZ " + lida + " do cabecalho corrigido para " + certa +
                       " pelas duas primeiras reducoes Z em QM510_12345678.1, byte " + std::to_string(byte)),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("retirad"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("onde a contagem chegou"), std::string::npos) << saida;
  EXPECT_EQ(LinhasEmOrdem(), som);
}

// Where each record's sync mark starts in a marked first stream, by the record's type, in order.
inline std::map<std::string, std::vector<size_t>> MarcasPorTipo(const std::string& um) {
  std::map<std::string, std::vector<size_t>> marcas;
  for (size_t i = um.find("\x16\x16\x16", 7); i != std::string::npos; i = um.find("\x16\x16\x16", i + 7))
    marcas[um.substr(i + 7, 3)].push_back(i);
  return marcas;
}

// Where the n-th record (from 0) of a type starts in the first stream, past its mark.
inline size_t InicioDoRegistro(const std::string& um, const std::string& tipo, int n) {
  constexpr size_t kMarca = 7;
  for (size_t i = um.find("\x16\x16\x16"); i != std::string::npos; i = um.find("\x16\x16\x16", i + kMarca))
    if (um.compare(i + kMarca, tipo.size(), tipo) == 0 && n-- == 0) return i + kMarca;
  return std::string::npos;
}

// `s` with one bit of its byte i turned.
inline std::string BitVirado(std::string s, size_t i, int bit) {
  s[i] = static_cast<char>(s[i] ^ (1 << bit));
  return s;
}

inline std::string CooDaLinha(std::string l) {
  l = l.substr(l.find('|') == std::string::npos ? 0 : l.find('|') + 1);
  if (l.rfind("E14", 0) == 0) return l.substr(52, 6);
  for (const char* tipo : {"E15", "E16", "E19", "E20", "E21"})
    if (l.rfind(tipo, 0) == 0) return l.substr(46, 6);
  return std::string();
}

// The old unmarked layout made of a marked first stream: its records without their sync marks
// (the version mark included).
inline std::string SemMarcas(const std::string& um) {
  std::string antigo;
  for (size_t i = 0, m; i < um.size(); i = m + 7) {
    m = std::min(um.find("\x16\x16\x16", i), um.size());
    antigo += um.substr(i, m - i);
  }
  return antigo;
}

// Quadrel runs on the sample (three days, five coupons a day) in the old unmarked layout: its
// first stream without marks, and its second.
class QuadrelSemMarcasBase : public QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    const auto [marcado, textos] = Amostra("QM510_12345678", 3, 5);
    um = SemMarcas(marcado);
    dois = textos;
  }

  // The sound run, told as the old layout always is (exit 2): its document lines and their COOs.
  void RodaSom() {
    ASSERT_EQ(RodaMembros(um, dois), 2) << saida;
    som = LinhasDosDocumentos();
    coosSom = Coos(som);
    ASSERT_EQ(coosSom.size(), 27u);
  }

  std::string um, dois;
  std::set<std::string> som;
  std::set<int> coosSom;
};

// Quadrel runs on the full set (two days, every record type) with its fiscal-memory image: the
// set, and the sound run's document lines.
class QuadrelConjuntoCompletoBase : public QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    c = MontaConjuntoCompleto(2);
    WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    ASSERT_EQ(RodaMembros(c.um, c.dois), 0) << saida;
    som = LinhasDosDocumentos();
  }

  ConjuntoCompleto c;
  std::set<std::string> som;
};

// Quadrel runs on the full set in the old unmarked layout: its first stream without marks, its
// second and its image as the set's.
class QuadrelSemMarcasCompletoBase : public QuadrelE2EBase {
 protected:
  void SetUp() override {
    QuadrelE2EBase::SetUp();
    c = MontaConjuntoCompleto(2);
    WriteFile("inst/mfd/QM510_12345678.4", c.quatro);
    um = SemMarcas(c.um);
  }

  // The sound run, told as the old layout always is (exit 2): its document lines and their COOs.
  void RodaSom() {
    ASSERT_EQ(RodaMembros(um, c.dois), 2) << saida;
    som = LinhasDosDocumentos();
    coosSom = Coos(som);
    ASSERT_EQ(coosSom.size(), 22u);
  }

  // The first document of a type of a day, and where its type stands in the old layout.
  const DocumentoCapturado& Doc(int tipo, int dia = 0) const { return c.Primeiro(tipo, dia); }
  size_t Tipo(int tipo, int dia = 0) const;

  ConjuntoCompleto c;
  std::string um;
  std::set<std::string> som;
  std::set<int> coosSom;
};

// Where a document's type stands in the old layout made of the set.
inline size_t TipoSemMarcas(const ConjuntoCompleto& sa, const DocumentoCapturado& d) {
  size_t marcas = 0;
  for (size_t i = sa.um.find("\x16\x16\x16"); i != std::string::npos && i <= d.inicio1; i = sa.um.find("\x16\x16\x16", i + 7))
    ++marcas;
  return d.inicio1 + 7 - 7 * marcas;
}
inline size_t QuadrelSemMarcasCompletoBase::Tipo(int tipo, int dia) const { return TipoSemMarcas(c, Doc(tipo, dia)); }

inline std::set<int> CoosEscritos(const std::set<std::string>& todas) {
  std::set<int> escritos;
  for (const std::string& l : LinhasDosDocumentos()) {
    EXPECT_EQ(todas.count(l), 1u) << "a line of no sound run: " << l;
    if (const std::string coo = CooDaLinha(l); !coo.empty()) escritos.insert(std::stoi(coo));
  }
  return escritos;
}

inline void SoOPerdido(const std::set<int>& coosSom, const std::set<std::string>& todas,
                       const std::map<std::string, std::set<std::string>>& som, int coo, const std::string& fora) {
  const std::set<int> escritos = CoosEscritos(todas);
  for (int n : coosSom) EXPECT_EQ(escritos.count(n), n == coo ? 0u : 1u) << "COO " << n;
  const auto dias = LinhasPorArquivo();
  for (const char* dia : kDiasDaAmostra35) {
    if (dia == fora) continue;
    ASSERT_EQ(dias.count(dia), 1u) << dia;
    EXPECT_EQ(dias.at(dia), som.at(dia)) << dia;
  }
}

inline void EstornoRetiradoComSeuCupom(const std::string& saida, const std::set<std::string>& som, int alterado,
                                       const std::set<int>& depois) {
  EXPECT_NE(saida.find("Banco MFD " + std::to_string(alterado) +
                       ": documento retirado: o estorno de pagamento que o alterou foi retirado"),
            std::string::npos)
      << saida;
  const std::set<int> escritos = CoosEscritos(som);
  EXPECT_EQ(escritos.count(alterado), 0u) << "the coupon the reversal changed is written unchanged";
  for (const int d : depois) EXPECT_EQ(escritos.count(d), 1u) << "untouched coupon COO " << d << " lost";
}

}  // namespace testkit
