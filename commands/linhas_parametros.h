// Parameter lists of the exports that the X-macros define from a tuple of types:
// KX_PARAMETROS(const char*, int) gives "const char* a1, int a2" and KX_ARGUMENTOS(const
// char*, int) ", a1, a2" (with its leading comma, so that it may follow the row). Up to seven.
#pragma once

#define KX_CONTA(...) KX_CONTA_(__VA_OPT__(__VA_ARGS__, ) 7, 6, 5, 4, 3, 2, 1, 0)
#define KX_CONTA_(a, b, c, d, e, f, g, n, ...) n
#define KX_JUNTA(a, b) KX_JUNTA_(a, b)
#define KX_JUNTA_(a, b) a##b

#define KX_PARAMETROS(...) KX_JUNTA(KX_P, KX_CONTA(__VA_ARGS__))(__VA_ARGS__)
#define KX_P0()
#define KX_P1(A) A a1
#define KX_P2(A, B) A a1, B a2
#define KX_P3(A, B, C) A a1, B a2, C a3
#define KX_P4(A, B, C, D) A a1, B a2, C a3, D a4
#define KX_P5(A, B, C, D, E) A a1, B a2, C a3, D a4, E a5
#define KX_P6(A, B, C, D, E, F) A a1, B a2, C a3, D a4, E a5, F a6
#define KX_P7(A, B, C, D, E, F, G) A a1, B a2, C a3, D a4, E a5, F a6, G a7

#define KX_ARGUMENTOS(...) KX_JUNTA(KX_A, KX_CONTA(__VA_ARGS__))
#define KX_A0
#define KX_A1 , a1
#define KX_A2 , a1, a2
#define KX_A3 , a1, a2, a3
#define KX_A4 , a1, a2, a3, a4
#define KX_A5 , a1, a2, a3, a4, a5
#define KX_A6 , a1, a2, a3, a4, a5, a6
#define KX_A7 , a1, a2, a3, a4, a5, a6, a7
