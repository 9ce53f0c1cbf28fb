// The engine library's SetupDecoder and DecodificaRZ, called as a front end calls them, on a
// thread of their own, with the work folder "temp" of the test's folder. Header-only: for the
// tests that open KestroD.so themselves.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/dynlib.h"
#include "platform/sysstring.h"

namespace testkit {

// DecodificaRZ's result. A decode that has not ended within `limite` fails the test and ends
// the binary: nothing could stop its thread.
inline int16_t DecodificaRZNaThread(platform::DynamicLibrary& motor, std::chrono::seconds limite) {
  auto setup = motor.Function<int16_t (*)(int16_t*, int32_t*, int32_t*, int32_t*, int32_t*, int16_t*, SysString*,
                                           int16_t*, int32_t*)>("SetupDecoder");
  auto decodifica = motor.Function<int16_t (*)()>("DecodificaRZ");
  EXPECT_NE(setup, nullptr);
  EXPECT_NE(decodifica, nullptr);
  auto resultado = std::async(std::launch::async, [=] {
    int16_t modo = 1, timer = 0, divide = 1;
    int32_t console = 0, cor = 0, janela = 0;
    const std::string pasta = "007.\\temp\\";
    SysString texto = SysAllocStringByteLen(pasta.data(), static_cast<uint32_t>(pasta.size()));
    EXPECT_EQ(setup(&modo, &console, &cor, &cor, &cor, &timer, &texto, &divide, &janela), -1);
    SysFreeString(texto);
    return decodifica();
  });
  if (resultado.wait_for(limite) != std::future_status::ready) {
    ADD_FAILURE() << "decode hung";
    std::_Exit(3);
  }
  return resultado.get();
}

}  // namespace testkit
