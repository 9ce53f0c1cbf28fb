// Damage and loss report of a capture set.
#include "main/relatorio_mfd.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/paths.h"

namespace kestro {

const TextosRelatorio kTextosOrdalix = {
    "ATENÇÃO!!! MFD DANIFICADA.\r\nForam gerados arquivos parciais!\r\n"
    "CONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD\r\n",
    "ATENÇÃO!!! MFD COM PERDA DE DADOS!\r\nCONSULTE UMA AUTORIZADA PALVO KESTRO\r\nPARA SUBSTITUIÇÃO DA MFD",
    "\r\nATENCAO!!! TROCA DA VERSAO DE SB REALIZADA EM\r\nDESACORDO COM O PROCEDIMENTO!\r\n"
    "OS DADOS DE UMA RZ FORAM PERDIDOS.",
};

std::optional<std::string> RelatorioStatusMFD(std::string_view s, const TextosRelatorio& t) {
  if (s.size() != 52) return std::nullopt;
  uint32_t w[13];
  for (int i = 0; i < 13; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + 4 * i;
    w[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  if (static_cast<int32_t>(w[0]) < 0x8100) return std::nullopt;
  const uint32_t flags = w[0] & 0xFFF;
  std::string r;
  if (flags & 0x100) r += t.danificada;
  if (flags & 0x400) {
    if (!(flags & 0x100)) r += t.perda;
    r += "\r\nNumero de eventos perdidos: " + std::to_string(w[2]);
    // Words by label: RZ, CF, CF CAN, CNF, CNF CAN, RG, LX, CCD, LMF, events without COO.
    const std::pair<const char*, int> linhas[] = {{"   RZ: ", 3},  {"   CF: ", 4},      {"   CF CAN: ", 6},
                                                  {"   CNF: ", 5}, {"   CNF CAN: ", 7}, {"   RG: ", 8},
                                                  {"   LX: ", 9},  {"   CCD: ", 10},    {"   LMF: ", 11},
                                                  {"   Sem COO: ", 12}};
    for (const auto& [rotulo, palavra] : linhas) r += std::string("\r\n") + rotulo + std::to_string(w[palavra]);
    r += " (Eventos que nao emitem DOC)\r\n";
  }
  if ((flags & 0x800) && t.troca != nullptr) r += t.troca;
  return r;
}

std::optional<std::string> RelatorioConjunto(const std::string& pasta, const std::string& base,
                                             const TextosRelatorio& textos) {
  std::ifstream in(platform::ResolvePath(pasta + base + ".3"), std::ios::binary);
  if (!in) return std::nullopt;
  std::string conteudo(53, '\0');
  in.read(conteudo.data(), 53);
  if (in.bad()) return std::nullopt;
  conteudo.resize(static_cast<size_t>(in.gcount()));
  return RelatorioStatusMFD(conteudo, textos);
}

std::vector<std::string> AvisosDanosCaptura(const DanosDecodificacao& danos, const std::string& membro1,
                                            const std::string& membro2) {
  int32_t fluxo = 0;
  int64_t corte = 0, ignorados = 0, primeiro = 0;
  char avisos[1024] = {};
  std::vector<std::string> linhas;
  if (!danos || danos(&fluxo, &corte, &ignorados, &primeiro, avisos, sizeof avisos) == 0) return linhas;
  // Offsets count bytes of the stream as the decoder read it: a member's copy byte for byte,
  // or a Z report's stream once decompressed.
  if (fluxo != 0)
    linhas.push_back("ATENCAO: captura cortada em " + (fluxo == 1 ? membro1 : membro2) + ", byte " +
                     std::to_string(corte));
  if (ignorados != 0)
    linhas.push_back("ATENCAO: registros ignorados em " + membro1 + ": " + std::to_string(ignorados) +
                     " bytes danificados a partir do byte " + std::to_string(primeiro));
  // In the other warnings a byte 0x01 or 0x02 stands for the member of stream 1 or 2.
  std::string texto;
  for (const char* c = avisos; *c != '\0'; ++c) {
    if (*c == '\x01') texto += membro1;
    else if (*c == '\x02') texto += membro2;
    else texto += *c;
  }
  for (size_t inicio = 0, fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    linhas.push_back("ATENCAO: " + texto.substr(inicio, fim - inicio));
  return linhas;
}

namespace {

// The records of a type in a joined record file, one line each, read a line at a time: the
// detail tape's file may be hundreds of megabytes.
template <class F>
void ParaCadaRegistro(std::istream& texto, std::string_view tipo, F f) {
  for (std::string linha; std::getline(texto, linha);) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.compare(0, tipo.size(), tipo) == 0) f(std::string_view(linha));
  }
}

}  // namespace

std::array<char, 20> CampoTodasReducoes() {
  std::array<char, 20> campo{};
  campo[0] = '3';
  return campo;
}

namespace {

// Whether a reduction lies in a reading interval of the tape's header: "0" and the COO, "2"
// and the date (yyyymmdd, its first digit), any other first digit "3" and the CRZ.
bool NoIntervalo(const ReducaoImagem& r, std::string_view ini, std::string_view fim) {
  const auto numero = [](std::string_view t) { return std::strtoll(std::string(t).c_str(), nullptr, 10); };
  if (ini.empty() || fim.empty()) return true;
  if (ini[0] == '0') return numero(r.coo) >= numero(ini) && numero(r.coo) <= numero(fim);
  if (ini[0] == '2') return r.data >= ini && r.data <= fim;
  return numero(r.crz) >= numero(ini) - 30000000 && numero(r.crz) <= numero(fim) - 30000000;
}

}  // namespace

namespace {

// The CRZ of the tape's last reduction (E16 "RZ": its CRZ at offset 68, "RZ" at 74); empty
// when it holds none.
std::string UltimaReducaoDaFita(std::istream& registrosFita) {
  std::string ultima;
  ParaCadaRegistro(registrosFita, "E16", [&ultima](std::string_view l) {
    if (l.size() >= 76 && l.substr(74, 2) == "RZ" && std::string(l.substr(68, 6)) > ultima) ultima = l.substr(68, 6);
  });
  return ultima;
}

// The image's reductions after the tape's last one. E12: CRZ at 46, COO at 52, movement date
// (yyyymmdd) at 64.
std::vector<ReducaoImagem> ReducoesDepoisDe(std::istream& registrosImagem, const std::string& ultima) {
  std::vector<ReducaoImagem> depois;
  ParaCadaRegistro(registrosImagem, "E12", [&](std::string_view l) {
    if (l.size() < 72 || std::string(l.substr(46, 6)) <= ultima) return;
    depois.push_back({std::string(l.substr(46, 6)), std::string(l.substr(52, 6)), std::string(l.substr(64, 8))});
  });
  return depois;
}

std::vector<ReducaoImagem> NoIntervaloDaFita(std::vector<ReducaoImagem> reducoes, const std::array<char, 20>& intervalo) {
  const std::string_view campo(intervalo.data(), intervalo.size());
  const std::string_view ini = campo.substr(2, 8), fim = campo.substr(11, 8);
  std::erase_if(reducoes, [&](const ReducaoImagem& r) { return !NoIntervalo(r, ini, fim); });
  return reducoes;
}

std::optional<CoosAusentes> CoosDepoisDaFita(const std::vector<ReducaoImagem>& depois,
                                             const std::array<char, 20>& intervalo, int64_t ultimoCoo) {
  const std::string_view campo(intervalo.data(), intervalo.size());
  if (campo[2] != '0' || ultimoCoo < 0) return std::nullopt;
  const auto numero = [](std::string_view t) { return std::strtoll(std::string(t).c_str(), nullptr, 10); };
  constexpr int64_t kVolta = 1000000;
  const int64_t ini = numero(campo.substr(2, 8)), fim = numero(campo.substr(11, 8));
  // A reading over the counter's wrap counts what follows the wrap in the next million; there a
  // COO past the reading's end may also be one before its start, and shows nothing.
  const bool volta = fim < ini;
  const auto posicao = [&](int64_t coo) { return volta && coo < ini ? coo + kVolta : coo; };
  const int64_t ultimo = posicao(ultimoCoo % kVolta), ate = volta ? fim + kVolta : fim;
  if (ultimo >= ate) return std::nullopt;
  const auto conta = [&](const ReducaoImagem& r) {
    const int64_t coo = posicao(numero(r.coo));
    return coo > ultimo && !(volta && coo > ate);
  };
  int64_t alcance = ultimo;
  for (const ReducaoImagem& r : depois)
    if (conta(r)) alcance = std::max(alcance, posicao(numero(r.coo)));
  const int64_t primeiro = std::max(ultimo + 1, ini), derradeiro = std::min(ate, alcance);
  if (primeiro > derradeiro) return std::nullopt;
  // The first reduction that shows every one of them issued.
  const ReducaoImagem* prova = nullptr;
  for (const ReducaoImagem& r : depois)
    if (conta(r) && posicao(numero(r.coo)) >= derradeiro) {
      prova = &r;
      break;
    }
  if (prova == nullptr) return std::nullopt;
  char a[8], b[8];
  std::snprintf(a, sizeof a, "%06lld", static_cast<long long>(primeiro % kVolta));
  std::snprintf(b, sizeof b, "%06lld", static_cast<long long>(derradeiro % kVolta));
  return CoosAusentes{a, b, *prova};
}

std::string DataImagem(const ReducaoImagem& r) {
  return r.data.substr(6, 2) + "/" + r.data.substr(4, 2) + "/" + r.data.substr(0, 4);
}

std::string OndeCortada(const std::string& membro1, const std::string& caminho1, bool danificada) {
  if (danificada) return "";
  std::error_code erro;
  const auto tamanho = std::filesystem::file_size(platform::ResolvePath(caminho1), erro);
  return "captura cortada em " + membro1 + ", byte " + std::to_string(erro ? 0 : tamanho) + ": ";
}

}  // namespace

std::vector<ReducaoImagem> ReducoesAlemDaFita(std::istream& registrosImagem, std::istream& registrosFita,
                                              const std::array<char, 20>& intervalo) {
  return NoIntervaloDaFita(ReducoesDepoisDe(registrosImagem, UltimaReducaoDaFita(registrosFita)), intervalo);
}

std::optional<CoosAusentes> CoosAlemDaFita(std::istream& registrosImagem, std::istream& registrosFita,
                                           const std::array<char, 20>& intervalo, int64_t ultimoCoo) {
  return CoosDepoisDaFita(ReducoesDepoisDe(registrosImagem, UltimaReducaoDaFita(registrosFita)), intervalo,
                          ultimoCoo);
}

std::vector<ReducaoImagem> ReducoesAlemDaFitaNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                                     const std::array<char, 20>& intervalo) {
  std::ifstream imagem(platform::ResolvePath(pastaImagem + "E12.txt"), std::ios::binary);
  std::ifstream fita(platform::ResolvePath(pasta + "Ato.txt"), std::ios::binary);
  return ReducoesAlemDaFita(imagem, fita, intervalo);
}

FaltasDaFita FaltasDaFitaNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                 const std::array<char, 20>& intervalo, int64_t ultimoCoo) {
  std::ifstream imagem(platform::ResolvePath(pastaImagem + "E12.txt"), std::ios::binary);
  std::ifstream fita(platform::ResolvePath(pasta + "Ato.txt"), std::ios::binary);
  // The tape's file may be hundreds of megabytes: read once.
  std::vector<ReducaoImagem> depois = ReducoesDepoisDe(imagem, UltimaReducaoDaFita(fita));
  // The decode's count reached the reduction: the tape held it.
  for (ReducaoImagem& r : depois)
    r.lidaNaFita = ultimoCoo >= 0 && std::strtoll(r.coo.c_str(), nullptr, 10) <= ultimoCoo % 1000000;
  FaltasDaFita faltas;
  faltas.reducoes = NoIntervaloDaFita(depois, intervalo);
  // A missing reduction of the interval already tells the cut.
  if (faltas.reducoes.empty()) faltas.coos = CoosDepoisDaFita(depois, intervalo, ultimoCoo);
  return faltas;
}

std::string AvisoFaltasDaFita(const FaltasDaFita& faltas, const std::string& membro1, const std::string& caminho1,
                              bool danificada) {
  if (!faltas.reducoes.empty()) return AvisoReducaoAusente(faltas.reducoes, membro1, caminho1, danificada);
  if (!faltas.coos) return {};
  const CoosAusentes& c = *faltas.coos;
  const bool um = c.primeiro == c.ultimo;
  const std::string coos = um ? "o COO " + c.primeiro + " da leitura nao esta"
                              : "os COO " + c.primeiro + " a " + c.ultimo + " da leitura nao estao";
  return "ATENCAO: " + OndeCortada(membro1, caminho1, danificada) + coos +
         " na MFD, e a memoria fiscal traz a reducao Z CRZ " + c.prova.crz + " (COO " + c.prova.coo + ", " +
         DataImagem(c.prova) + ") emitida depois " + (um ? "dele" : "deles");
}

namespace {

// The rate totalizers records name, by their position in the rate table: E13 (a reduction's
// totalizers) at 52 and E15 (an item's) at 223, each the position's two digits, "T" or "S" and
// the rate's four digits.
using AliquotasPorPosicao = std::map<std::string, std::set<std::string>>;
void AliquotasNomeadas(std::istream& registros, AliquotasPorPosicao& aliquotas) {
  const auto digitos = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (std::string linha; std::getline(registros, linha);) {
    const size_t campo = linha.compare(0, 3, "E13") == 0 ? 52 : linha.compare(0, 3, "E15") == 0 ? 223 : 0;
    if (campo == 0 || linha.size() < campo + 7) continue;
    const std::string_view t = std::string_view(linha).substr(campo, 7);
    if (digitos(t.substr(0, 2)) && (t[2] == 'T' || t[2] == 'S') && digitos(t.substr(3, 4)))
      aliquotas[std::string(t.substr(0, 2))].insert(std::string(t.substr(2)));
  }
}

std::string AliquotaLegivel(const std::string& codigo) {
  return codigo.substr(0, 3) + "," + codigo.substr(3, 2) + "%";
}

}  // namespace

std::vector<std::string> AvisosAliquotasNaPasta(const std::string& pasta, const std::string& pastaImagem,
                                                const std::string& membro1, const std::string& caminho1,
                                                const std::set<std::string>& mantidas) {
  AliquotasPorPosicao daImagem, daFita;
  {
    std::ifstream imagem(platform::ResolvePath(pastaImagem + "E13.txt"), std::ios::binary);
    AliquotasNomeadas(imagem, daImagem);
    std::ifstream fita(platform::ResolvePath(pasta + "Ato.txt"), std::ios::binary);
    AliquotasNomeadas(fita, daFita);
  }
  // The header of the marked layout is fixed in stream 1: a mark and four bytes, the model (5),
  // the flags (7), the ECF number (3), counters (5 of 6, 3 of 4, 6, 2), then the 16 rates of 5.
  constexpr size_t kInicioAliquotas = 72;
  std::string cabecalho(kInicioAliquotas + 16 * 5, '\0');
  {
    std::ifstream um(platform::ResolvePath(caminho1), std::ios::binary);
    um.read(cabecalho.data(), static_cast<std::streamsize>(cabecalho.size()));
    cabecalho.resize(static_cast<size_t>(std::max<std::streamsize>(um.gcount(), 0)));
  }
  std::vector<std::string> avisos;
  for (const auto& [posicao, naFita] : daFita) {
    const auto naImagem = daImagem.find(posicao);
    // A position the image does not name may have been programmed after its last reduction.
    if (naImagem == daImagem.end() || naImagem->second.size() != 1 || mantidas.count(posicao) != 0) continue;
    const std::string& certa = *naImagem->second.begin();
    for (const std::string& codigo : naFita) {
      if (codigo == certa) continue;
      // The header's entry: its kind digit ('1' T, '2' S) and the rate.
      const std::string entrada = (codigo[0] == 'T' ? "1" : "2") + codigo.substr(1);
      const size_t inicio = kInicioAliquotas + 5 * (std::stoul(posicao) - 1);
      size_t k = 0;
      while (k < 4 && certa[k] == codigo[k]) ++k;
      const std::string onde = inicio + 5 <= cabecalho.size() && cabecalho.compare(inicio, 5, entrada) == 0
                                   ? " em " + membro1 + ", byte " + std::to_string(inicio + k) + ","
                                   : " em " + membro1;
      avisos.push_back("ATENCAO: aliquota " + posicao + " lida como " + AliquotaLegivel(codigo) + onde +
                       " onde a memoria fiscal traz " + AliquotaLegivel(certa) +
                       ": os itens nessa aliquota foram gravados com a aliquota lida");
    }
  }
  return avisos;
}

std::string AvisoReducaoAusente(const ReducaoImagem& r, const std::string& membro1, const std::string& caminho1,
                                bool danificada) {
  return "ATENCAO: " + OndeCortada(membro1, caminho1, danificada) + "a memoria fiscal traz a reducao Z CRZ " + r.crz +
         " (COO " + r.coo + ", " + DataImagem(r) + ") que a MFD nao traz";
}

std::string AvisoReducaoAusente(const std::vector<ReducaoImagem>& reducoes, const std::string& membro1,
                                const std::string& caminho1, bool danificada) {
  if (reducoes.empty()) return {};
  // After damage the decode told, a reduction its count reached was read and withdrawn: the
  // tape is not without it.
  if (danificada && reducoes.front().lidaNaFita) {
    std::vector<ReducaoImagem> alem;
    std::string retiradas;
    for (const ReducaoImagem& r : reducoes) {
      if (!r.lidaNaFita) {
        alem.push_back(r);
        continue;
      }
      retiradas += std::string(retiradas.empty() ? "" : ", ") + "CRZ " + r.crz + " (COO " + r.coo + ", " +
                   DataImagem(r) + ")";
    }
    const bool uma = retiradas.find(", CRZ") == std::string::npos;
    std::string aviso = "ATENCAO: a memoria fiscal traz " + std::string(uma ? "a reducao Z " : "as reducoes Z ") +
                        retiradas + ", que o dano avisado retirou da MFD";
    if (!alem.empty()) aviso += "; " + AvisoReducaoAusente(alem, membro1, caminho1, danificada).substr(9);
    return aviso;
  }
  std::string aviso = AvisoReducaoAusente(reducoes.front(), membro1, caminho1, danificada);
  if (reducoes.size() == 1) return aviso;
  // Every one the image has, so none is taken for the only one lost.
  std::string outras;
  for (size_t i = 1; i < reducoes.size(); ++i) {
    const ReducaoImagem& r = reducoes[i];
    outras += ", CRZ " + r.crz + " (COO " + r.coo + ", " + r.data.substr(6, 2) + "/" + r.data.substr(4, 2) + "/" +
              r.data.substr(0, 4) + ")";
  }
  const std::string traz = "a memoria fiscal traz a reducao Z CRZ ";
  aviso.replace(aviso.find(traz), traz.size(), "a memoria fiscal traz as reducoes Z CRZ ");
  aviso.insert(aviso.rfind(" que a MFD nao traz"), outras);
  return aviso;
}

}  // namespace kestro
