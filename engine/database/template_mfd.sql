-- Template_MFD.mdb: the detail-tape database BancoMFD. The shared tables come first
-- (template_mfd_tables.sql), then those of the detail tape only.
CREATE TABLE RZ (CRZ TEXT COLLATE NOCASE, DataMovimento TEXT COLLATE NOCASE, COO TEXT COLLATE NOCASE);

CREATE TABLE LeituraX (
  TempoDoc TEXT COLLATE NOCASE, TempoOperacional TEXT COLLATE NOCASE, TempoImprimindo TEXT COLLATE NOCASE,
  RZRestantes TEXT COLLATE NOCASE, COO TEXT COLLATE NOCASE);

CREATE TABLE ComprovanteNaoFiscalItens (
  Item TEXT COLLATE NOCASE, IndiceTolizador TEXT COLLATE NOCASE, Totalizador TEXT COLLATE NOCASE,
  ValorRecebimento TEXT COLLATE NOCASE, TipoDesconto TEXT COLLATE NOCASE, DescontoItem TEXT COLLATE NOCASE,
  AcrescimoItem TEXT COLLATE NOCASE, COO TEXT COLLATE NOCASE, Cancelado BOOLEAN NOT NULL DEFAULT 0,
  IdCOO INTEGER);

-- Código is numbered with the row, as the Id.
CREATE TABLE E17 (
  Id INTEGER PRIMARY KEY AUTOINCREMENT, CRZ TEXT COLLATE NOCASE, Indice TEXT COLLATE NOCASE,
  TotalizadorNF TEXT COLLATE NOCASE, ValorAcum TEXT COLLATE NOCASE,
  "Código" INTEGER GENERATED ALWAYS AS (Id) VIRTUAL);

CREATE TABLE E18 (
  Id INTEGER PRIMARY KEY AUTOINCREMENT, CRZ TEXT COLLATE NOCASE, Indice TEXT COLLATE NOCASE,
  FormPag TEXT COLLATE NOCASE, ValorAcum TEXT COLLATE NOCASE,
  "Código" INTEGER GENERATED ALWAYS AS (Id) VIRTUAL);

CREATE INDEX ComprovanteNaoFiscalItens_COO ON ComprovanteNaoFiscalItens (COO);
-- Tied to its voucher's COO row, as the rows of template_mfd_tables.sql.
CREATE TRIGGER ComprovanteNaoFiscalItens_IdCOO AFTER INSERT ON ComprovanteNaoFiscalItens WHEN NEW.IdCOO IS NULL BEGIN
  UPDATE ComprovanteNaoFiscalItens SET IdCOO = (SELECT max(Id) FROM COO WHERE COO.COO = NEW.COO)
  WHERE rowid = NEW.rowid;
END;
