// Record files E1, E2, E4, E9, E11, E12 and E13 of a QM4400 image, and their join.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "images/antigos_util.h"
#include "images/consultas_antigas.h"
#include "images/conversores_antigos.h"
#include "images/hora_arquivo.h"
#include "images/qm190_registros.h"
#include "link/version_texts.h"
#include "mfd/arquivo_geral.h"
#include "platform/paths.h"

namespace kestro {
namespace {

// Event i starts at byte 8192 + 229 * i, so event 2 starts at 8650; walks stop after 4541 events
// even when no end mark comes.
constexpr size_t kEventos = 8192, kTamanhoEvento = 229;
constexpr int kMaxEventos = 4541;


// Pairs of a position, counted from 1, and a width; the test reads the E11 range {45, 78} as all
// zeros when the printer's answers are not taken.
constexpr Faixa kZ01[] = {{96, 3}, {99, 14}, {118, 12}};
constexpr Faixa kZ02[] = {{45, 14}, {233, 40}};
constexpr Faixa kZ04[] = {{45, 2}, {61, 14}, {89, 24}};
constexpr Faixa kZ09[] = {{45, 6}};
constexpr Faixa kZ11[] = {{45, 78}};
constexpr Faixa kZ12[] = {{45, 20}, {73, 14}};
constexpr Faixa kZ13[] = {{45, 8}, {60, 13}};
// The number after each name is the line width: E02's two digits at 271 end at 272, and E13's 13
// digits at 60 end at 72.
constexpr TipoRegistro kE01{"E01", 168, kZ01}, kE02{"E02", 272, kZ02}, kE04{"E04", 112, kZ04},
    kE09{"E09", 65, kZ09}, kE11{"E11", 136, kZ11}, kE12{"E12", 101, kZ12}, kE13{"E13", 72, kZ13};

// Paired by index with kOffsetsTotais: "F" is the 7-byte BCD value at event byte 63, and "DT" is
// the one at byte 21.
const char* const kNomesTotais[] = {"F", "I", "N", "DT", "DS", "Can-T", "Can-S", "AT", "AS"};
constexpr size_t kOffsetsTotais[] = {63, 70, 77, 21, 28, 35, 42, 49, 56};

// Le must run first, as every later step reads what it sets. MontaE01 must run before the line
// builders, which start each line from e01_ and copy its fields.
class ConversaoQM4400 {
 public:
  explicit ConversaoQM4400(const ImagemAntiga& img) : img_(img) {}

  // The record in use of a list area: the last before its end (byte `marca` 0xFF).
  const uint8_t* Vigente(size_t inicio, size_t tamanho, int maximo, size_t marca, int* contagem = nullptr) const {
    const uint8_t* vigente = nullptr;
    int n = 0;
    for (; n < maximo; ++n) {
      const uint8_t* r = img_.Registro(inicio + tamanho * static_cast<size_t>(n), tamanho);
      if (r == nullptr || r[marca] == 0xFF) break;
      vigente = r;
    }
    // Three records followed by one with 0xFF at byte `marca` give contagem 3 and the third
    // record; a null record stops the walk the same way, and a marked first record gives 0 and
    // null.
    if (contagem != nullptr) *contagem = n;
    return vigente;
  }

  const uint8_t* Evento(int i) const {
    return img_.Registro(kEventos + kTamanhoEvento * static_cast<size_t>(i), kTamanhoEvento);
  }

  template <class F>
  void Eventos(F f) const {
    for (int i = 0; i < kMaxEventos; ++i) {
      const uint8_t* e = Evento(i);
      // Events whose byte 0 is zero still reach f, and each caller skips them itself.
      if (e == nullptr || e[0] == 0xFF) return;
      f(e);
    }
  }

  void Le() {
    // Serial records are 8 bytes from 64, version records 16 bytes from 256, and user records 112
    // bytes from 768 with their mark at byte 16.
    serial_ = Vigente(64, 8, 40, 0);
    versao_ = Vigente(256, 16, 10, 0);
    usuario_ = Vigente(768, 112, 50, 16, &usuarios_);
    // All 50 slots are read, including those past the last user; a slot that Registro cannot give
    // gets 0xFFFF.
    for (size_t k = 0; k < croUsuarios_.size(); ++k) {
      const uint8_t* u = img_.Registro(768 + 112 * k, 112);
      croUsuarios_[k] = u != nullptr ? Kestro_Util_Le16BE(u + 8) : 0xFFFF;
    }
    const std::string serial = serial_ ? std::string(reinterpret_cast<const char*>(serial_), 8) : std::string(8, ' ');
    // completa_ decides whether E01, E02 and E11 take the printer's answers; the test shows it
    // false for a printer of another serial and for a silent one.
    completa_ = ConsultasAntigasAtuais().RespostasQM4400(serial, e8_, eb_, ed_);
  }

  void MontaE01(bool tdm) {
    GabaritoRegistro& g = e01_;
    g.Inicializa(kE01);
    if (serial_ != nullptr) {
      Kestro_Util_AjustaCampo(g.Campo(4, 20), serial_, 8);
      // A serial ending in a non-digit, such as "1234567A", leaves a blank at 11 and moves the "A"
      // to 24.
      if (serial_[7] < '0' || serial_[7] > '9') {
        g.Poe(11, " ");
        g.Poe(24, std::string(1, static_cast<char>(serial_[7])));
      }
    }
    g.Poe(25, "ECF-IF");
    g.Poe(32, "KESTRO VUZIDOVUR");
    g.Poe(52, "QM4400");
    const uint8_t semVersao[4] = {' ', ' ', ' ', ' '};
    Kestro_Util_VersaoSBTexto(g.Campo(72, 10), versao_ ? versao_ : semVersao);
    // Date and time come from the first user record. When that record is missing or has 0xFF or
    // zero at byte 0, they come from the first event whose byte 0 is not zero.
    const uint8_t* primeiro = img_.Registro(768, 112);
    if (primeiro == nullptr || primeiro[0] == 0xFF || primeiro[0] == 0) {
      primeiro = nullptr;
      Eventos([&](const uint8_t* e) {
        if (primeiro == nullptr && e[0] != 0) primeiro = e;
      });
    }
    if (primeiro != nullptr) {
      Kestro_Util_DataBCDTexto(g.Campo<8>(82), primeiro);
      Kestro_Util_HoraBCDTexto(g.Campo<6>(90), primeiro + 3);
    }
    if (completa_) Kestro_Util_NumeroECFCliche(g.Campo<3>(96), e8_, VarianteCliche::QM190);
    // usuario_ is the last user before the mark, so this is the current owner's CNPJ.
    if (usuario_ != nullptr) Kestro_Util_CNPJDoTexto(g.Campo<14>(99), usuario_ + 16, 48);
    PoeFimE01(g, tdm);
  }

  std::string LinhaE02() {
    GabaritoRegistro g;
    g.Inicializa(kE02, &e01_);
    g.Poe(45, e01_.Trecho(99, 14));
    if (usuario_ != nullptr) {
      Kestro_Util_IEDoTexto(g.Campo<14>(59), usuario_ + 16, 48);
      Kestro_Util_DataBCDTexto(g.Campo<8>(233), usuario_);
      Kestro_Util_HoraBCDTexto(g.Campo<6>(241), usuario_ + 3);
      Kestro_Util_Contador06(g.Campo<6>(247), usuario_ + 8, false);
      // The sum runs from the current user's counter at byte 8, with 9999 as the upper bound.
      Kestro_Util_SomaVendaBrutaCRZ_QM4400(g.Campo<18>(253), img_, kEventos, Kestro_Util_Le16BE(usuario_ + 8), 9999);
    }
    if (completa_) Kestro_Util_NomeEnderecoCliche(g.Campo<40>(73), g.Campo<120>(113), e8_, VarianteCliche::QM190);
    g.Poe(271, Numero(static_cast<unsigned>(usuarios_), 2));
    return std::string(g.Linha());
  }

  std::vector<std::string> LinhasE04() {
    std::vector<std::string> linhas;
    GabaritoRegistro g;
    // Only earlier users get an E4 line: two users give one line, and one user gives none, so the
    // caller then writes no E4.txt.
    for (int k = 1; k < usuarios_; ++k) {
      const uint8_t* u = img_.Registro(768 + 112 * static_cast<size_t>(k - 1), 112);
      g.Inicializa(kE04, &e01_);
      g.Poe(45, Numero(static_cast<unsigned>(k), 2));
      Kestro_Util_DataBCDTexto(g.Campo<8>(47), u);
      Kestro_Util_HoraBCDTexto(g.Campo<6>(55), u + 3);
      Kestro_Util_CNPJDoTexto(g.Campo<14>(61), u + 16, 48);
      Kestro_Util_IEDoTexto(g.Campo<14>(75), u + 16, 48);
      Kestro_Util_Contador06(g.Campo<6>(89), u + 8, false);
      // A user's range ends at the next user's start; k stays below usuarios_, which is at most
      // 50, so both indexes fit croUsuarios_.
      Kestro_Util_SomaVendaBrutaCRZ_QM4400(g.Campo<18>(95), img_, kEventos, croUsuarios_[static_cast<size_t>(k - 1)],
                                           croUsuarios_[static_cast<size_t>(k)]);
      linhas.emplace_back(g.Linha());
    }
    return linhas;
  }

  std::vector<std::string> LinhasE09() {
    std::vector<std::string> linhas;
    GabaritoRegistro g;
    Eventos([&](const uint8_t* e) {
      if (e[0] == 0 || e[14] != kTipoReinicio) return;
      g.Inicializa(kE09, &e01_);
      Kestro_Util_Contador06(g.Campo<6>(45), e + 8, false);
      Kestro_Util_DataBCDTexto(g.Campo<8>(51), e);
      Kestro_Util_HoraBCDTexto(g.Campo<6>(59), e + 3);
      linhas.emplace_back(g.Linha());
    });
    // Without a kTipoReinicio event, one bare E9 line still goes out.
    if (linhas.empty()) {
      g.Inicializa(kE09, &e01_);
      linhas.emplace_back(g.Linha());
    }
    return linhas;
  }

  std::string LinhaE11(const std::string& imagem) {
    GabaritoRegistro g;
    g.Inicializa(kE11, &e01_);
    if (completa_) {
      // Fields after each answer's ':'; an answer too short leaves its zeros.
      const auto copia = [&](const std::string& resposta, size_t pos, size_t desloc, size_t largura) {
        const size_t c = resposta.find(':');
        if (c != std::string::npos && c + desloc + largura <= resposta.size())
          g.Poe(pos, std::string_view(resposta).substr(c + desloc, largura));
      };
      // Fields leave ed_ out of order: in the test, "000444" at 54 past the ':' opens E11 at 45,
      // followed by the fields at 48, 12 and 18.
      copia(ed_, 45, 54, 6);
      copia(ed_, 51, 48, 6);
      copia(ed_, 57, 12, 6);
      copia(ed_, 63, 18, 6);
      copia(eb_, 105, 40, 18);
    }
    std::string data, hora;
    if (DataHoraCriacao(imagem, data, hora)) {
      g.Poe(123, data);
      g.Poe(131, hora);
    }
    return std::string(g.Linha());
  }

  void LinhasE12E13(bool curto, std::vector<std::string>& e12s, std::vector<std::string>& e13s) {
    GabaritoRegistro g12, g13;
    size_t usuario = 0;
    bool primeira = true;
    Eventos([&](const uint8_t* e) {
      // The user index moves up by one when an event's counter at byte 8 reaches the next user's
      // start, skipped events included: with starts 1 and 3, counter 1 gives user 1 and counter 3
      // gives user 2.
      if (usuario < croUsuarios_.size() && Kestro_Util_Le16BE(e + 8) >= croUsuarios_[usuario]) ++usuario;
      if (e[0] == 0 || e[14] >= 0xA0) return;
      g12.Inicializa(kE12, &e01_);
      PreencheE12(g12, e, e + 6, e + 8, e + 14, 7, static_cast<unsigned>(usuario));
      e12s.emplace_back(g12.Linha());
      MarcaReducaoE01(e01_, g12, primeira);
      // A reduction with an empty gross sale keeps its E12 line but gets no E13 group.
      if (Kestro_Util_ValorBCDVazio(e + 14, 7)) return;
      g13.Inicializa(kE13, &e01_);
      g13.Poe(45, g12.Trecho(45, 8));
      const auto linha = [&](const std::string& nome, const uint8_t* valor) {
        if (Kestro_Util_ValorBCDVazio(valor, 7)) return;
        std::string n = nome;
        n.resize(7, ' ');
        g13.Poe(53, n);
        Kestro_Util_BCDParaTexto13(g13.Campo<13>(60), valor, 7);
        e13s.push_back(curto ? LinhaE13Curta(g13) : std::string(g13.Linha()));
      };
      for (size_t t = 0; t < 9; ++t) linha(kNomesTotais[t], e + kOffsetsTotais[t]);
      // Rate slot k has its code pair at 196 + 2k and its value at 84 + 7k; the name begins with
      // the slot number, so slot 3 gives "03".
      for (int k = 0; k < 16; ++k) {
        char codigo[5];
        Kestro_Util_CodigoAliquota(codigo, e[196 + 2 * k], e[197 + 2 * k]);
        linha(Numero(static_cast<unsigned>(k + 1), 2) + std::string(codigo, 5), e + 84 + 7 * k);
      }
    });
    // With no reductions, one E12 line marked "S" at 101 and one bare E13 line still go out.
    if (e12s.empty()) {
      g12.Inicializa(kE12, &e01_);
      g12.Poe(101, "S");
      e12s.emplace_back(g12.Linha());
      g13.Inicializa(kE13, &e01_);
      e13s.push_back(curto ? LinhaE13Curta(g13) : std::string(g13.Linha()));
    }
  }

  const GabaritoRegistro& E01() const { return e01_; }
  int Usuarios() const { return usuarios_; }

 private:
  const ImagemAntiga& img_;
  const uint8_t *serial_ = nullptr, *versao_ = nullptr, *usuario_ = nullptr;
  int usuarios_ = 0;
  // Each user's starting counter by slot, used to split events among users.
  std::array<uint16_t, 50> croUsuarios_{};
  bool completa_ = false;
  std::string e8_, eb_, ed_;
  GabaritoRegistro e01_;
};

}  // namespace
}  // namespace kestro

using namespace kestro;

KESTRO_EXPORT int MontaRegistros_QM4400(const char* imagem, const char* saida, const char* pasta,
                                        int tdm, int curto) {
  constexpr int kFeito = 0, kFalha = 1;
  ImagemAntiga img;
  ArquivoSaida arquivoSaida;
  if (pasta == nullptr || !AbreImagemESaida(imagem, saida, img, arquivoSaida, kAreasQM4400))
    return kFalha;
  ArquivosRegistro arquivos;
  // E4.txt is created separately, and only when there are earlier users.
  if (!arquivos.Cria(pasta, {1, 2, 9, 11, 12, 13})) {
    arquivos.Fecha();
    return kFalha;
  }
  ConversaoQM4400 c(img);
  c.Le();
  // Only the low byte of each flag counts, so 0x100 reads as false.
  const bool curta = (curto & 0xFF) != 0;
  // E01 is built first because the other lines start from it. It is written last, after
  // LinhasE12E13 has passed it to MarcaReducaoE01.
  c.MontaE01((tdm & 0xFF) != 0);
  arquivos.Escreve(2, c.LinhaE02());
  const std::vector<std::string> e04 = c.LinhasE04();
  ArquivosRegistro arquivoE4;
  if (!e04.empty()) {
    if (!arquivoE4.Cria(pasta, {4})) return kFalha;
    for (const std::string& l : e04) arquivoE4.Escreve(4, l);
  }
  for (const std::string& l : c.LinhasE09()) arquivos.Escreve(9, l);
  arquivos.Escreve(11, c.LinhaE11(imagem));
  std::vector<std::string> e12, e13;
  c.LinhasE12E13(curta, e12, e13);
  for (const std::string& l : e12) arquivos.Escreve(12, l);
  for (const std::string& l : e13) arquivos.Escreve(13, l);
  const GabaritoRegistro& e01 = c.E01();
  arquivos.Escreve(1, LinhaE01(e01, curta));
  if (!arquivoSaida.Integro() || !arquivos.Fecha()) return kFalha;
  if (e04.empty()) {
    // Without earlier users this run writes no E4.txt: one left by an earlier run goes.
    platform::RemoveFile(arquivos.Pasta() + "E4.txt");
  } else if (!arquivoE4.Fecha()) {
    return kFalha;
  }
  return JuntaRegistros(pasta, saida, arquivoSaida) ? kFeito : kFalha;
}
