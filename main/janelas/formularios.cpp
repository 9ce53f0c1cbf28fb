// The forms of the window program.
#include "main/janelas/formularios.h"

#include <QDesktopServices>
#include <QUrl>

#include "main/janelas/janela_capturas.h"
#include "main/janelas/janela_exporta.h"
#include "main/janelas/janela_importa.h"
#include "main/janelas/janela_principal.h"
#include "main/janelas/janela_resultado.h"
#include "main/janelas/janelas_historico.h"

namespace kestro::ordalix::janelas {

// The local path becomes a file URL for the desktop; the answer is the one
// QDesktopServices::openUrl gives.
bool AbreNaAreaDeTrabalho(const std::string& caminho) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(caminho)));
}

Formularios::Formularios(const Ambiente& ambiente) : ambiente_(ambiente) {
  // An opener given by the caller is kept; only an empty one is replaced by the desktop's.
  if (!ambiente_.abre) ambiente_.abre = AbreNaAreaDeTrabalho;
  // Each form gets this set in its constructor; the pointers of forms not yet created are still
  // empty during that call.
  fmMain = std::make_unique<TfmMain>(*this);
  fmFiles = std::make_unique<TfmFiles>(*this);
  fmNFPfiles = std::make_unique<TfmNFPfiles>(*this);
  fmScanner = std::make_unique<TfmScanner>();
  fmImport = std::make_unique<TfmImport>(*this);
  fmPath = std::make_unique<TfmPath>();
  fmChoiceResult = std::make_unique<TfmChoiceResult>(*this);
  fmFilesResult = std::make_unique<TfmFilesResult>(*this);
  fmExport = std::make_unique<TfmExport>(*this);
}

// The main window goes last: the others may still reach it while they go.
Formularios::~Formularios() {
  // Reverse of the constructor's order.
  fmExport.reset();
  fmFilesResult.reset();
  fmChoiceResult.reset();
  fmPath.reset();
  fmImport.reset();
  fmScanner.reset();
  fmNFPfiles.reset();
  fmFiles.reset();
  fmMain.reset();
}

}  // namespace kestro::ordalix::janelas
