// The runs of the capture fuzz targets, shared with the test that their seeds decode whole:
// an input's streams (or scanned frames) written into the folder "w" of the working folder
// as a front end copies a capture set into its work folder, then the engine's run.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/decodifica_mfd.h"
#include "engine/decodifica_rz.h"
#include "engine/variaveis.h"
#include "mfd/descompactar_pfd.h"
#include "testing/fuzz_inputs.h"
#include "testing/fuzz_work.h"

namespace captura_fuzz {

// The base folder of the runs, and the message mode (0: none).
inline void Parametros(int16_t modoMensagem) {
  auto& p = Estado().Parametros;
  p.ModoMensagem = modoMensagem;
  p.ModoTimer = 0;
  p.PastaBase = ".\\w\\";
}

// DecodificaMFD's run: 0, 1 or 2. Bit 0 of the options asks for the listing in parts.
inline int32_t DecodificaMFD(const uint8_t* data, size_t size, int16_t modoMensagem = 0) {
  const auto captura = testkit::fuzz::DecodeCapture(data, size);
  testkit::fuzz::FreshFolder();
  std::filesystem::create_directories("w/qm510/mfd");
  std::filesystem::create_directories("w/MFDsplit");
  testkit::fuzz::Write("w/mfd1.bin", captura.stream1);
  testkit::fuzz::Write("w/mfd2.bin", captura.stream2);
  testkit::fuzz::Write("w/qm510/mfd/MFD.mdb", testkit::fuzz::Template("Template_MFD.mdb"));
  Parametros(modoMensagem);
  Estado().Parametros.DivideMFD = (captura.options & 1) != 0 ? -1 : 0;
  return ExecutaDecodificaMFD();
}

// DecodificaRZ's run: -1 done, 1 done after the decoder's warning, 0 failed. Bit 0 of the
// first byte: the rest is a scanned frames file, decompressed first (its failure gives 0
// without a run).
inline int16_t DecodificaRZ(const uint8_t* data, size_t size, int16_t modoMensagem = 0) {
  testkit::fuzz::FreshFolder();
  std::filesystem::create_directories("w/qm510/ReducaoZ/AtoCotep");
  // The run copies the Ato COTEPE template from the installation folder by name.
  if (!std::filesystem::exists("Template_Ato_COTEPE_17.mdb"))
    testkit::fuzz::Write("Template_Ato_COTEPE_17.mdb", testkit::fuzz::Template("Template_Ato_COTEPE_17.mdb"));
  if (size > 0 && (data[0] & 1) != 0) {
    testkit::fuzz::Write("w/rz.5", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (Kestro_MFD_DescompactarPFD(".\\w\\rz.5", ".\\w\\qm510\\ReducaoZ\\") != 1) return 0;
  } else {
    const auto captura = testkit::fuzz::DecodeCapture(data, size);
    testkit::fuzz::Write("w/qm510/ReducaoZ/MFD1.bin", captura.stream1);
    testkit::fuzz::Write("w/qm510/ReducaoZ/MFD2.bin", captura.stream2);
  }
  testkit::fuzz::Write("w/qm510/ReducaoZ/Z.mdb", testkit::fuzz::Template("Template_Z.mdb"));
  Parametros(modoMensagem);
  return ExecutaDecodificaRZ();
}

}  // namespace captura_fuzz
