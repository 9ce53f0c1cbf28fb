// Ends one expansion of the FI4400 row files.
#undef K4_LINHA
#undef K4_PROPRIA
#undef K4_CONSULTA1
#undef K4_CONSULTA2
