// The window program's four libraries bound at run time by name, and its start-up in the
// order the main window's constructor follows: Tornel (its callback given at once), the
// top-level folders and the command line, KestroDec, KestroD (bound, then one SetupDecoder
// on the engine's own thread), Brevix (its callback given at once). In the recovery mode
// KestroDec and KestroD come from "KestroRMF\" with "_RMF" added to their names.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "main/componentes.h"
#include "main/linha_comando.h"
#include "main/thread_motor.h"
#include "main/versoes.h"
#include "platform/dynlib.h"

namespace kestro::ordalix {

struct Carregador;

class LeitorTornel final : public Leitor {
 public:
  // Null with the start-up error text when the library or one of its exports is missing.
  static std::unique_ptr<LeitorTornel> Carrega(std::string& erro);
  int ReadMFDBin(const char* porta, const char* inicio, const char* fim) override { return read_(porta, inicio, fim); }
  void SetCallbackFuncion(CallbackLeitura callback) override { callback_(callback); }
  void AbortReadMFDBin() override { abort_(); }
  int GetMFDFileName(char* nome, unsigned tamanho) override { return nome_(nome, tamanho); }
  void ConfigParameters(int opcoes) override { config_(opcoes); }

 private:
  friend struct Carregador;
  platform::DynamicLibrary lib_;
  int (*read_)(const char*, const char*, const char*) = nullptr;
  CallbackLeitura (*callback_)(CallbackLeitura) = nullptr;
  void (*abort_)() = nullptr;
  int (*nome_)(char*, unsigned) = nullptr;
  uint8_t (*config_)(int) = nullptr;
};

class DriverKestroDec final : public Driver {
 public:
  static std::unique_ptr<DriverKestroDec> Carrega(bool recuperacao, std::string& erro);
  int MontaAtoCotep(const char* imagem, const char* pasta, const char* origem, uint8_t variante, const char* campo1,
                    const char* campo2, int32_t tipoModelo) override {
    return monta_(imagem, pasta, origem, variante, campo1, campo2, tipoModelo);
  }
  int LeituraConversaoMF(const char* listagem, const char* imagem, int32_t tipoModelo) override {
    return leitura_(listagem, imagem, tipoModelo);
  }
  int MontaArquivoGeral(const char* pasta, const char* nome) override { return geral_(pasta, nome); }
  bool GetEAD(const char* arquivo, const char* chave, char* assinatura) override {
    return ead_(arquivo, chave, assinatura) != 0;
  }
  int DescompactarPFD(const char* quadros, const char* pasta) override { return pfd_(quadros, pasta); }
  std::string ErroDescompactarPFD() override {
    char texto[512] = {};
    erroPfd_(texto, sizeof texto);
    return texto;
  }
  int DanosDecodificacao(int32_t* fluxo, int64_t* corte, int64_t* ignorados, int64_t* primeiro, char* avisos,
                         int32_t tamanho) override {
    return danos_(fluxo, corte, ignorados, primeiro, avisos, tamanho);
  }
  void NomeiaMembros(const char* membro1, const char* membro2) override { nomeia_(membro1, membro2); }
  void DeclaraSerie(const char* serie) override { declaraSerie_(serie); }
  void AliquotasDaImagem(const char* tabela) override { aliquotas_(tabela); }
  void ContagemDaImagem(int32_t crz, int32_t coo) override { contagem_(crz, coo); }
  void NaoFiscaisDaImagem(const int32_t* crz, const int32_t* coo, const int64_t* total, int32_t n) override {
    naoFiscais_(crz, coo, total, n);
  }
  void ParciaisDaImagem(const int64_t* parciais, int32_t n) override {
    if (parciais_ != nullptr) parciais_(parciais, n);
  }
  void UsuariosDaImagem(const char* momentos) override { usuarios_(momentos); }
  void CasasDaImagem(const char* casas) override {
    if (casas_ != nullptr) casas_(casas);
  }
  void NomeiaImagem(const char* membro) override { nomeiaImagem_(membro); }
  int64_t UltimoCooDecodificado() override {
    char coo[16] = {}, gnf[16] = {}, ccf[16] = {}, grg[16] = {};
    return contadores_(coo, gnf, ccf, grg) == 1 && coo[0] != '\0' ? std::strtoll(coo, nullptr, 10) : -1;
  }

 private:
  friend struct Carregador;
  platform::DynamicLibrary lib_;
  int (*monta_)(const char*, const char*, const char*, uint8_t, const char*, const char*, int32_t) = nullptr;
  int (*leitura_)(const char*, const char*, int32_t) = nullptr;
  int (*geral_)(const char*, const char*) = nullptr;
  unsigned char (*ead_)(const char*, const char*, char*) = nullptr;
  int (*pfd_)(const char*, const char*) = nullptr;
  int (*erroPfd_)(char*, int) = nullptr;
  int (*danos_)(int32_t*, int64_t*, int64_t*, int64_t*, char*, int32_t) = nullptr;
  int (*nomeia_)(const char*, const char*) = nullptr;
  int (*declaraSerie_)(const char*) = nullptr;
  int (*aliquotas_)(const char*) = nullptr;
  int (*contagem_)(int32_t, int32_t) = nullptr;
  int (*naoFiscais_)(const int32_t*, const int32_t*, const int64_t*, int32_t) = nullptr;
  int (*usuarios_)(const char*) = nullptr;
  int (*casas_)(const char*) = nullptr;  // optional
  int (*parciais_)(const int64_t*, int32_t) = nullptr;  // optional
  int (*nomeiaImagem_)(const char*) = nullptr;
  int (*contadores_)(char*, char*, char*, char*) = nullptr;
};

class MotorKestroD final : public Motor {
 public:
  // Binds the eight exports and calls SetupDecoder on the engine's thread.
  static std::unique_ptr<MotorKestroD> Carrega(bool recuperacao, ThreadMotor& thread, std::string& erro);
  int16_t SetupDecoder(int16_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e, int16_t* f, SysString* g,
                       int16_t* h, int32_t* i) override {
    return setup_(a, b, c, d, e, f, g, h, i);
  }
  int32_t DecodificaMFD(SysString* a, SysString* b) override { return mfd_(a, b); }
  int16_t DecodificaRZ() override { return rz_(); }
  void ConverteArquivoBanco(SysString* a, SysString* b) override { converte_(a, b); }
  int16_t SetupNFP(int32_t* abre) override { return nfp_(abre); }
  int32_t GetRZ(int32_t* indice, SysString* item) override { return getRZ_(indice, item); }
  int32_t DecStatus(int16_t* tipo) override { return status_(tipo); }
  int16_t DecAbort() override { return abort_(); }

 private:
  friend struct Carregador;
  platform::DynamicLibrary lib_;
  int16_t (*setup_)(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*, int16_t*,
                    int32_t*) = nullptr;
  int32_t (*mfd_)(SysString*, SysString*) = nullptr;
  int16_t (*rz_)() = nullptr;
  void (*converte_)(SysString*, SysString*) = nullptr;
  int16_t (*nfp_)(int32_t*) = nullptr;
  int32_t (*getRZ_)(int32_t*, SysString*) = nullptr;
  int32_t (*status_)(int16_t*) = nullptr;
  int16_t (*abort_)() = nullptr;
};

class ScannerBrevix final : public Scanner {
 public:
  static std::unique_ptr<ScannerBrevix> Carrega(std::string& erro);
  int ExecuteScan() override { return scan_(); }
  int SetCallbackFunction(CallbackScanner callback) override { return callback_(callback); }

 private:
  friend struct Carregador;
  platform::DynamicLibrary lib_;
  int (*scan_)() = nullptr;
  int (*callback_)(CallbackScanner) = nullptr;
};

// What the start-up leaves for the main window and its runs.
struct Programa {
  std::unique_ptr<ThreadMotor> threadMotor;
  std::unique_ptr<LeitorTornel> leitor;
  std::unique_ptr<DriverKestroDec> driver;
  std::unique_ptr<MotorKestroD> motor;
  std::unique_ptr<ScannerBrevix> scanner;
  bool tornelCarregado = false;
  LinhaComando linha;
  Versoes versoes;
  // Not empty: the start-up failed here; the window shows it in a box captioned "Ordalix"
  // and the program ends.
  std::string erro;
};

// caminhoPrograma: the program's path in UTF-8, as the window toolkit gives it.
Programa IniciaPrograma(const std::vector<std::string>& argumentos, const std::string& caminhoPrograma,
                        CallbackLeitura leitura, CallbackScanner scanner);

}  // namespace kestro::ordalix
