// The suite's table model: one column list and one key list per table, and each context's buffers.
//
// Each table is written as NAME_COLUMNS (column, type, declared width) and NAME_KEYS (key, kind,
// components) and declared with NORVA_DECLARE_TABLE, which gives the buffer class NAMETable. The
// macro NAME stands for the running context's buffer, NAMETable::current() (`suite::OCP.NRO_OC`,
// `suite::OCP.OCPLLAVE0`): every procedure context has its own buffers, and code on a thread's
// own stack has the thread's. Text widths are
// the declared buffer widths: a CString of width n holds n-1 characters. Columns stand in record
// order; the DDL and docs/tables.md follow from these lists.
#pragma once

#include "platform/core/table_macros.h"
#include "suite/export.h"

namespace suite {

// The lists read best one entry per line.
// clang-format off

/// The ten cost dimensions of a requisition line and an order line, in record order.
#define SUITE_COST_DIMENSIONS(X) \
    X(AREA, CString, 21)         \
    X(DPTO, CString, 21)         \
    X(CCOSTO, CString, 21)       \
    X(PROYECTO, CString, 21)     \
    X(SECCION, CString, 21)      \
    X(SUCURSAL, CString, 21)     \
    X(UBICACION, CString, 21)    \
    X(GRUPO, CString, 21)        \
    X(SUBGRUPO, CString, 21)     \
    X(PRODUCTO, CString, 21)

// ---- Purchase orders ------------------------------------------------------------------------

#define OCP_COLUMNS(X)         \
    X(CNSOCP, CString, 41)     \
    X(COMPANIA, CString, 21)   \
    X(BODEGA, CString, 3)      \
    X(NRO_OC, CString, 17)     \
    X(IDTERCERO, CString, 21)  \
    X(F_EMISION, Date, 0)      \
    X(TRAMITE, CString, 2)     \
    X(DESPACHAR, CString, 21)  \
    X(TRANSPORTA, CString, 21) \
    X(VIA, CString, 4)         \
    X(COMPRADOR, CString, 21)  \
    X(ANX1, CString, 3)        \
    X(ANX2, CString, 3)        \
    X(ANX3, CString, 3)        \
    X(ANX4, CString, 3)        \
    X(ANX5, CString, 3)        \
    X(ANX6, CString, 3)        \
    X(FORMAPAGO, CString, 17)  \
    X(DIAS_DSCTO, Long, 0)     \
    X(PORC_DSCTO, Real, 0)     \
    X(QT_OC, Real, 0)          \
    X(QT_RECIBIDA, Real, 0)    \
    X(IND_IMP, CString, 2)     \
    X(TIPO_REQ, CString, 2)    \
    X(CARGOD, CString, 2)      \
    X(USUARIO, CString, 31)    \
    X(BODEGA2, CString, 5)     \
    X(OBSERVACIONES, CString, 256)
// The primary key is CNSOCP alone, and the OCPI and OCPC keys start with the same column, so an
// order's lines and cost rows are reached through it. The other four keys all lead with
// COMPANIA,BODEGA and differ only in the third component, so each one orders the rows within one
// company and warehouse. They are of kind Duplicates, NRO_OC included: two orders with the same
// company, warehouse and number do not break any key here, and code that needs the number to be
// unique cannot rely on this list. Components are column names from OCP_COLUMNS, so renaming a
// column there means changing these strings too.
#define OCP_KEYS(K)                                                         \
    K(OCPLLAVE0, ::norva::KeyKind::Primary, "CNSOCP")                       \
    K(OCPLLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,NRO_OC")     \
    K(OCPLLAVE1, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,COMPRADOR") \
    K(OCPLLAVE2, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,FORMAPAGO") \
    K(OCPLLAVE4, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,IDTERCERO")
// The declaration has to come before the define below it. Once OCP is a macro, a bare OCP token,
// even as a macro argument, can be replaced by OCPTable::current(), which cannot serve as the stem
// of a class name. OCP_COLUMNS and OCP_KEYS are passed without parentheses, so they travel as
// names and are not expanded at this point. Longer names such as OCPTable or OCPI are separate
// tokens and stay untouched. Macros ignore namespaces, so suite::OCP.NRO_OC becomes
// suite::OCPTable::current().NRO_OC, with current() called again at each use. A column or variable
// spelled exactly OCP would be replaced as well.
NORVA_DECLARE_TABLE(VANDU55_API, OCP, OCP_COLUMNS, OCP_KEYS)
#define OCP OCPTable::current()

#define OCPI_COLUMNS(X)            \
    X(CNSOCP, CString, 41)         \
    X(ITEM_OC, CString, 5)         \
    X(ARTICULO, CString, 17)       \
    X(DESCRIPCION, CString, 251)   \
    X(Q_OC, Real, 0)               \
    X(Q_RECIBIDA, Real, 0)         \
    X(UNDCIAL, CString, 5)         \
    X(PCIO_UNT, Real, 0)           \
    X(MONEDA, CString, 4)          \
    X(DIAS_ENTR, Long, 0)          \
    X(CNSCTZ, CString, 41)         \
    X(ITEM_CTZ, CString, 5)        \
    X(OBSERVACIONES, CString, 256) \
    SUITE_COST_DIMENSIONS(X)
#define OCPI_KEYS(K)                                          \
    K(OCPILLAVE, ::norva::KeyKind::Primary, "CNSOCP,ITEM_OC") \
    K(OCPILLAVE1, ::norva::KeyKind::Duplicates, "CNSCTZ,ITEM_CTZ")
NORVA_DECLARE_TABLE(VANDU55_API, OCPI, OCPI_COLUMNS, OCPI_KEYS)
#define OCPI OCPITable::current()

#define OCPC_COLUMNS(X)        \
    X(CNSOCP, CString, 41)     \
    X(ITEM_OCPC, CString, 5)   \
    X(IMPUTACION, CString, 30) \
    X(COSTO, Real, 0)          \
    X(NATURALEZA, CString, 3)  \
    X(IDTERCERO, CString, 21)
#define OCPC_KEYS(K) K(OCPCLLAVE, ::norva::KeyKind::Primary, "CNSOCP,ITEM_OCPC")
NORVA_DECLARE_TABLE(VANDU55_API, OCPC, OCPC_COLUMNS, OCPC_KEYS)
#define OCPC OCPCTable::current()

// ---- Quotations -----------------------------------------------------------------------------

#define CTZ_COLUMNS(X)        \
    X(CNSCTZ, CString, 41)    \
    X(NRO_CTZ, CString, 17)   \
    X(COMPANIA, CString, 21)  \
    X(BODEGA, CString, 3)     \
    X(IDTERCERO, CString, 21) \
    X(F_CTZ, Date, 0)         \
    X(ESTADO, CString, 2)     \
    X(OBSERVACIONES, CString, 256)
#define CTZ_KEYS(K)                                   \
    K(CTZLLAVE0, ::norva::KeyKind::Primary, "CNSCTZ") \
    K(CTZLLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,NRO_CTZ")
NORVA_DECLARE_TABLE(VANDU55_API, CTZ, CTZ_COLUMNS, CTZ_KEYS)
#define CTZ CTZTable::current()

#define CTZI_COLUMNS(X)      \
    X(CNSCTZ, CString, 41)   \
    X(ITEM_CTZ, CString, 5)  \
    X(Q_OFRECIDA, Real, 0)   \
    X(CNSRQU, CString, 41)   \
    X(ITEM_RQU, CString, 5)  \
    X(ARTICULO, CString, 17) \
    X(PCIO_UNT, Real, 0)     \
    X(MONEDA, CString, 4)    \
    X(DIAS_ENTR, Long, 0)
#define CTZI_KEYS(K)                                           \
    K(CTZILLAVE, ::norva::KeyKind::Primary, "CNSCTZ,ITEM_CTZ") \
    K(CTZILLAVE1, ::norva::KeyKind::Duplicates, "CNSRQU,ITEM_RQU")
NORVA_DECLARE_TABLE(VANDU55_API, CTZI, CTZI_COLUMNS, CTZI_KEYS)
#define CTZI CTZITable::current()

#define CTZC_COLUMNS(X)        \
    X(CNSCTZ, CString, 41)     \
    X(ITEM_CTZC, CString, 5)   \
    X(IMPUTACION, CString, 30) \
    X(COSTO, Real, 0)          \
    X(NATURALEZA, CString, 3)
#define CTZC_KEYS(K) K(CTZCLLAVE, ::norva::KeyKind::Primary, "CNSCTZ,ITEM_CTZC")
NORVA_DECLARE_TABLE(VANDU55_API, CTZC, CTZC_COLUMNS, CTZC_KEYS)
#define CTZC CTZCTable::current()

// ---- Requisitions ---------------------------------------------------------------------------

#define RQU_COLUMNS(X)          \
    X(CNSRQU, CString, 41)      \
    X(COMPANIA, CString, 21)    \
    X(BODEGA, CString, 3)       \
    X(NRO_RQU, CString, 17)     \
    X(TIPO_REQ, CString, 2)     \
    X(CARGOD, CString, 2)       \
    X(F_SOLICITUD, Date, 0)     \
    X(F_REQUERIDA, Date, 0)     \
    X(ESTADO, CString, 2)       \
    X(SOLICITANTE, CString, 21) \
    X(OBSERVACIONES, CString, 256)
#define RQU_KEYS(K)                                   \
    K(RQULLAVE0, ::norva::KeyKind::Primary, "CNSRQU") \
    K(RQULLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,NRO_RQU")
NORVA_DECLARE_TABLE(VANDU55_API, RQU, RQU_COLUMNS, RQU_KEYS)
#define RQU RQUTable::current()

#define RQUI_COLUMNS(X)          \
    X(CNSRQU, CString, 41)       \
    X(ITEM_RQU, CString, 5)      \
    X(ARTICULO, CString, 17)     \
    X(DESCRIPCION, CString, 251) \
    X(UPG, CString, 5)           \
    X(COMPRADOR, CString, 21)    \
    X(VIA, CString, 4)           \
    X(Q_SOLICITADA, Real, 0)     \
    X(Q_ORDENADA, Real, 0)       \
    X(UNDCIAL, CString, 5)       \
    X(TRAMITE, CString, 2)       \
    SUITE_COST_DIMENSIONS(X)
#define RQUI_KEYS(K) K(RQUILLAVE, ::norva::KeyKind::Primary, "CNSRQU,ITEM_RQU")
NORVA_DECLARE_TABLE(VANDU55_API, RQUI, RQUI_COLUMNS, RQUI_KEYS)
#define RQUI RQUITable::current()

#define RQUZ_COLUMNS(X)    \
    X(CNSCTZ, CString, 41) \
    X(CNSRQU, CString, 41) \
    X(ITEM_RQU, CString, 5)
#define RQUZ_KEYS(K) K(RQUZLLAVE, ::norva::KeyKind::Primary, "CNSCTZ,CNSRQU,ITEM_RQU")
NORVA_DECLARE_TABLE(VANDU55_API, RQUZ, RQUZ_COLUMNS, RQUZ_KEYS)
#define RQUZ RQUZTable::current()

// ---- Goods receipts -------------------------------------------------------------------------

#define RMR_COLUMNS(X)        \
    X(CNSRMR, CString, 41)    \
    X(RMR, CString, 17)       \
    X(F_RMR, Date, 0)         \
    X(NRO_OC, CString, 17)    \
    X(N_FACTURA, CString, 17) \
    X(COMPANIA, CString, 21)  \
    X(BODEGA, CString, 3)     \
    X(IDTERCERO, CString, 21)
#define RMR_KEYS(K)                                   \
    K(RMRLLAVE0, ::norva::KeyKind::Primary, "CNSRMR") \
    K(RMRLLAVE, ::norva::KeyKind::Duplicates, "COMPANIA,BODEGA,RMR")
NORVA_DECLARE_TABLE(VANDU55_API, RMR, RMR_COLUMNS, RMR_KEYS)
// No macro for RMR, which names a column too: its buffer is RMRTable::current().

#define RMRI_COLUMNS(X)     \
    X(CNSRMR, CString, 41)  \
    X(ITEM_RMR, CString, 5) \
    X(Q_RECIBIDA, Real, 0)  \
    X(CNSOCP, CString, 41)  \
    X(ITEM_OC, CString, 5)  \
    X(ARTICULO, CString, 17)
#define RMRI_KEYS(K)                                              \
    K(RMRILLAVE0, ::norva::KeyKind::Primary, "CNSRMR,ITEM_RMR")   \
    K(RMRILLAVE, ::norva::KeyKind::Duplicates, "CNSRMR,ITEM_RMR") \
    K(RMRILLAVE1, ::norva::KeyKind::Duplicates, "CNSOCP,ITEM_OC,CNSRMR")
NORVA_DECLARE_TABLE(VANDU55_API, RMRI, RMRI_COLUMNS, RMRI_KEYS)
#define RMRI RMRITable::current()

// ---- Articles, imputations, parties ---------------------------------------------------------

#define ART_COLUMNS(X)           \
    X(COMPANIA, CString, 21)     \
    X(BODEGA, CString, 3)        \
    X(ARTICULO, CString, 17)     \
    X(IMPUTACION, CString, 21)   \
    X(DESCRIPCION, CString, 251) \
    X(UNIDAD, CString, 5)
#define ART_KEYS(K) K(ARTLLAVE, ::norva::KeyKind::Primary, "COMPANIA,BODEGA,ARTICULO")
NORVA_DECLARE_TABLE(VANDU55_API, ART, ART_COLUMNS, ART_KEYS)
#define ART ARTTable::current()

#define IPF_COLUMNS(X)          \
    X(COMPANIA, CString, 21)    \
    X(IMPUTACION, CString, 21)  \
    X(CODIGO, CString, 31)      \
    X(TASA, Real, 0)            \
    X(DESCRIPCION, CString, 46) \
    X(CUENTA, CString, 21)
#define IPF_KEYS(K)                                           \
    K(IPFLLAVE, ::norva::KeyKind::Primary, "COMPANIA,CODIGO") \
    K(IPFLLAVE1, ::norva::KeyKind::Duplicates, "IMPUTACION,CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, IPF, IPF_COLUMNS, IPF_KEYS)
#define IPF IPFTable::current()

#define PRO_COLUMNS(X)           \
    X(IDTERCERO, CString, 21)    \
    X(RAZONSOCIAL, CString, 201) \
    X(NIT, CString, 21)          \
    X(DIRECCION, CString, 161)   \
    X(TELEFONOS, CString, 36)    \
    X(FAX, CString, 11)          \
    X(CIUDAD, CString, 6)        \
    X(EMAIL, CString, 61)
#define PRO_KEYS(K) K(PROLLAVE, ::norva::KeyKind::Primary, "IDTERCERO")
NORVA_DECLARE_TABLE(VANDU55_API, PRO, PRO_COLUMNS, PRO_KEYS)
#define PRO PROTable::current()

#define FUN_COLUMNS(X)         \
    X(CODIGO, CString, 21)     \
    X(NOMBRE, CString, 161)    \
    X(APELLIDOS, CString, 161) \
    X(CARGO, CString, 41)
#define FUN_KEYS(K) K(FUNLLAVE, ::norva::KeyKind::Primary, "CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, FUN, FUN_COLUMNS, FUN_KEYS)
#define FUN FUNTable::current()

#define UNC_COLUMNS(X)          \
    X(COMPANIA, CString, 21)    \
    X(BODEGA, CString, 3)       \
    X(UNIDAD, CString, 5)       \
    X(UNDCIAL, CString, 5)      \
    X(DESCRIPCION, CString, 41) \
    X(FACTOR, Real, 0)
#define UNC_KEYS(K) K(UNCLLAVE, ::norva::KeyKind::Primary, "COMPANIA,BODEGA,UNIDAD,UNDCIAL")
NORVA_DECLARE_TABLE(VANDU55_API, UNC, UNC_COLUMNS, UNC_KEYS)
#define UNC UNCTable::current()

#define ANX_COLUMNS(X)          \
    X(ANEXO, CString, 3)        \
    X(DESCRIPCION, CString, 41) \
    X(TEXTO, CString, 256)
#define ANX_KEYS(K) K(ANXLLAVE, ::norva::KeyKind::Primary, "ANEXO")
NORVA_DECLARE_TABLE(VANDU55_API, ANX, ANX_COLUMNS, ANX_KEYS)
#define ANX ANXTable::current()

#define VIA_COLUMNS(X) \
    X(VIA, CString, 4) \
    X(DESCRIPCION, CString, 41)
#define VIA_KEYS(K) K(VIALLAVE, ::norva::KeyKind::Primary, "VIA")
NORVA_DECLARE_TABLE(VANDU55_API, VIA, VIA_COLUMNS, VIA_KEYS)
// No macro for VIA, which names a column too: its buffer is VIATable::current().

// ---- Purchasing parameters and cost dimensions ----------------------------------------------

/// The purchasing parameters: the row with a blank COMPANIA is the one the module reads.
#define VCO_COLUMNS(X)         \
    X(COMPANIA, CString, 21)   \
    X(MONEDA, CString, 4)      \
    X(COMPLEMENTA, CString, 2) \
    X(ANEXOS, CString, 2)      \
    X(TRANSCOMPRA, CString, 3) \
    X(FORMATO, CString, 9)     \
    X(FORMATO2, CString, 9)
#define VCO_KEYS(K) K(VCOLLAVE, ::norva::KeyKind::Primary, "COMPANIA")
NORVA_DECLARE_TABLE(VANDU55_API, VCO, VCO_COLUMNS, VCO_KEYS)
#define VCO VCOTable::current()

#define TRR_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(BODEGA, CString, 3)    \
    X(TRANS, CString, 3)     \
    X(INDICE, CString, 21)
#define TRR_KEYS(K) K(TRRLLAVE, ::norva::KeyKind::Primary, "COMPANIA,BODEGA,TRANS,INDICE")
NORVA_DECLARE_TABLE(VANDU55_API, TRR, TRR_COLUMNS, TRR_KEYS)
#define TRR TRRTable::current()

#define DTUP_COLUMNS(X)        \
    X(COMPANIA, CString, 21)   \
    X(INDICEPAPA, CString, 21) \
    X(CODIGOPAPA, CString, 21) \
    X(INDICEHIJO, CString, 21) \
    X(CODIGOHIJO, CString, 21)
#define DTUP_KEYS(K) \
    K(DTUPLLAVE, ::norva::KeyKind::Primary, "COMPANIA,INDICEPAPA,CODIGOPAPA,INDICEHIJO,CODIGOHIJO")
NORVA_DECLARE_TABLE(VANDU55_API, DTUP, DTUP_COLUMNS, DTUP_KEYS)
#define DTUP DTUPTable::current()

#define TRC_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(INDICE, CString, 21)   \
    X(JERARQUIA, CString, 2) \
    X(DESCRIPCION, CString, 41)
#define TRC_KEYS(K) K(TRCLLAVE, ::norva::KeyKind::Primary, "COMPANIA,INDICE")
NORVA_DECLARE_TABLE(VANDU55_API, TRC, TRC_COLUMNS, TRC_KEYS)
#define TRC TRCTable::current()

#define TRA_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(TRANS, CString, 3)     \
    X(DESCRIPCION, CString, 41)
#define TRA_KEYS(K) K(TRALLAVE, ::norva::KeyKind::Primary, "COMPANIA,TRANS")
NORVA_DECLARE_TABLE(VANDU55_API, TRA, TRA_COLUMNS, TRA_KEYS)
#define TRA TRATable::current()

// ---- Company, cities, warehouses, suite variables -------------------------------------------

#define EPR_COLUMNS(X)        \
    X(COMPANIA, CString, 21)  \
    X(NOMBRE, CString, 81)    \
    X(NIT, CString, 21)       \
    X(DIRECCION, CString, 41) \
    X(TELEFONO, CString, 36)  \
    X(MUNICIPIO, CString, 6)
#define EPR_KEYS(K) K(EPRLLAVE, ::norva::KeyKind::Primary, "COMPANIA")
NORVA_DECLARE_TABLE(VANDU55_API, EPR, EPR_COLUMNS, EPR_KEYS)
#define EPR EPRTable::current()

#define CIU_COLUMNS(X)       \
    X(MUNICIPIO, CString, 6) \
    X(NOMBRE, CString, 161)  \
    X(DEPARTAMENTO, CString, 41)
#define CIU_KEYS(K) K(CIULLAVE, ::norva::KeyKind::Primary, "MUNICIPIO")
NORVA_DECLARE_TABLE(VANDU55_API, CIU, CIU_COLUMNS, CIU_KEYS)
#define CIU CIUTable::current()

/// Warehouses; a row with a blank COMPANIA names a warehouse code for every company.
#define BDG_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(BODEGA, CString, 3)    \
    X(DESCRIPCION, CString, 41)
#define BDG_KEYS(K) K(BDGLLAVE, ::norva::KeyKind::Primary, "COMPANIA,BODEGA")
NORVA_DECLARE_TABLE(VANDU55_API, BDG, BDG_COLUMNS, BDG_KEYS)
#define BDG BDGTable::current()

#define VSV_COLUMNS(X)           \
    X(IDVARIABLE, CString, 41)   \
    X(DESCRIPCION, CString, 101) \
    X(TIPO, CString, 21)         \
    X(VALOR, CString, 256)
#define VSV_KEYS(K) K(VSVLLAVE, ::norva::KeyKind::Primary, "IDVARIABLE")
NORVA_DECLARE_TABLE(VANDU55_API, VSV, VSV_COLUMNS, VSV_KEYS)
#define VSV VSVTable::current()

/// Work table for aggregate reads: holds no rows and has no key.
#define WDUM_COLUMNS(X) X(VALOR, CString, 256)
#define WDUM_KEYS(K)
NORVA_DECLARE_TABLE(VANDU55_API, WDUM, WDUM_COLUMNS, WDUM_KEYS)
#define WDUM WDUMTable::current()

// ---- Tables of the sibling look-ups ---------------------------------------------------------

#define DTS_COLUMNS(X)     \
    X(INDICE, CString, 21) \
    X(CODIGO, CString, 21) \
    X(DESCRIPCION, CString, 61)
#define DTS_KEYS(K) K(DTSLLAVE, ::norva::KeyKind::Primary, "INDICE,CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, DTS, DTS_COLUMNS, DTS_KEYS)
#define DTS DTSTable::current()

#define DTX_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(INDICE, CString, 21)   \
    X(CODIGO, CString, 21)   \
    X(DESCRIPCION, CString, 61)
#define DTX_KEYS(K) K(DTXLLAVE, ::norva::KeyKind::Primary, "COMPANIA,INDICE,CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, DTX, DTX_COLUMNS, DTX_KEYS)
#define DTX DTXTable::current()

#define MAQ_COLUMNS(X)           \
    X(COMPANIA, CString, 21)     \
    X(ACTIVO, CString, 17)       \
    X(DESCRIPCION, CString, 251) \
    X(UBICACION, CString, 21)
#define MAQ_KEYS(K) K(MAQLLAVE, ::norva::KeyKind::Primary, "COMPANIA,ACTIVO")
NORVA_DECLARE_TABLE(VANDU55_API, MAQ, MAQ_COLUMNS, MAQ_KEYS)
#define MAQ MAQTable::current()

#define MND_COLUMNS(X)    \
    X(MONEDA, CString, 4) \
    X(NOMBRE, CString, 41)
#define MND_KEYS(K) K(MNDLLAVE, ::norva::KeyKind::Primary, "MONEDA")
NORVA_DECLARE_TABLE(VANDU55_API, MND, MND_COLUMNS, MND_KEYS)
#define MND MNDTable::current()

#define PLT_COLUMNS(X)     \
    X(TIPO, CString, 21)   \
    X(CODIGO, CString, 9)  \
    X(NOMBRE, CString, 61) \
    X(ARCHIVO, CString, 256)
#define PLT_KEYS(K)                                  \
    K(PLTLLAVE, ::norva::KeyKind::Primary, "CODIGO") \
    K(PLTLLAVE1, ::norva::KeyKind::Duplicates, "TIPO,CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, PLT, PLT_COLUMNS, PLT_KEYS)
#define PLT PLTTable::current()

#define RLP_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(BODEGA, CString, 3)    \
    X(LISTA, CString, 5)     \
    X(ARTICULO, CString, 17) \
    X(PRECIO, Real, 0)       \
    X(MONEDA, CString, 4)
#define RLP_KEYS(K) K(RLPLLAVE, ::norva::KeyKind::Primary, "COMPANIA,BODEGA,LISTA,ARTICULO")
NORVA_DECLARE_TABLE(VANDU55_API, RLP, RLP_COLUMNS, RLP_KEYS)
#define RLP RLPTable::current()

/// Message rows appended by the forms (no key: rows are only ever added and read).
#define RRU_COLUMNS(X) X(TEXTO, CString, 1501)
#define RRU_KEYS(K)
NORVA_DECLARE_TABLE(VANDU55_API, RRU, RRU_COLUMNS, RRU_KEYS)
#define RRU RRUTable::current()

#define FPF_COLUMNS(X)          \
    X(CODIGO, CString, 17)      \
    X(DESCRIPCION, CString, 41) \
    X(TIPO, CString, 2)         \
    X(DIAS, Long, 0)
#define FPF_KEYS(K) K(FPFLLAVE, ::norva::KeyKind::Primary, "CODIGO")
NORVA_DECLARE_TABLE(VANDU55_API, FPF, FPF_COLUMNS, FPF_KEYS)
#define FPF FPFTable::current()

#define DTR_COLUMNS(X)          \
    X(INDICE, CString, 21)      \
    X(CODIGO, CString, 21)      \
    X(DESCRIPCION, CString, 41) \
    X(VALORESCIA, Byte, 0)
#define DTR_KEYS(K) K(DTRLLAVE, ::norva::KeyKind::Primary, "INDICE")
NORVA_DECLARE_TABLE(VANDU55_API, DTR, DTR_COLUMNS, DTR_KEYS)
#define DTR DTRTable::current()

#define CUE_COLUMNS(X)       \
    X(COMPANIA, CString, 21) \
    X(CUENTA, CString, 21)   \
    X(NOMBRE, CString, 101)  \
    X(NATURALEZA, CString, 3)
#define CUE_KEYS(K) K(CUELLAVE, ::norva::KeyKind::Primary, "COMPANIA,CUENTA")
NORVA_DECLARE_TABLE(VANDU55_API, CUE, CUE_COLUMNS, CUE_KEYS)
#define CUE CUETable::current()

/// Consecutive-number series: ACTUAL is the last number given; the series is exhausted when
/// ACTUAL has reached MAXIMO.
#define GCS_COLUMNS(X)      \
    X(PREFIJO, CString, 41) \
    X(ACTUAL, Long, 0)      \
    X(MAXIMO, Long, 0)      \
    X(DESCRIPCION, CString, 61)
#define GCS_KEYS(K) K(GCSLLAVE, ::norva::KeyKind::Primary, "PREFIJO")
NORVA_DECLARE_TABLE(VANDU55_API, GCS, GCS_COLUMNS, GCS_KEYS)
#define GCS GCSTable::current()

// ---- Users and rights (the rights service PELMO55) ------------------------------------------

/// The host's users. CLAVE is a salted slow hash of the password (an "$argon2id$" text), never
/// the password itself.
#define SUSR_COLUMNS(X)      \
    X(USUARIO, CString, 31)  \
    X(NOMBRE, CString, 61)   \
    X(GRUPO, CString, 5)     \
    X(CLAVE, CString, 256)   \
    X(ACTIVO, Byte, 0)
#define SUSR_KEYS(K) K(SUSRLLAVE, ::norva::KeyKind::Primary, "USUARIO")
NORVA_DECLARE_TABLE(VANDU55_API, SUSR, SUSR_COLUMNS, SUSR_KEYS)
#define SUSR SUSRTable::current()

/// Rights of a user on a process of an application; PROCESO "*" stands for every process
/// without a row of its own. SINACCESO 1 refuses the process.
#define SDER_COLUMNS(X)        \
    X(USUARIO, CString, 31)    \
    X(APLICACION, CString, 13) \
    X(PROCESO, CString, 26)    \
    X(A_ADI, Byte, 0)          \
    X(A_MOD, Byte, 0)          \
    X(A_BOR, Byte, 0)          \
    X(A_VERONLY, Byte, 0)      \
    X(SINACCESO, Byte, 0)
#define SDER_KEYS(K) K(SDERLLAVE, ::norva::KeyKind::Primary, "USUARIO,APLICACION,PROCESO")
NORVA_DECLARE_TABLE(VANDU55_API, SDER, SDER_COLUMNS, SDER_KEYS)
#define SDER SDERTable::current()

/// Processes that have control rules (REGLAS 1).
#define SPRC_COLUMNS(X)        \
    X(APLICACION, CString, 13) \
    X(PROCESO, CString, 26)    \
    X(REGLAS, Byte, 0)
#define SPRC_KEYS(K) K(SPRCLLAVE, ::norva::KeyKind::Primary, "APLICACION,PROCESO")
NORVA_DECLARE_TABLE(VANDU55_API, SPRC, SPRC_COLUMNS, SPRC_KEYS)
#define SPRC SPRCTable::current()

/// Control rules of a group (blank: every group without a row of its own) on a window's
/// control: TIPO '1' always, '2' while a record is changed; LETRA 'D' disables, another letter
/// hides.
#define SSCC_COLUMNS(X)        \
    X(APLICACION, CString, 13) \
    X(PROCESO, CString, 26)    \
    X(GRUPO, CString, 5)       \
    X(CONTROL, CString, 42)    \
    X(TIPO, CString, 2)        \
    X(LETRA, CString, 2)
#define SSCC_KEYS(K) K(SSCCLLAVE, ::norva::KeyKind::Primary, "APLICACION,PROCESO,GRUPO,CONTROL")
NORVA_DECLARE_TABLE(VANDU55_API, SSCC, SSCC_COLUMNS, SSCC_KEYS)
#define SSCC SSCCTable::current()

/// Field-rule switches of a table's form: rules exist, rules differ by group, the form may not
/// be opened.
#define SSFL_COLUMNS(X)     \
    X(ARCHIVO, CString, 42) \
    X(REGLAS, Byte, 0)      \
    X(PORGRUPO, Byte, 0)    \
    X(BLOQUEADO, Byte, 0)
#define SSFL_KEYS(K) K(SSFLLLAVE, ::norva::KeyKind::Primary, "ARCHIVO")
NORVA_DECLARE_TABLE(VANDU55_API, SSFL, SSFL_COLUMNS, SSFL_KEYS)
#define SSFL SSFLTable::current()

/// Field rules of a group (blank: every group without a row of its own) on an entry field of a
/// table's form: a prompt text of its own and five switches.
#define SSFC_COLUMNS(X)          \
    X(ARCHIVO, CString, 42)      \
    X(GRUPO, CString, 5)         \
    X(CAMPO, CString, 42)        \
    X(PROMPT, CString, 21)       \
    X(DESHABILITA, Byte, 0)      \
    X(OPCIONAL, Byte, 0)         \
    X(REQUERIDO, Byte, 0)        \
    X(OCULTA, Byte, 0)           \
    X(DESHABILITA_MOD, Byte, 0)
#define SSFC_KEYS(K) K(SSFCLLAVE, ::norva::KeyKind::Primary, "ARCHIVO,GRUPO,CAMPO")
NORVA_DECLARE_TABLE(VANDU55_API, SSFC, SSFC_COLUMNS, SSFC_KEYS)
#define SSFC SSFCTable::current()

/// Every table, in declaration order (the registry and the schema visit them in this order).
#define SUITE_TABLES(T)                                                            \
    T(OCP) T(OCPI) T(OCPC) T(CTZ) T(CTZI) T(CTZC) T(RQU) T(RQUI) T(RQUZ) T(RMR)    \
    T(RMRI) T(ART) T(IPF) T(PRO) T(FUN) T(UNC) T(ANX) T(VIA) T(VCO) T(TRR) T(DTUP) \
    T(TRC) T(TRA) T(EPR) T(CIU) T(BDG) T(VSV) T(WDUM) T(DTS) T(DTX) T(MAQ) T(MND)  \
    T(PLT) T(RLP) T(RRU) T(FPF) T(DTR) T(CUE) T(GCS) T(SUSR) T(SDER) T(SPRC)       \
    T(SSCC) T(SSFL) T(SSFC)

// clang-format on

}  // namespace suite
