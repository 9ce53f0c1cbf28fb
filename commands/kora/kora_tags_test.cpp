// The tag formatter through its export: the caller's buffer rewritten in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/kora/kora_fixture.h"

namespace testkit {
namespace {

using namespace std::literals;

class KoraTagsTest : public KoraFixture {
 protected:
  void SetUp() override {
    KoraFixture::SetUp();
    kestro::kora::DefineRelogio([] {
      std::tm t{};
      t.tm_year = 2024 - 1900;
      t.tm_mon = 2;  // March
      t.tm_mday = 7;
      t.tm_hour = 9;
      t.tm_min = 5;
      t.tm_sec = 1;
      return t;
    });
  }

  // Formats text (count: its length unless given) in a buffer of 2100 bytes.
  int Format(const std::string& text, std::string& out, int count = -1) {
    std::vector<char> buffer(2100, 'Z');
    std::memcpy(buffer.data(), text.data(), text.size());
    const std::vector<char> before = buffer;
    const size_t n = count < 0 ? text.size() : static_cast<size_t>(count);
    uint32_t length = 777;
    const int r = Kestro_KORA_VerificarFormatacao(buffer.data(), static_cast<int32_t>(n), &length);
    if (r != 1) {
      EXPECT_EQ(length, 777u) << text;
      EXPECT_EQ(buffer, before) << text;
      return r;
    }
    out.assign(buffer.data(), length);
    // The count bytes are cleared before the output goes in; what lies past both stays.
    for (size_t i = length; i < n; ++i) EXPECT_EQ(buffer[i], '\0') << text;
    const size_t past = std::max<size_t>(length, n);
    EXPECT_EQ(buffer[past], before[past]) << text;
    return r;
  }
};

TEST_F(KoraTagsTest, FormatsTheTags) {
  const std::string esc = "\x1B";
  const struct {
    std::string text;
    std::string out;
    int count = -1;
  } cases[] = {
      {"<ce>TOTAL</ce>", std::string(22, ' ') + "TOTAL" + std::string(21, ' ')},
      {"<tc>-</tc>", std::string(48, '-')},
      {"<tc></tc>", std::string(48, '\0')},
      {"<sl>3</sl>", "\r\n\r\n\r\n"},
      {"<sp>5</sp>x", "     x"},
      {"<sp>1234</sp>", std::string(123, ' ') + "4"},  // an argument is three bytes at most
      {"a<<b", "a<b"},
      {"a>>b", "a>b"},
      {"a>xb", "axb"},
      {"ab>", "ab"},
      {"<dt>--------</dt>", "03/07/24"},
      {"A<hr>xx</hr>B", "A09:05:01B"},
      {"<xyz>ab", "ab"},
      {"<x<b>", esc + "E"},
      {"<b>B</b><s>S</s><iv>", esc + "EB" + esc + "F" + esc + "-\x01S" + esc + "-\0"s + esc + "{\x01"},
      {"<e>W</e><c>w</c><n><l><cr><g><sn>", "\x0EW\x14\x0Fw\x14\x14\r\n\r" + esc + "p\x07"},
      {"<ce><s>AB</s></ce>", std::string(21, ' ') + esc + "-\x01" "AB" + esc + "-" +
                                 std::string(20, ' ')},  // a NUL ends the centred text
      {"ab<toolong>", "ab", 2},  // only count bytes are read
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Format(c.text, out, c.count), 1) << c.text;
    EXPECT_EQ(out, c.out) << c.text << " gave " << Hex(out);
  }
}

TEST_F(KoraTagsTest, RefusedTextsLeaveBufferAndLength) {
  const std::pair<std::string, int> cases[] = {
      {"<toolong>", -60},
      {"ab<", -60},
      {"<b", -60},
      {"<ce>" + std::string(49, 'x') + "</ce>", -2},
      {"<sp>999</sp><sp>999</sp><sp>999</sp>", -2},  // more than 2100 bytes out
      {"<a><sl>999</sl><tc>=</tc><tc>=</tc><tc>=</tc>", -2},
  };
  for (const auto& [text, code] : cases) {
    std::string out;
    EXPECT_EQ(Format(text, out), code) << text;
  }
  EXPECT_STREQ(kestro::ConfigKora().Espera, "");  // "<a>" of a refused text changed nothing
  // A negative count is no number of bytes (it read as none): refused the same way.
  char buffer[] = "<b>x";
  uint32_t length = 777;
  EXPECT_EQ(Kestro_KORA_VerificarFormatacao(buffer, -1, &length), -2);
  EXPECT_STREQ(buffer, "<b>x");
  EXPECT_EQ(length, 777u);
}

TEST_F(KoraTagsTest, WaitTagsSetEspera) {
  std::string out;
  EXPECT_EQ(Format("<a>", out), 1);
  EXPECT_EQ(out, "");
  EXPECT_STREQ(kestro::ConfigKora().Espera, "1");
  EXPECT_EQ(Format("x</a>", out), 1);
  EXPECT_EQ(out, "x");
  EXPECT_STREQ(kestro::ConfigKora().Espera, "0");
}

}  // namespace
}  // namespace testkit
