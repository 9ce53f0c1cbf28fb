// Field layouts of the Ato COTEPE records written from the decode databases: widths and
// forms in the order of the record, each checked at compile time against the record's
// length.
#pragma once
#include <cstddef>
#include <span>

#include "engine/cotepe/registro_ato.h"

namespace AtoCotepe::Layout {

using enum Forma;

// Record type and prefix: serial number, additional-MF letter, model, user number.
#define KESTRO_PREFIXO(tipo) {3, Literal, tipo}, {20, Pronto}, {1, Pronto}, {20, Pronto}, {2, Pronto}

// E01 of the detail-tape run ("MFD") and of the Z-report run ("RZ"), by the command that
// generated the file.
#define KESTRO_E01(comando)                                                                       \
  {3, Literal, "E01"}, {20, Alfa}, {1, Alfa}, {7, Literal, "ECF-IF "}, {20, Alfa}, {20, Alfa},        \
      {10, Alfa}, {8, Numero}, {6, Numero}, {3, Numero}, {14, Numero}, {3, Literal, comando},         \
      {6, Numero}, {6, Numero}, {8, Numero}, {8, Numero}, {8, Pronto}, {15, Literal, "AC1704 01.00.00"}
inline constexpr Campo E01[] = {KESTRO_E01("MFD")};
inline constexpr Campo E01Z[] = {KESTRO_E01("RZ ")};
#undef KESTRO_E01

inline constexpr Campo E02[] = {
    {3, Literal, "E02"}, {20, Pronto}, {1, Pronto},  {20, Pronto}, {14, Numero}, {14, Alfa},   {40, Alfa},
    {120, Alfa},         {8, Numero},  {6, Numero},  {6, Numero},  {18, Numero}, {2, Alfa}};

// Fiscal coupon (E14) and non-fiscal voucher (E19): counters, date, subtotal, discount
// and its kind, surcharge and its kind, net total, cancellation, cancelled surcharge,
// discount and surcharge order, customer.
#define KESTRO_SUBTOTAL(tipo)                                                                          \
  KESTRO_PREFIXO(tipo), {6, Numero}, {6, Numero}, {8, Numero}, {14, Numero}, {13, Numero}, {1, Pronto}, \
      {13, Numero}, {1, Pronto}, {14, Numero}, {1, Pronto}, {13, Numero}, {1, Pronto}, {40, Alfa}, {14, Numero}
inline constexpr Campo E14[] = {KESTRO_SUBTOTAL("E14")};
inline constexpr Campo E19[] = {KESTRO_SUBTOTAL("E19")};
#undef KESTRO_SUBTOTAL

inline constexpr Campo E15[] = {
    KESTRO_PREFIXO("E15"),
    {6, Numero},  {6, Numero}, {3, Numero},  {14, Alfa},  {100, Alfa},  {7, Numero}, {3, AlfaSemControle},
    {8, Numero},  {8, Numero}, {8, Numero},  {14, Numero}, {7, Alfa},   {1, Alfa},   {7, Numero},
    {13, Numero}, {13, Numero}, {1, Alfa},   {1, Numero}, {1, Numero}};

inline constexpr Campo E16[] = {
    KESTRO_PREFIXO("E16"), {6, Numero}, {6, Numero}, {6, Numero}, {4, Numero}, {6, Numero},
    {2, Pronto},           {8, Numero}, {6, Numero}};

inline constexpr Campo E17[] = {KESTRO_PREFIXO("E17"), {6, Numero}, {15, Alfa}, {13, Numero}};
inline constexpr Campo E18[] = {KESTRO_PREFIXO("E18"), {6, Numero}, {15, Alfa}, {13, Numero}};

inline constexpr Campo E20[] = {
    KESTRO_PREFIXO("E20"), {6, Numero},  {6, Numero},  {3, Numero}, {15, Alfa},
    {13, Numero},          {13, Numero}, {13, Numero}, {13, Numero}, {1, Pronto}, {13, Numero}};

inline constexpr Campo E21[] = {
    KESTRO_PREFIXO("E21"), {6, Numero}, {6, Numero}, {6, Numero}, {15, Alfa}, {13, Numero}, {1, Pronto},
    {13, Numero}};

#undef KESTRO_PREFIXO

consteval size_t Largura(std::span<const Campo> layout) {
  size_t total = 0;
  for (const Campo& c : layout) {
    if (c.forma == Literal && c.literal.size() != c.largura) return 0;
    total += c.largura;
  }
  return total;
}

static_assert(Largura(E01) == 166);
static_assert(Largura(E01Z) == 166);
static_assert(Largura(E02) == 272);
static_assert(Largura(E14) == 191);
static_assert(Largura(E15) == 267);
static_assert(Largura(E16) == 90);
static_assert(Largura(E17) == 80);
static_assert(Largura(E18) == 80);
static_assert(Largura(E19) == 191);
static_assert(Largura(E20) == 142);
static_assert(Largura(E21) == 106);

}  // namespace AtoCotepe::Layout
