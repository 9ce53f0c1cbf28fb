#include "reader/reading_worker.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/whole_file.h"
#include "platform/work_folder.h"
#include "reader/block_reads.h"
#include "reader/capture_files.h"
#include "reader/data_hora_mfd.h"
#include "reader/detect_printer.h"
#include "reader/event_search.h"
#include "reader/serial_link.h"
#include "reader/work_files.h"

namespace tornel {
namespace {

// One to six decimal digits, else nothing: a text that is not a number never becomes one.
std::optional<uint32_t> IntervalNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

}  // namespace

int ValidateInterval(const Session& s, const std::string& start, const std::string& end, Interval& iv) {
  const auto invalid = [&s](const char* text) {
    s.Send(kErro, text);
    return 5;
  };
  iv = Interval{};
  if (start.size() == 8) {
    if (end.size() != 8) return invalid("Tipo de intervalo não reconhecido!");
    iv.start = start + "000000";
    iv.end = end + "235959";
    const auto a = LeDataHora(iv.start);
    if (!a) return invalid("Data inicial inválida!");
    if (a->ano < 2000) return invalid("Ano inicial deve ser maior ou igual a 2000!");
    const auto b = LeDataHora(iv.end);
    if (!b) return invalid("Data final inválida!");
    if (b->ano < 2000) return invalid("Ano final deve ser maior ou igual a 2000!");
    if (SegundosDesde2000(*b) < SegundosDesde2000(*a))
      return invalid("Intervalo de Datas inválido.\r\nData final é menor que a inicial!");
    iv.kind = '1';
    return 0;
  }
  const auto first = IntervalNumber(start), last = IntervalNumber(end);
  if (!first || !last) return invalid("Tipo de intervalo não reconhecido!");
  uint32_t a = *first;
  const uint32_t b = *last;
  if (b < a) return invalid("Intervalo de COO/CRZ inválido.\r\nValor final é menor que valor inicial.");
  if (a == 0 && b == 0 && !s.options().skipMF) {
    s.Send(kMensagem, "Apenas leitura da Memória Fiscal.");
    iv.mfOnly = true;
  } else if (a == 0 || b == 0) {
    return invalid("COO/CRZ não pode ser zero.");
  }
  // The search of a CRZ range starts at the Z reduction before the first one asked for.
  if (s.options().crzInterval && a > 0) --a;
  iv.start = Digits(a, 8);
  iv.end = Digits(b, 8);
  iv.kind = s.options().crzInterval ? '3' : '2';
  return 0;
}

namespace {

// The capture from the printer's detection on; `putBack` tells that the printer was put back
// at its speed (or that it could not be).
int Capture(const Session& s, SerialLink& link, PrinterData& d, const std::string& port, const Interval& iv,
            bool& putBack, const std::function<void(const std::string&)>& onName) {
  const auto finish = [&](int result) {
    // After a failure the printer may still answer: put back at once, or said to be not.
    RestoreSpeed(link, d, result == 1 ? 1 : 2);
    putBack = true;
    link.SerialClose();
    return result;
  };
  // Once the set is written (or Etapa V has refused it) the capture is done: what is left
  // (the printer put back, the last messages) is no longer stopped by an abort, and the
  // result is the set's.
  const auto written = [&](int result, const std::function<void(const Session&)>& last) {
    platform::CancelToken never;
    const Session done = s.Under(never);
    if (!putBack) {
      link.Rebind(done);
      finish(0);
      link.Rebind(s);
    }
    // A callback that throws now takes nothing from a set already in place.
    try {
      last(done);
    } catch (const CallbackFailed&) {
    }
    return result;
  };
  if (const int r = DetectPrinter(link, port, s.options().keepSpeed, d); r != 0) return finish(r);

  // Names of work files and sets come from the serial numbers: one that holds no character
  // would give every such printer (or memory) the same files.
  const std::string ecfName = EcfSerialForFiles(d.ecfSerial);
  if (ecfName.empty()) {
    finish(6);
    s.Send(kErro, "Número de série do ECF em branco!");
    return 6;
  }
  if ((d.estadoMfd == kMfdSubstituida || d.estadoMfd == kMfdOutroEcf) && SerialForFiles(d.mfdSerial).empty()) {
    finish(13);
    s.Send(kErro, "Número de série da MFD em branco!");
    return 13;
  }
  const std::string workName = d.estadoMfd == kMfdPropria ? ecfName : "MFD" + SerialForFiles(d.mfdSerial);
  const std::string indexPath = ".\\bin\\" + workName + ".idx";
  const std::string dataPath = ".\\bin\\" + workName + ".dat";
  const std::string imagePath = ".\\bin\\" + ecfName + ".mf";
  const std::string name = BuildOutputName(d);
  onName(name);
  // The earlier set of this name stays until the new one is whole (Etapa V, or the image
  // copy of a capture of the fiscal memory alone).

  const size_t blockSize = BlockSizeFor(s.options().singleBlocks, d.modelIndex, d.sbVersion);
  PrinterBlocks blocks(link);

  if (!s.options().skipMF && !iv.mfOnly && d.estadoMfd != kMfdPropria && d.estadoMfd != kMfdSubstituida) {
    finish(15);
    s.Send(kErro, "Não é possivel realizar leituras MF+MFD.");
    return 15;
  }
  // Index values that cannot be the memory's are refused before any work file is touched.
  if (!iv.mfOnly && d.estadoMfd <= kMfdOutroEcf)
    if (const int r = CheckIndexValues(s, d); r != 0) return finish(r);
  if (!s.options().skipMF) {
    if (const int r = EtapaI_ReadMF(s, blocks, imagePath, blockSize); r != 0) return finish(r);
    if (iv.mfOnly) {
      s.Send(kMensagem, "Apenas leitura da memória fiscal\r\nEtapas II a V não serão realizadas");
      finish(0);
      const uint32_t r = CopyMFImage(s, imagePath, name);
      if (r != 0) return static_cast<int>(r);
      RemoveStaleMembers(name, "123");
      return written(0, [&](const Session& after) {
        after.Send(kMensagem, "Gerado na pasta " + FolderShown(".\\mfd\\") + " o arquivo para decodificação:\r\n    " +
                                  name + ".4\r\n");
        after.Send(kMensagem, "Terminada!");
      });
    }
  } else {
    s.Send(kMensagem, "Etapa I (Leitura da MF) não solicitada.");
  }
  if (d.estadoMfd == kMfdSoNumeroSerie || d.estadoMfd == kMfdNaoIniciada || d.estadoMfd == kMfdAusente)
    return finish(12 + d.estadoMfd - kMfdSoNumeroSerie);

  Stretch stretch;
  stretch.start = iv.start;
  stretch.end = iv.end;
  if (const int r = EtapaII_ReadIndex(s, blocks, indexPath, d, blockSize); r != 0) return finish(r);
  if (const int r = EtapaIII_FindEvents(s, blocks, indexPath, iv.kind, d, stretch); r != 0) return finish(r);
  if (const int r = EtapaIV_ReadData(s, blocks, dataPath, stretch, d, blockSize); r != 0) return finish(r);
  const uint32_t result =
      EtapaV_GenerateFiles(s, stretch, indexPath, dataPath, d, !s.options().skipMF, imagePath, name);
  return written(static_cast<int>(result), [](const Session& after) { after.Send(kMensagem, "Fim da Leitura"); });
}

}  // namespace

namespace {

// The running capture's put-back, on its own thread.
thread_local const std::function<void()>* tPutBackOnExit = nullptr;

class ExitHook {
 public:
  explicit ExitHook(const std::function<void()>& f) { tPutBackOnExit = &f; }
  ~ExitHook() { tPutBackOnExit = nullptr; }
  ExitHook(const ExitHook&) = delete;
  ExitHook& operator=(const ExitHook&) = delete;
};

}  // namespace

void PutBackOnExit() {
  if (const auto* f = std::exchange(tPutBackOnExit, nullptr); f != nullptr) (*f)();
}

int ReadingWorker(const Session& s, const std::string& port, const std::string& start, const std::string& end,
                  const std::function<void(const std::string&)>& onName) {
  s.Send(kMensagem, std::string("Leitura Binária da MFD e da MF ") + kVersao);
  const auto cannotMake = [&s](const char* folder, int error) {
    s.Send(kErro, "Erro ao criar diretório " + FolderShown(folder) + ": " + std::strerror(error));
    return 3;
  };
  // Refused with the folder that others may change named, and how to close it: for the work
  // folder that is the installation folder (its parent) unless the work folder is another's.
  const auto openToOthers = [&s](const char* label, const char* folder) {
    s.Send(kErro, std::string(label) + " " + platform::OpenFolderText(folder, true));
    return 3;
  };
  // The work folder is made private where others could place links in it; the capture
  // folder is the user's own, never a link another user left at its name.
  if (const int error = platform::PrepareWorkFolder(".\\bin\\"); error == platform::kFolderOpenToOthers)
    return openToOthers("A pasta de instalação", ".");
  else if (error == EPERM)
    return openToOthers("A pasta de trabalho", ".\\bin\\");
  else if (error != 0)
    return cannotMake(".\\bin\\", error);
  if (const int error = platform::PrepareOutputFolder(".\\mfd\\"); error == platform::kFolderOpenToOthers)
    return openToOthers("A pasta de capturas", ".\\mfd\\");
  else if (error != 0)
    return cannotMake(".\\mfd\\", error);
  // A set a killed capture was putting in place goes back to the earlier one before anyone
  // reads the folder; what else it left there goes.
  platform::SweepTemporaries(".\\mfd", 0);
  Interval iv;
  if (const int r = ValidateInterval(s, start, end, iv); r != 0) return r;
  s.Send(kMensagem,
         "ATENÇÃO: Esta operação poderá levar muito tempo!\r\nNão desligue a impressora durante a leitura \r\n"
         "pois todos os dados serão perdidos!");

  SerialLink link(s);
  PrinterData d;
  bool putBack = false;
  // However the capture ends, the printer is put back: a point-of-sale program waits for it
  // at its own speed.
  const auto putBackAfter = [&](bool aborted) {
    if (putBack) return;
    platform::CancelToken calm;
    const Session after = s.Under(calm);
    // After an abort it talks under a session of its own, which the abort does not end; an
    // abort that comes while it puts the printer back after a fault goes on the same way.
    try {
      if (aborted) link.Rebind(after);
      RestoreSpeed(link, d, 1);
    } catch (const Aborted&) {
      link.Rebind(after);
      RestoreSpeed(link, d, 1);
    }
    link.SerialClose();
    link.Rebind(s);
  };
  // The process ends inside the callback: no callback any more (it may not be called from the
  // process's end), and nothing stops the put-back.
  const std::function<void()> onExit = [&] {
    if (putBack) return;
    putBack = true;
    platform::CancelToken calm;
    const Session quiet(nullptr, calm, s.timings(), s.options());
    link.Rebind(quiet);
    try {
      RestoreSpeed(link, d, 1);
    } catch (...) {
    }
    link.SerialClose();
    link.Rebind(s);
  };
  const ExitHook hook(onExit);
  try {
    return Capture(s, link, d, port, iv, putBack, onName);
  } catch (const Aborted&) {
    putBackAfter(true);
    throw;
  } catch (...) {
    putBackAfter(false);
    throw;
  }
}

}  // namespace tornel
