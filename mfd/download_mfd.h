// Detail-tape download from a printer of the newer protocol: the range command (COO or
// dates), the numbered frames received into the driver's return file RETORNO.TXT and
// acknowledged one by one, the completion of the stream's first two blocks with header
// data from the printer's registers, and the split of the stream into the two FluxoMFD
// files of the work folder. Runs on the caller's thread on the driver's own port.
#pragma once
#include <chrono>

#include "platform/export.h"

namespace kestro::mfd {

// The download's work folder (ArquivoLimpo.bin, temp.bin, MFD1.bin, MFD2.bin): it must exist.
inline constexpr const char* kPastaTrabalho = ".\\Arquivos de Trabalho\\";

// Bounds of the frame reception, in poll units of the serial link (Temporizacao().poll).
struct TemporizacaoDownload {
  int pollsByte = 100;        // each single-byte read: start, sequence, length
  int pollsDados = 100;       // longest silence while a frame's data bytes arrive
  int repeticoesQuadro = 10;  // NACKs of one frame before the reception gives up
  // A frame's data bytes all come within the data silence plus this much per byte announced
  // (twice a byte's time at 9600 baud): a device that trickles bytes does not keep a frame
  // going for days.
  std::chrono::microseconds porByte{2100};
  // The whole reception, from the command to the end frame; the store's
  // Timings\DownloadTotalSeconds replaces it.
  std::chrono::milliseconds limiteTotal{4 * 60 * 60 * 1000};
};
TemporizacaoDownload& TemporizacaoDownloadMFD();

// The frame reception into RETORNO.TXT of the configured Path: 1, or 0: after the notice
// "Não há dados na MFD neste período!" when the printer ended the transfer without data,
// with the extended error "999" when it stopped answering (a missing byte is never read).
int Kestro_MFD_RecebeDownload();
// Rewrites the stream file with its first block completed by 49 header characters and its
// second by the printer's brand: 1, or 0 (the file is then left as it was).
int Kestro_MFD_CompletaCabecalhoDownload(const char* arquivo);

}  // namespace kestro::mfd

// tipo 1: a COO range (at most six digits each); any other tipo: a date range whose digits,
// separators removed, are DDMMYY. 1 when the stream was received, completed and split into
// MFD1.bin and MFD2.bin of the work folder; 0 otherwise (nothing is sent for a malformed
// range or while a decode runs).
KESTRO_EXPORT int Kestro_MFD_DownloadMemoriaFiscal(const char* primeiro, const char* ultimo, int tipo);
// Splits a download stream into the work folder's MFD1.bin (numeric blocks) and MFD2.bin
// (text blocks): 1 when the whole file was split, 0 on a file error or a cut block (the
// earlier pair is then left as it was).
KESTRO_EXPORT int Kestro_MFD_LeituraMF_SeparaAlfaNumerico(const char* arquivo);
