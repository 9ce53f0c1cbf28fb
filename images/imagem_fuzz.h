// The run of the image fuzz target, shared with the test that its seeds are read whole: the
// image of an input (testing/fuzz_inputs.h) written as "w\MF.bin", listed and turned into
// its record files by the reader the input's first byte names, as the front ends and the
// older models' exports call them. No printer answers the older models' queries.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "images/consultas_antigas.h"
#include "images/conversores_antigos.h"
#include "images/exportacoes_mf.h"
#include "testing/fuzz_inputs.h"
#include "testing/fuzz_work.h"

namespace imagem_fuzz {

class SemImpressora : public kestro::ConsultasAntigas {
 public:
  std::optional<std::string> NumeroSerie() override { return std::nullopt; }
  std::optional<std::string> Cliche() override { return std::nullopt; }
  std::optional<std::string> GrandeTotal() override { return std::nullopt; }
  std::optional<std::string> Contadores() override { return std::nullopt; }
  bool RespostasQM4400(std::string_view, std::string&, std::string&, std::string&) override { return false; }
};

// The newer models: the listing, then the records of a run of the fiscal memory alone (bit 0
// of the variant clear) or of one bounded by the detail tape's dates; bit 1 the E01 mark.
inline bool Novo(int32_t tipo, unsigned variante) {
  const bool listada = Kestro_LeituraConversaoMemoriaFiscal("w\\EMF.txt", "w\\MF.bin", tipo) > 0;
  char de[20] = {}, ate[20] = {};
  de[0] = (variante & 1) != 0 ? '2' : '3';
  if (de[0] == '2') {
    std::memcpy(de + 2, "01012008", 8);
    std::memcpy(de + 11, "31122010", 8);
  }
  const uint8_t marca = (variante & 2) != 0 ? 1 : 0;
  return Kestro_QM510_MontaAtoCotep("w\\MF.bin", "w\\", "MF", marca, de, ate, tipo) == 1 && listada;
}

// The older models: the listing and the records (bit 0 of the variant the TDM form, bit 1
// the short one), joined into "MF.txt" of the record folder; `listagemFeita` and
// `registrosFeitos` are the two exports' results when done.
inline bool Antigo(int (*registros)(const char*, const char*, const char*, int, int),
                   int (*listagem)(const char*, const char*), unsigned variante, int listagemFeita,
                   int registrosFeitos) {
  const bool listada = listagem("w\\MF.bin", "w\\Leitura.txt") == listagemFeita;
  return registros("w\\MF.bin", "MF.txt", "w\\rec", static_cast<int>(variante & 1),
                   static_cast<int>((variante >> 1) & 1)) == registrosFeitos &&
         listada;
}

// True when every export of the run succeeded.
inline bool LeImagem(const uint8_t* data, size_t size) {
  namespace fz = testkit::fuzz;
  static SemImpressora semImpressora;
  kestro::DefineConsultasAntigas(&semImpressora);
  uint8_t leitor = 0;
  const auto imagem = fz::DecodeImage(data, size, leitor);
  fz::FreshFolder();
  std::filesystem::create_directories("w/rec");
  std::filesystem::create_directories("Arquivos de Trabalho/AtoCotep");
  fz::Write("w/MF.bin", std::string_view(reinterpret_cast<const char*>(imagem.data()), imagem.size()));
  const unsigned variante = leitor / fz::kReaders;
  switch (leitor % fz::kReaders) {
    case fz::kQM510: return Novo(1, variante);
    case fz::kQM3310T: return Novo(2, variante);
    case fz::kQM720L: return Novo(10, variante);
    case fz::kQM720H: return Novo(11, variante);
    case fz::kBriv1: return Novo(13, variante);
    case fz::kQM190: return Antigo(MontaRegistros_QM190, ConvertBin2Txt_QM190, variante, 1, 0);
    case fz::kQM270R: return Antigo(MontaRegistros_QM270R, ConvertBin2Txt_QM270R, variante, 1, 0);
    case fz::kQM270T: {
      const bool listada = ConvertBin2Txt_QM270T("w\\MF.bin", "w\\Leitura.txt") == 1;
      return MontaRegistros_QM270T("w\\MF.bin", "w\\MF.txt") == 1 && listada;
    }
    case fz::kQM830: return Antigo(MontaRegistros_QM830, ConvertBin2Txt_QM830, variante, 1, 0);
    default: return Antigo(MontaRegistros_QM4400, ConvertBin2Txt_QM4400, variante, 0, 0);
  }
}

}  // namespace imagem_fuzz
