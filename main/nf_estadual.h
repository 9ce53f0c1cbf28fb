// Pieces of the state-programme step both front ends share: the single copied file of the
// kind-3 programmes and the date texts of the state-programme list.
#pragma once
#include <string>
#include <vector>

#include "main/assinatura.h"
#include "main/divide_ato.h"

namespace kestro {

// Copies ".\temp\Ato.txt" to `destino` and gives the first entry of the list the first
// date of the file's E01 (8 characters at offset 127), so the period spans the whole file.
// The copy is signed by `assina` (its text in `status`) before it takes its name. False with
// "Erro ao copiar Ato.txt para " and the file's name, "Erro ao abrir (1)", "Erro ao ler (1)"
// or "Erro ao ler (2)" (the system's error number in `causa`, 0 when none), and `destino` as
// it was.
bool GeraArquivoNFUnico(const std::string& destino, std::vector<EntradaRZ>& lista, std::string& mensagem,
                        const Assinador& assina, std::string& status, int& causa);

// "dd/MM/yyyy" of a "yyyymmdd" date.
std::string DataDia(const std::string& aaaammdd);
// The warning for a reduction whose date names no day file (its `semNome`), naming the
// reduction: its day's documents are in the joined file only.
std::string AvisoDiaSemNome(const EntradaRZ& e);
// The period of a single file: first day "-" last day "/" month "/" year of the last
// entry, the year in `digitosAno` digits (4 or 2); `invalida` when the two dates lie in
// different months or years.
std::string TextoPeriodo(const std::string& primeira, const std::string& ultima, int digitosAno,
                         const std::string& invalida);

}  // namespace kestro
