// The record converter of the QM190 family (QM190, QM270R) and the steps that the QM830
// and QM270T converters share with it: one conversion object over one image, its
// templates filled field by field and written to the record files. Models differ only
// by the data of their ModeloFamilia row.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "images/antigos_util.h"
#include "images/consultas_antigas.h"

namespace kestro {

// One E11 field copied from an answer: from the counters answer or the grand-total one,
// the record position, width and offset from the answer's marker.
struct CopiaResposta {
  bool contadores;
  uint16_t pos, largura, desloc;
};

// One totaliser of a reduction as E13 writes it.
struct TotalE13 {
  std::string codigo;
  const uint8_t* valor;
};

struct TiposFamilia {
  TipoRegistro e01, e02, e04, e05, e06, e07, e09, e11, e12, e13;
};

struct ModeloFamilia {
  const char* modelo;
  LeiauteFiscal fiscal;
  size_t tamanhoUsuario;   // user record (QM270T: the owner entry starts it)
  size_t linha2;           // second header line in a user record
  size_t larguraLinha;     // header line width (CNPJ and IE scans)
  int maxUsuarios;
  VarianteCliche cliche;
  size_t byteCRZ, byteCRO, byteVersao;  // in a fiscal record
  std::string_view marcaGT, marcaContadores;
  std::vector<CopiaResposta> e11;
  LimitesRespostas limites;
  const TiposFamilia* tipos;
  // The totalisers of a reduction in E13 order (the record and its index).
  std::vector<TotalE13> (*totaisE13)(const ImagemAntiga&, const uint8_t* registro, int indice);
  int sucesso;             // the record export's result when done; the other on failure
  const char* erroAbrir;   // the message when the image cannot be opened
  bool e04NaSaida;         // QM830: E04 lines also go into the output file
};

// Calls f(index, record) for every fiscal record up to the end mark, the limit or the
// image's end; empty records (first byte 0) included.
void PercorreFiscal(const ImagemAntiga& imagem, const LeiauteFiscal& l,
                    const std::function<void(int, const uint8_t*)>& f);

class ConversaoFamilia {
 public:
  ConversaoFamilia(const ModeloFamilia& m, const ImagemAntiga& imagem);

  // The serial, version and user areas; the printer's answers when it wrote the image.
  void LeAreas();
  void ConsultaImpressora() { respostas_ = LeRespostasAntigas(serialVigente_, m_.limites); }

  void MontaE01(bool tdm);
  // Standard (1-112, 115-168) or short (1-145) form, with CR LF.
  std::string LinhaE01(bool curto) const;
  std::string LinhaE02(int bloco = 0);
  // One line per user before the last; none (or one initialised, when asked) with fewer.
  std::vector<std::string> LinhasE04(bool inicializadaSemUsuarios, int bloco = 0);
  // With the E02 registration date and time (QM190 family), or as initialised (QM270T).
  std::string LinhaE05(bool comRegistro = true);
  std::string LinhaE06();
  // One per version update; with atualizaE01 each also moves E01's software date.
  std::vector<std::string> LinhasE07(bool atualizaE01, bool inicializadaSemNenhuma);
  std::vector<std::string> LinhasE09();
  std::string LinhaE11(const std::string& imagem, bool comDataCriacao);
  // E12 and E13 of every reduction (E13 in the short form when asked); the initialised
  // pair when there is none. Also the first and last CRZ and date of E01.
  void LinhasE12E13(bool curto, std::vector<std::string>& e12, std::vector<std::string>& e13);

  GabaritoRegistro& E01() { return e01_; }
  const GabaritoRegistro& E01Const() const { return e01_; }
  const GabaritoRegistro& E02() const { return e02_; }
  int Usuarios() const { return usuarios_; }
  // The user record j (0-based) and the registration record index of the j-th owner
  // registration (1-based), -1 when there is none.
  const uint8_t* Usuario(int j) const;
  int Registro(uint8_t tipo, int ordem, int depoisDe = -1) const;
  int UltimoRegistro(uint8_t tipo) const;
  const uint8_t* Fiscal(int indice) const;
  const RespostasAntigas& Respostas() const { return respostas_; }
  const ModeloFamilia& Modelo() const { return m_; }

 private:
  void CopiaDeResposta(GabaritoRegistro& g, const CopiaResposta& c) const;

  const ModeloFamilia& m_;
  const ImagemAntiga& imagem_;
  RespostasAntigas respostas_;
  GabaritoRegistro e01_, e02_;
  std::string serialVigente_ = std::string(8, ' ');
  std::string serialPrimeiro_ = std::string(8, ' ');
  std::string versaoVigente_ = std::string(4, ' ');
  int usuarios_ = 0;
};

// The end of E01: "33", "TDM" or "MF ", the library and record versions.
void PoeFimE01(GabaritoRegistro& e01, bool tdm);

// An E12 line of one reduction: user number, CRZ, CRO, the date twice, the time, the gross
// sale of n-byte BCD and 'S'; then the first and last reduction of E01.
void PreencheE12(GabaritoRegistro& e12, const uint8_t* registro, const uint8_t* crz, const uint8_t* cro,
                 const uint8_t* bruta, int bytes, unsigned usuario);
void MarcaReducaoE01(GabaritoRegistro& e01, const GabaritoRegistro& e12, bool& primeira);

// E01 as written: the standard form (1-112, 115-168) or the short one (1-145), CR LF.
std::string LinhaE01(const GabaritoRegistro& e01, bool curto);

// The E13 code field shortened: a 7-character rate code loses its index, a shorter code
// the two blanks after its five characters; 70 characters in all.
std::string LinhaE13Curta(const GabaritoRegistro& e13);

// The whole record export of the QM190 family (and QM830): image, output name, folder,
// the "TDM" and short-form flags.
int MontaRegistrosFamilia(const ModeloFamilia& m, const char* imagem, const char* saida,
                          const char* pasta, int tdm, int curto);
// Joins the folder's record files into the output name in the folder (or the output name
// itself, when absolute), then puts the file created under the output name in place unless
// the join took its name. False when the join or that file failed.
bool JuntaRegistros(const std::string& pasta, const std::string& saida, ArquivoSaida& criada);

extern const ModeloFamilia kModeloQM190;
extern const ModeloFamilia kModeloQM270R;

}  // namespace kestro
