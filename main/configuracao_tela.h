// The main window's choices: the 47-byte settings record "Ordalix.ini" that carries them
// from one use of the program to the next, and VerificaRun, the rule that decides which
// options are open, the six run flags and the summary texts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro::ordalix {

struct Data {
  int dia = 1, mes = 1, ano = 2000;
};

// The choices the record keeps, as the window holds them.
struct ConfiguracaoTela {
  int porta = 0;          // number after "COM" of the selected port; 0 none
  int tipoIntervalo = 0;  // cbPor: 0 COO, 1 date, 2 CRZ; -1 none
  std::string cooIni = "1", cooFim = "999999", crzIni = "1", crzFim = "9999";
  Data dataIni, dataFim;
  bool mfDownload = true, mfTexto = true, mfdDownload = true, mfdTexto = true;
  int uf = -1;  // cbNFP: 0 to 26; -1 none
  bool nf = false;
  bool assina = true;
  bool detalhe = false;
};

inline constexpr size_t kTamanhoConfiguracao = 47;
using RegistroConfiguracao = std::array<uint8_t, kTamanhoConfiguracao>;

// XOR of the bytes (the record's check byte).
uint8_t CalculaVerificador(const uint8_t* dados, size_t n);

// The stored bytes; an interval edit that does not hold a whole number fitting its field
// is written as that field's default.
RegistroConfiguracao CodificaConfiguracao(const ConfiguracaoTela& c);
// The choices of stored bytes; nullopt unless they are 47 with a good check byte.
std::optional<ConfiguracaoTela> DecodificaConfiguracao(std::string_view armazenado);

// The record in ".\temp\Ordalix.ini": a file that cannot be written or read is skipped.
bool GravaConfiguracao(const ConfiguracaoTela& c);
std::optional<ConfiguracaoTela> CarregaConfiguracao();

// The number of a port text ("COM12" gives 12): the characters from the fourth; 0 when
// they are no whole number.
int NumeroPorta(const std::string& porta);

// TiposBinario: the kinds of a stored capture set by index.
inline constexpr int kTipoNenhum = 0, kTipoMF = 1, kTipoMFD = 2, kTipoTDM = 3, kTipoRZ = 4;
const char* TipoBinario(int indice);
// Index of the first kind text equal to `texto`; 0 when none is.
int IndiceTipoBinario(const std::string& texto);

// What the main window holds when VerificaRun runs.
struct EscolhasTela {
  std::string porta;                 // selected port ("COM1"); empty none
  std::string arquivo, tipoArquivo;  // edFile, edType
  std::string pdf;                   // edPDF
  bool recuperacao = false;
  bool ckMFd = true, ckMFt = true, ckMFDd = true, ckMFDt = true;  // ticked
  bool ckNFP = false;
  int uf = -1;  // cbNFP
  bool ckAssina = true;
};

// The six flags the run reads when "Decodificar" is pressed.
struct FlagsRun {
  bool mfDownload = false, mfTexto = false, mfdDownload = false, mfdTexto = false;
  bool nf = false, assina = false;
};

struct EstadoTela {
  bool intervalo = false;  // interval controls enabled
  bool ckMFd = false, ckMFt = false, ckMFDd = false, ckMFDt = false, ckNFP = false, cbNFP = false,
       ckAssina = false;  // enabled
  int tipoArquivo = 0;
  bool scanner = false;
  FlagsRun flags;
  bool decodificar = false;
  // Summary texts of the result window.
  std::string entrada, tipoEntrada, tipoSaida, textoNF, textoAssinatura;
  std::string legendaEtapaX;  // caption of step X
};

EstadoTela VerificaRun(const EscolhasTela& e);

}  // namespace kestro::ordalix
