// The window program's forms, created once at start in this order: the main window, the
// stored captures, the result, the scanner question, the Zemic import and its path popup,
// the history choice, the history records and the Zemic export. Each reaches the others
// through this set.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "main/decode_run.h"
#include "main/linha_comando.h"
#include "main/versoes.h"

namespace kestro::ordalix::janelas {

class TfmMain;
class TfmFiles;
class TfmNFPfiles;
class TfmScanner;
class TfmImport;
class TfmPath;
class TfmChoiceResult;
class TfmFilesResult;
class TfmExport;

// What the start-up leaves for the windows.
struct Ambiente {
  Componentes componentes;
  bool tornelCarregado = false;
  LinhaComando linha;
  DecodeRun::Ajustes ajustes;
  // Opens a file or folder (a Linux path) with the desktop's opener; false when it could not.
  std::function<bool(const std::string& caminho)> abre;
};

// The desktop's opener.
bool AbreNaAreaDeTrabalho(const std::string& caminho);

class Formularios {
 public:
  explicit Formularios(const Ambiente& ambiente);
  ~Formularios();
  Formularios(const Formularios&) = delete;
  Formularios& operator=(const Formularios&) = delete;

  const Ambiente& ambiente() const { return ambiente_; }

  std::unique_ptr<TfmMain> fmMain;
  std::unique_ptr<TfmFiles> fmFiles;
  std::unique_ptr<TfmNFPfiles> fmNFPfiles;
  std::unique_ptr<TfmScanner> fmScanner;
  std::unique_ptr<TfmImport> fmImport;
  std::unique_ptr<TfmPath> fmPath;
  std::unique_ptr<TfmChoiceResult> fmChoiceResult;
  std::unique_ptr<TfmFilesResult> fmFilesResult;
  std::unique_ptr<TfmExport> fmExport;

 private:
  Ambiente ambiente_;
};

}  // namespace kestro::ordalix::janelas
