// The driver configuration ConfiguracaoECF: one process-wide loaded copy of the values
// under SOFTWARE\KESTRO\ECF (INI fallback "KestroFI32.ini"), the KORA and PT8800 values,
// their load, write-back and the library start-up and shut-down.
#pragma once
#include <cstddef>
#include <string>

namespace kestro {

// Every field a NUL-terminated text of at most the width given in its comment.
struct ConfiguracaoECF {
  char Porta[9 + 1];
  char BaudRate[9 + 1];
  char Path[49 + 1];
  char Status[2 + 1];
  char Retorno[2 + 1];
  char StatusFuncao[2 + 1];
  char ControlePorta[2 + 1];
  char ModoGaveta[2 + 1];
  char ConfigRede[2 + 1];
  char Log[2 + 1];
  char Emulador[2 + 1];
  char Separador[2 + 1];
  char NomeLog[49 + 1];
  char SeparaMsgPromo[2 + 1];
  char ZAutomatica[2 + 1];
  char XAutomatica[2 + 1];
  char Vende1Linha[2 + 1];
  char Produto[7 + 1];
  char TerminalServer[2 + 1];
  char ErroExtendidoOk[3 + 1];
  char AbrirDiaFiscal[2 + 1];
  char VendaAutomatica[2 + 1];
  char IgnorarPoucoPapel[2 + 1];
  char CupomAdicional[2 + 1];
  // Selected port: '1' to '9' (or the number after a scan), 0 when no port is known.
  // Owned by the port discovery; not a registry value.
  char PortaSelecionada;
};

struct ConfiguracaoKORA {
  char Porta[5 + 1];
  char Default[2 + 1];
  char Enter[2 + 1];
  char Espera[2 + 1];
  char ModoEscrita[2 + 1];
};

struct ConfiguracaoPT8800 {
  struct {
    char Banco[19 + 1], Porta[5 + 1], TempoEspera[5 + 1], PrioridadeThread[1 + 1],
        NumeroItens[2 + 1], PathRelatorios[99 + 1], R60MA[49 + 1], R60D[49 + 1], R60R[49 + 1];
  } Geral;
  struct {
    char Aliquota[2 + 1], CasasDecimais[1 + 1], CasasQuantidade[1 + 1], Codigo[13 + 1],
        Descricao[25 + 1], Estoque[8 + 1], Path[99 + 1], Point_X[5 + 1], Point_Y[5 + 1],
        Unidade[2 + 1], Valor[2 + 1], ValorDA[5 + 1];
  } Produto;
  struct {
    char Path[99 + 1], Point_X[5 + 1], Point_Y[5 + 1], Codigo[4 + 1], Nome[39 + 1],
        Endereco[39 + 1], Cnpj[13 + 1], IE[13 + 1];
  } Convenio;
  struct {
    char Path[99 + 1], Point_X[5 + 1], Point_Y[5 + 1], Codigo[6 + 1], Nome[25 + 1],
        CodigoConvenio[5 + 1], Cpf[11 + 1];
  } Usuario;
};

// The loaded copies. Callers serialise their calls into the driver; no lock.
ConfiguracaoECF& Config();
ConfiguracaoKORA& ConfigKora();
ConfiguracaoPT8800& ConfigPT8800();

// Flag tests on the first character, as the driver makes them.
inline bool Ligado(const char* flag) { return flag[0] == '1'; }      // test for "1"
inline bool NaoDesligado(const char* flag) { return flag[0] != '0'; }  // test for "0"
inline bool TerminalServerAtivo() { return Ligado(Config().TerminalServer); }

// Result of the last registry call (0 done, 2 missing, 5 refused), shown in the status log.
int UltimoRetornoRegistro();
void DefineRetornoRegistro(int code);

// One ECF value of the table: its name, width and place in the loaded copy.
struct CampoECF {
  const char* nome;
  std::size_t largura;
  std::size_t deslocamento;
};
// The field of the loaded copy for a value name (exact name), or nullptr.
const CampoECF* BuscaCampoECF(const char* nome);
char* CampoDe(ConfiguracaoECF& config, const CampoECF& campo);

// A string value of "SOFTWARE\KESTRO\" + subkey as the readers take it (2000-byte text):
// empty when the key or value is missing, longer than the text, or its name is refused.
std::string LeValorTexto(const char* subkey, const char* nome);

// Copies text into a field of the given width; false (field unchanged) when it does not fit.
bool CopiaCampo(char* campo, std::size_t largura, const std::string& texto);

}  // namespace kestro

// Built-in defaults, registry load (the reload after each write too), INI fallback,
// write-back (1, or -4 when the ECF values could not be stored). They act on the loaded
// copies above.
void Kestro_Config_Padroes();
void Kestro_Config_Carrega();
int Kestro_Config_CarregaIni(const char* porta);
int Kestro_Config_Grava();

// Document-state values under the ECF key. GravaEstado: 1 stored, -4 not stored.
int Kestro_Registry_GravaEstado(const char* name, const char* value);
int Kestro_Registry_LeEstado(const char* name, char* buffer, std::size_t size);

// Library start-up (load) and shut-down (unload). The load hook of KestroDec.so calls them;
// tests call them themselves. Start-up always succeeds, also when the store is read-only.
int Kestro_Util_IniciaBiblioteca();
void Kestro_Util_FinalizaBiblioteca();
