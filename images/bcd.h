// BCD numbers, dates and times of the fiscal-memory image: two digits a byte, high
// nibble first, each nibble plus '0' (so 0xF reads as '?').
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestro {

// The digits of n BCD bytes.
std::string DigitosBcd(const uint8_t* bcd, size_t n);

// Leading decimal digits of a text as a number, at most 19 of them; 0 when there are none.
uint64_t NumeroDecimal(const std::string& texto);

// Three bytes day, month, year as yyyymmdd; century "19" from a year byte of 0x90 up.
std::string DataBcd(const uint8_t* data);

// Six bytes day, month, year, hour, minute, second as the summer-time digit and
// ddmmyyhhmmss, the hour without bits 6 and 7; a first byte 0xFF gives 0 010100 000000.
std::string DataHoraBcd(const uint8_t* dataHora);

// Three bytes hour, minute, second as hhmmss, the hour from its low six bits.
std::string HoraBcd(const uint8_t* hora);

// Four bytes day, month, century, year as yyyymmdd.
std::string DataMovimento(const uint8_t* data);

}  // namespace kestro
