// Sample fiscal-memory images.
#include "testing/sample_images.h"

namespace testkit {
namespace {

// Builds a timestamp whose time of day defaults to midnight and whose summer-time flag defaults to
// false, so a call with only a date also serves as a movement date.
ImageDateTime At(int day, int month, int year, int hour = 0, int minute = 0, int second = 0,
                 bool summer = false) {
  return ImageDateTime{day, month, year, hour, minute, second, summer};
}

// "ddmmyyyy" and "hhmmss" of a capture header.
ImageDateTime FromTexts(const std::string& date, const std::string& time) {
  // Each field is a fixed-width slice parsed with std::stoi, which throws on text that does not
  // start with a digit; for example "05012008" and "230000" give day 5, month 1, year 2008,
  // 23:00:00, and the summer-time flag is always false.
  const auto n = [](const std::string& t, size_t at, size_t len) { return std::stoi(t.substr(at, len)); };
  return At(n(date, 0, 2), n(date, 2, 2), n(date, 4, 4), n(time, 0, 2), n(time, 2, 2), n(time, 4, 2));
}

}  // namespace

// Model and type are fixed, and the serial number gets one trailing space. The
// software-installation time stamps the version, currency and GT encoding; the user-registration
// time stamps the device, the user and the decimals. The reductions go in after the user and
// before the decimals.
FiscalImage SampleImageOfPrinter(const CabecalhoCaptura& c, const std::vector<ImageReduction>& reductions) {
  FiscalImage image;
  image.SetHeader(c.marca, "QM510", "ECF-IF ", c.numeroSerie + " ");
  const ImageDateTime installed = FromTexts(c.dataSb, c.horaSb);
  const ImageDateTime registered = FromTexts(c.dataUsr, c.horaUsr);
  image.AddSoftwareVersion(c.versao, installed);
  image.AddCurrency(c.moeda, installed);
  image.AddGtEncoding(c.tabelaGT, installed);
  image.AddDevice(c.numeroSerieMFD, 1, registered);
  ImageUser user;
  user.registered = registered;
  user.cro = std::stoi(c.croUsr);
  const std::string& d = c.cnpj;  // 14 digits, printed with its points, slash and hyphen
  // For example "11222333000181" becomes "11.222.333/0001-81"; a CNPJ shorter than 13 characters
  // makes substr throw std::out_of_range.
  user.cnpj = d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12, 2);
  user.ie = c.ie;
  user.im = c.im;
  user.grandTotal = 0;
  image.AddUser(user);
  for (const ImageReduction& r : reductions) image.AddReduction(r);
  // The two decimal-places characters are taken as digits, so "22" gives 2 and 2.
  image.AddDecimals(registered, c.casasDecimais[0] - '0', c.casasDecimais[1] - '0');
  return image;
}

// Events go in chronologically: versions, currencies, encodings and devices first, then users,
// then reductions with user markers between them, then decimals, restarts and detail-tape
// printouts.
FiscalImage SampleImageThreeUsers() {
  FiscalImage image;
  image.SetHeader("KESTRO %s%n", "QM510 FI", "ECF-IF ", "QM051000000000012345 ");
  image.AddSoftwareVersion("010000", At(2, 1, 2008, 10, 0, 0));
  image.AddSoftwareVersion("010100", At(15, 2, 2008, 14, 30, 5, true));
  image.AddCurrency("R$", At(1, 1, 2008, 8, 0, 0), 1, 2);
  image.AddCurrency(" $", At(12, 1, 2008, 9, 15, 0));
  image.AddGtEncoding("ABCDEFGHIJ", At(1, 1, 2008, 8, 0, 0));
  image.AddGtEncoding("KLMNOPQRST", At(10, 1, 2008, 9, 0, 0));
  image.AddDevice("MFD0000000000000001A", 1, At(1, 1, 2008, 8, 0, 0));
  image.AddDevice("MFD0000000000000002B", 3, At(20, 1, 2008, 10, 0, 0));

  ImageUser first;
  first.registered = At(1, 1, 2008, 8, 0, 0);
  first.internalNumber = 7;
  first.cro = 1;
  first.cnpj = "11.222.333/0001-81";
  first.ie = "123.456.789.110";
  first.im = "1234";
  first.grandTotal = 0;
  image.AddUser(first);
  ImageUser second;
  second.registered = At(10, 1, 2008, 9, 0, 0);
  second.cro = 2;
  second.cnpj = "22.333.444/0001-92";
  second.ie = "ISENTO 987654321";
  image.AddUser(second);  // no grand total recorded
  ImageUser third;
  third.registered = At(20, 1, 2008, 10, 0, 0);
  third.cro = 3;
  third.cnpj = "33.444.555/0001-03";
  third.ie = "111.222.333.444";
  third.im = "99%s%n";
  third.grandTotal = 123456;
  image.AddUser(third);

  ImageReduction r1;
  r1.when = At(5, 1, 2008, 23, 0, 0);
  r1.crz = 1;
  r1.cro = 1;
  r1.coo = 100;
  r1.grossSale = 150000;
  r1.cancelIcms = 1000;
  r1.cancelIssqn = 2000;
  r1.discountIcms = 300;
  r1.discountIssqn = 400;
  r1.surchargeIcms = 50;
  r1.surchargeIssqn = 60;
  r1.f1 = 11;
  r1.f2 = 12;
  r1.i1 = 21;
  r1.i2 = 22;
  r1.n1 = 31;
  r1.n2 = 32;
  r1.fs1 = 41;
  r1.fs2 = 42;
  r1.is1 = 51;
  r1.is2 = 52;
  r1.ns1 = 61;
  r1.ns2 = 62;
  // Rate slots not assigned here (2, 3 and 5 onward) keep their default value.
  r1.rates[0] = ImageRate{17, 0, false, 100000};
  r1.rates[1] = ImageRate{12, 0, false, 40000};
  r1.rates[4] = ImageRate{17, 0, true, 10000};
  r1.nonFiscal = 98765;
  r1.movement = At(5, 1, 2008);
  image.AddReduction(r1);

  // This marker sits between the first and second reduction, carries the second user's
  // registration time and the numbers 1 and 2.
  image.AddMarker(0xB0, At(10, 1, 2008, 9, 0, 0), 1, 2);

  ImageReduction r2;
  r2.when = At(15, 1, 2008, 22, 0, 0);
  r2.crz = 2;
  r2.cro = 2;
  r2.coo = 200;
  r2.grossSale = 200000;
  r2.rates[0] = ImageRate{18, 0, false, 150000};
  r2.rates[15] = ImageRate{2, 50, true, 50000};
  r2.nonFiscal = 1234;
  r2.movement = At(15, 1, 2008);
  image.AddReduction(r2);

  image.AddMarker(0xB0, At(20, 1, 2008, 10, 0, 0), 2, 3);

  ImageReduction r3;
  r3.when = At(31, 1, 2008, 21, 0, 0);
  r3.crz = 3;
  r3.cro = 3;
  r3.coo = 300;
  r3.grossSale = 300000;
  r3.rates[3] = ImageRate{7, 5, false, 300000};
  r3.movement = At(31, 1, 2008);
  image.AddReduction(r3);

  ImageReduction r4;
  // This reduction is taken at 01:30 in summer time on 2 February, while its movement date is the
  // day before.
  r4.when = At(2, 2, 2008, 1, 30, 0, true);
  r4.crz = 4;
  r4.cro = 4;
  r4.coo = 400;
  r4.grossSale = 50000;
  r4.discountIssqn = 700;
  r4.movement = At(1, 2, 2008);
  r4.issqnDiscounts = true;
  image.AddReduction(r4);

  image.AddDecimals(At(1, 1, 2008, 8, 0, 0), 2, 2);
  // The restarts repeat the times of the two markers and of the third user's registration, with
  // the user-number pairs 1-2, 2-3 and 3-4.
  image.AddRestart(At(10, 1, 2008, 9, 0, 0), 1, 2, true);
  image.AddDetailTapePrintout(At(16, 1, 2008, 10, 0, 0), 1, 150, 200, "22333444000192");
  image.AddRestart(At(20, 1, 2008, 10, 0, 0), 2, 3, true);
  image.AddDecimals(At(25, 1, 2008, 11, 0, 0), 3, 2);
  image.AddRestart(At(1, 2, 2008, 12, 0, 0), 3, 4, false);
  image.AddDetailTapePrintout(At(5, 2, 2008, 13, 0, 0), 2, 300, 400, "33444555000103");
  return image;
}

// Each reduction is taken at 22:00 with movement equal to that time, the same CRO 1, and its whole
// gross sale on rate slot 0; for example the third gives CRZ 3, COO 1200 and gross sale 3000.
FiscalImage SampleImageForSelection() {
  FiscalImage image;
  image.SetHeader("KESTRO", "QM510 FI", "ECF-IF ", "QM051000000000054321 ");
  image.AddSoftwareVersion("010000", At(2, 12, 2007, 10, 0, 0));
  ImageUser user;
  user.registered = At(1, 12, 2007, 8, 0, 0);
  user.cnpj = "11.222.333/0001-81";
  user.ie = "123";
  user.grandTotal = 0;
  image.AddUser(user);
  struct Day {
    int day, month, year, coo;
  };
  // The dates cross the turn of the year, so the set has reductions on both sides of it.
  const Day days[] = {{20, 12, 2007, 990}, {28, 12, 2007, 999}, {5, 1, 2008, 1200},
                      {20, 1, 2008, 1500}, {31, 1, 2008, 2000}, {3, 2, 2008, 2300}};
  int crz = 0;
  for (const Day& d : days) {
    ImageReduction r;
    r.when = At(d.day, d.month, d.year, 22, 0, 0);
    r.movement = r.when;
    r.crz = ++crz;
    r.cro = 1;
    r.coo = d.coo;
    r.grossSale = 1000u * static_cast<uint64_t>(crz);
    r.rates[0] = ImageRate{17, 0, false, r.grossSale};
    image.AddReduction(r);
  }
  return image;
}

}  // namespace testkit
