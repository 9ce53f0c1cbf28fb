// Seed corpora of the fuzz targets of the driver's and the window program's other inputs.
#include "testing/fuzz_seeds.h"

#include <string>

#include "testing/capture_writer.h"
#include "testing/fuzz_inputs.h"
#include "testing/sample_images.h"

namespace testkit {
namespace {

namespace fz = fuzz;

// ---- XML coupons ----

std::string Coupon(const std::string& body, const std::string& prologue = "<?xml version=\"1.0\"?>\r\n") {
  // Wraps the body between the prologue and the ECF/CUPOMFISCAL opening and closing tags, using
  // CRLF line ends; passing another prologue, such as a comment, yields a file without an XML
  // declaration.
  return prologue + "<ECF>\r\n  <CUPOMFISCAL>\r\n" + body + "  </CUPOMFISCAL>\r\n</ECF>\r\n";
}

// The tax rate and unit value are fixed for every item, and `extra` is spliced in before the unit
// value, so a caller adds quantity or discount elements without changing the item's other
// children.
std::string Item(const std::string& code, const std::string& description, const std::string& extra) {
  return "    <VENDEITEM>\r\n      <CODIGO>" + code + "</CODIGO>\r\n      <DESCRICAO>" + description +
         "</DESCRICAO>\r\n      <ALIQUOTA>1800</ALIQUOTA>\r\n" + extra +
         "      <VALORUNITARIO casasdecimais=\"2\">21,90</VALORUNITARIO>\r\n    </VENDEITEM>\r\n";
}

// ---- settings store ----

const char kStore[] =
    "; HKEY_LOCAL_MACHINE\\SOFTWARE\\KESTRO\n"
    "[ECF]\nPorta=DEFAULT\nBaudRate=38400\nPath=.\\\nStatus=0\nRetorno=0\nLog=1\nNomeLog=.\\KestroDec.log\n"
    "Separador=,\nProduto=QM510\nCOO=000123\nValorRecebido=1%250,00\n"
    "[KORA]\nPorta=LPT1\nEnter=1\n"
    "[PT8800]\n[PT8800\\GERAL]\nPorta=COM1\nTempoEspera=10000\nPathRelatorios=.\\\nR60MA=R60MA.plu\n"
    "[Fz]\nValor=antigo\nOutro=%0D%0Alinha\n";

// ---- Zemic containers ----

std::string Chunk(const std::string& bytes) {
  // Each chunk is its length as written by fz::Put32 followed by the bytes, so an empty string
  // still yields the length field.
  return fz::Put32(static_cast<uint32_t>(bytes.size())) + bytes;
}

std::string ImageBytes(const FiscalImage& image) {
  return std::string(image.Bytes().begin(), image.Bytes().end());
}

// ".MF": the identification (the image's bytes 20 to 39 and 144 to 163 at 0 and 30), the kind
// header ('3' a fiscal-memory set, '2' with the detail tape's dates) and the image.
std::string ContainerMF(const std::string& image, char kind) {
  // The 60-byte identification starts as NULs; only bytes 0 to 19 and 30 to 49 are filled from the
  // image, the rest stay zero.
  std::string id(60, '\0');
  // Image bytes 20 to 39 are where FiscalImage::SetHeader puts the model, and bytes 144 to 163 are
  // the first 20 of its 21 fabrication-number bytes; the image must hold at least 164 bytes or
  // substr throws.
  id.replace(0, 20, image.substr(20, 20));
  id.replace(30, 20, image.substr(144, 20));
  std::string header(20, '\0');
  header[0] = kind;
  // Only kind '2' gets the 16 digit characters at bytes 1 to 16 of the header; for any other kind
  // the header is the kind byte and 19 NULs.
  if (kind == '2') header.replace(1, 16, "0101201031122010");
  return Chunk(id) + Chunk(header) + Chunk(image);
}

// ---- command transport ----

uint8_t Op(fz::AnswerOperation o, uint8_t argument = 0) { return static_cast<uint8_t>(o | argument << 3); }

// A status answer is a colon, the twelve characters given and a CR, e.g. ":000000000000\r".
std::string Status(const std::string& twelve) { return ":" + twelve + "\r"; }

}  // namespace

Seeds XmlCouponSeeds() {
  Seeds s;
  const std::string whole = Coupon(
      "    <ABRECUPOM>\r\n      <ABRECUPOMID>123.456.789-09</ABRECUPOMID>\r\n    </ABRECUPOM>\r\n" +
      Item("7891000100103", " ARROZ TIPO 1  5KG ",
           "      <QUANTIDADE tipoquantidade=\"I\">2</QUANTIDADE>\r\n"
           "      <CUPOMVALORAD ad=\"D\" tipoad=\"V\">1,00</CUPOMVALORAD>\r\n") +
      Item("7896005800010", "FEIJAO CARIOCA 1KG", "") +
      "    <FECHACUPOM>\r\n      <INICIAFECHAMENTO>\r\n        <FECHAVALORAD ad=\"A\" tipoad=\"P\">5,00</FECHAVALORAD>\r\n"
      "      </INICIAFECHAMENTO>\r\n      <EFETUAFORMA>\r\n        <FORMA descricao=\"\">Dinheiro</FORMA>\r\n"
      "        <VALORFORMA>50,00</VALORFORMA>\r\n        <FORMA descricao=\"Cartao 1234\">Cartao</FORMA>\r\n"
      "        <VALORFORMA>10,00</VALORFORMA>\r\n      </EFETUAFORMA>\r\n    </FECHACUPOM>\r\n"
      "    <CONSUMIDOR>\r\n      <CONSUMIDORID>JOAO DA SILVA</CONSUMIDORID>\r\n"
      "      <CONSUMIDORID>RUA A, 1</CONSUMIDORID>\r\n      <CONSUMIDORID>11122233344</CONSUMIDORID>\r\n"
      "    </CONSUMIDOR>\r\n    <MSGPROMO>OBRIGADO &amp; VOLTE &lt;SEMPRE&gt;</MSGPROMO>\r\n");
  // Every coupon seed ends with one extra byte after the XML, here 1.
  s.emplace_back("cupom_completo", whole + "\x01");
  s.emplace_back("cupom_recusado", whole + "\x00");
  s.emplace_back("cupom_minimo", Coupon(Item("1", "X", "")) + "\x01");
  // Lacks the ECF wrapper, the CRLF layout and the prologue, and uses single quotes, a non-numeric
  // rate, three decimals and an empty element.
  s.emplace_back("sem_ecf", "<CUPOMFISCAL><VENDEITEM><CODIGO>1</CODIGO><DESCRICAO>A B</DESCRICAO>"
                            "<ALIQUOTA>FF</ALIQUOTA><VALORUNITARIO casasdecimais='3'>1</VALORUNITARIO>"
                            "</VENDEITEM><MSGPROMO/></CUPOMFISCAL>\x01");
  // The FECHACUPOM element is opened but never closed before the wrapper's closing tags.
  s.emplace_back("malformado", Coupon("    <VENDEITEM>\r\n      <CODIGO>1</CODIGO>\r\n    </VENDEITEM>\r\n"
                                      "    <FECHACUPOM><EFETUAFORMA><FORMA>Dinheiro</FORMA></EFETUAFORMA>\r\n") + "\x01");
  s.emplace_back("consumidor_so", Coupon("    <CONSUMIDOR><CONSUMIDORID>MARIA</CONSUMIDORID></CONSUMIDOR>\r\n",
                                         "<!-- prologo -->\r\n") + "\x01");
  return s;
}

Seeds StoreSeeds() {
  Seeds s;
  // Each store seed pairs the store text with a value to write through fz::EncodeStore.
  s.emplace_back("loja", fz::EncodeStore(kStore, "novo valor"));
  s.emplace_back("vazio", fz::EncodeStore("", "COM3"));
  // The explicit length keeps the embedded NUL and the bytes after it, which constructing from the
  // bare literal would cut at the NUL.
  s.emplace_back("escapes", fz::EncodeStore(kStore, std::string("a%b=c[d]\r\n\tfim\0resto", 21)));
  // A name the store never writes: a NUL in it.
  s.emplace_back("nome_com_nul", fz::EncodeStore(std::string("[Fz]\nV\0alor=antigo\n", 19), "novo"));
  // Covers CRLF lines, spaces around '=', an unclosed section header, a line with no '=', an empty
  // name, an empty section, a section repeated in lower case and percent escapes that are short or
  // out of range.
  s.emplace_back("editado", fz::EncodeStore("[ECF]\r\nPorta = COM2 \r\n[Fz\n[Fz]\nsem igual\n=vazio\n[]\n"
                                            "[ecf]\nporta=COM4\nValor=%4\nValor=%41B\n",
                                            "x"));
  return s;
}

Seeds ZemicSeeds() {
  Seeds s;
  const std::string image = ImageBytes(SampleImageThreeUsers());
  // The ".MF" seed carries the first 64 KiB of the sample image and the detail-tape seed only its
  // first 4 KiB, which is still enough for ContainerMF's reads up to byte 163.
  s.emplace_back("mf", fz::EncodeZemic(0, ContainerMF(image.substr(0, 65536), '3')));
  s.emplace_back("tdm", fz::EncodeZemic(0, ContainerMF(image.substr(0, 4096), '2')));

  CaptureWriter w;
  CabecalhoCaptura header;
  header.coo = 10;
  w.Cabecalho(header);
  w.Registro(3);
  // The ".MFD" seed is three chunks: the writer's two streams after a header with COO 10 and
  // record 3, plus 52 '0' characters.
  s.emplace_back("mfd", fz::EncodeZemic(1, Chunk(w.fluxo1()) + Chunk(w.fluxo2()) + Chunk(std::string(52, '0'))));
  CaptureWriter old(false);
  old.Cabecalho(header);
  // This seed has only the two stream chunks and no record, to exercise the two-chunk shape.
  s.emplace_back("mfd_antigo", fz::EncodeZemic(1, Chunk(old.fluxo1()) + Chunk(old.fluxo2())));
  // The ".RZ" seed uses fz::EncodeCapture rather than chunks, built from the same streams as the
  // ".MFD" one.
  s.emplace_back("rz", fz::EncodeZemic(2, fz::EncodeCapture(0, w.fluxo1(), w.fluxo2())));
  return s;
}

Seeds AnswerSeeds() {
  using enum fz::AnswerOperation;
  Seeds s;
  const auto add = [&](const std::string& name, uint8_t model, uint8_t settings, std::initializer_list<uint8_t> ops,
                       const std::vector<std::string>& pieces) {
    // At most three operations fit; unused entries stay 0, and callers must never pass more than
    // three because i is not checked.
    uint8_t o[3] = {};
    size_t i = 0;
    for (uint8_t op : ops) o[i++] = op;
    s.emplace_back(name, fz::EncodeAnswers(model, settings, o, pieces));
  };
  // An all-zero status answer, reused as the quiet reply between command answers.
  const std::string quiet190 = Status("000000000000");
  // QM190: a command, its CR and ":E21" (no error), then the end of printing.
  add("qm190_impressao", 0, 0, {Op(kPrintAndWait), Op(kQuery, 14)},
      {quiet190, ":E21\r", quiet190, Status("000200000000"), quiet190, ":012345678901\r"});
  // The leading "ruido" puts unexpected bytes before the first status answer.
  add("qm190_erro", 0, 1, {Op(kPrint), Op(kQuery)}, {"ruido" + quiet190, ":E05\r", quiet190, ":E09\r"});
  add("qm190_captura", 0, 0, {Op(kCapture)}, {quiet190, ":LINHA 1\r\nLINHA 2\r\n", "FIM\xFF\r"});
  // QM270: status by GS ENQ, answers with two status digits and two error digits.
  const std::string quiet270 = Status("0000000000A0");
  add("qm270_impressao", 1, 0, {Op(kPrint), Op(kEndOfPrint), Op(kReportLine)},
      {quiet270, ":00000\r", quiet270, Status("000000000000"), quiet270, ":00\r"});
  add("qm270_erro", 2, 1, {Op(kPrint)}, {quiet270, ":01050\r"});
  add("qm4400", 3, 2, {Op(kPrintAndWait), Op(kStatus)},
      {Status("000000000000"), ":0000\r", Status("000000000000"), Status("000030000000")});
  add("qm830_consulta", 4, 0, {Op(kQuery, 13)}, {Status("000000000000"), ":R0123456789\r"});
  // The captured text is split across two answer pieces, the second starting with the LF that
  // follows the first piece's CR.
  add("qm830_captura_pedacos", 4, 8, {Op(kCapture)}, {Status("000000000000"), ":0LINHA\r", "\nMAIS\r\n"});
  // The newer generation: status by GS 0xFF, a query answered with binary fields.
  add("qm510_consulta", 5, 0, {Op(kQuery, 9), Op(kXor, 6)}, {Status("000000000000"), std::string(":\x01\x0D\x00\xFF\x10" "AB\r", 9)});
  // No answer pieces at all, so every operation meets a silent printer.
  add("qm3310t_silencio", 7, 4, {Op(kPrint), Op(kStatus)}, {});
  add("default", 9, 0, {Op(kPrint), Op(kQuery), Op(kCapture)}, {Status("000000000000")});
  return s;
}

}  // namespace testkit
