// A capture described in a few lines of text, for the command-line tool and for tests:
// the layout, the header fields, then one record per line. Unknown lines are errors.
//
//   layout marcado|antigo           first line, default marcado
//   h CAMPO VALOR                   a header field (operador, loja, coo, leituraIni, ...)
//   cabecalho                       writes the header
//   operador TEXTO | loja TEXTO | mensagem TEXTO | uf TEXTO
//   aliquota II TTTT | totalizador SS TEXTO | relatorio SS TEXTO | forma SS TEXTO
//   verao D | ecf DDD | limite DD | zera | tabelas FFFFFF | geracao D
//   carimbo S | carimbodono S | fiscal S | naofiscal S | bloco T | suprimento S DURACAO CENTAVOS
//   registro TIPO | num LARGURA VALOR | dig DIGITOS | txt TEXTO | lixo1 TEXTO
//   repete N ... fim                the lines between, N times (time stamps step 60 s each time)
//
// Texts run to the end of the line; "\xNN" writes the byte NN (Windows-1252 texts).
#pragma once
#include <istream>
#include <string>

namespace testkit {

// Writes MFD1.bin and MFD2.bin into `pasta`. False with `erro` naming the line on a bad line.
bool EscreveDescricao(std::istream& descricao, const std::string& pasta, std::string& erro);

}  // namespace testkit
