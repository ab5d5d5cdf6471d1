#pragma once
// Our own declarations of the few Oracle Call Interface (OCI) entry points,
// handle types and constants the Oracle backend uses. The client library is
// opened at run time (uOciLoader) and every call below is resolved with dlsym,
// so nothing here is linked against. Each value carries the public source it
// was checked in (keys O1-O4, H1, D1 of our OCI notes: ODPI-C's dpiOci.c,
// dpiImpl.h, dpi.h and sequencing sources; an 11.2-era copy of the public
// headers; Oracle's OCI Programmer's Guide).
//
// Function types are plain function types (not pointers): the loader stores
// `TOCIName*`, and the test double checks its own definitions against them.
// The double defines the opaque handle structs in its own sources.

#include <cstddef>
#include <cstdint>

namespace oci {

// Scalar types (O1, as ODPI-C writes them).
using sword = int;
using sb1 = std::int8_t;
using ub1 = std::uint8_t;
using sb2 = std::int16_t;
using ub2 = std::uint16_t;
using sb4 = std::int32_t;
using ub4 = std::uint32_t;
using sb8 = std::int64_t;
using ub8 = std::uint64_t;
using OraText = unsigned char;
using boolean = int;

// Opaque handles and descriptors (never defined by the backend).
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIAuthInfo;
struct OCISPool;
struct OCIParam;
struct OCISnapshot;
struct OCIServer;
struct OCISession;

// Callbacks of OCIBindDynamic (O4 dpiVar.c:850-876, 1040-1078; D1 OCIBindDynamic).
extern "C" {
using OCICallbackInBindFn = sb4(void* ictxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                ub4* alenp, ub1* piecep, void** indpp);
using OCICallbackOutBindFn = sb4(void* octxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                 ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodepp);
}
using OCICallbackInBind = OCICallbackInBindFn*;
using OCICallbackOutBind = OCICallbackOutBindFn*;

// Function types. The line is that of the typedef in O1 (dpiOci.c).
extern "C" {
// O1:207
using TOCIEnvNlsCreate = sword(void** envhpp, ub4 mode, void* ctxp, void* malocfp, void* ralocfp,
                               void* mfreefp, std::size_t xtramem_sz, void** usrmempp, ub2 charset,
                               ub2 ncharset);
// O1:214
using TOCIHandleAlloc = sword(const void* parenth, void** hndlpp, ub4 type, std::size_t xtramem_sz,
                              void** usrmempp);
// O1:216
using TOCIHandleFree = sword(void* hndlp, ub4 type);
// O1:206
using TOCIDescriptorFree = sword(void* descp, ub4 type);
// O1:211
using TOCIErrorGet = sword(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                           OraText* bufp, ub4 bufsiz, ub4 type);
// O1:120
using TOCIAttrGet = sword(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                          ub4 attrtype, OCIError* errhp);
// O1:123
using TOCIAttrSet = sword(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                          OCIError* errhp);
// O1:317
using TOCIParamGet = sword(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
// O1:349
using TOCISessionPoolCreate = sword(OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp,
                                    OraText** poolName, ub4* poolNameLen, const OraText* connStr,
                                    ub4 connStrLen, ub4 sessMin, ub4 sessMax, ub4 sessIncr,
                                    OraText* userid, ub4 useridLen, OraText* password,
                                    ub4 passwordLen, ub4 mode);
// O1:355
using TOCISessionPoolDestroy = sword(OCISPool* spoolhp, OCIError* errhp, ub4 mode);
// O1:345
using TOCISessionGet = sword(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp, OCIAuthInfo* authhp,
                             OraText* dbName, ub4 dbName_len, const OraText* tagInfo,
                             ub4 tagInfo_len, OraText** retTagInfo, ub4* retTagInfo_len,
                             boolean* found, ub4 mode);
// O1:357
using TOCISessionRelease = sword(OCISvcCtx* svchp, OCIError* errhp, OraText* tag, ub4 tag_len,
                                 ub4 mode);
// O1:440
using TOCIStmtPrepare2 = sword(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                               const OraText* stmt, ub4 stmt_len, const OraText* key, ub4 key_len,
                               ub4 language, ub4 mode);
// O1:443
using TOCIStmtRelease = sword(OCIStmt* stmtp, OCIError* errhp, const OraText* key, ub4 key_len,
                              ub4 mode);
// O1:428
using TOCIStmtExecute = sword(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                              ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                              ub4 mode);
// O1:431
using TOCIStmtFetch2 = sword(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                             sb4 scrollOffset, ub4 mode);
// O1:130
using TOCIBindByName2 = sword(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp,
                              const OraText* placeholder, sb4 placeh_len, void* valuep,
                              sb8 value_sz, ub2 dty, void* indp, ub4* alenp, ub2* rcodep,
                              ub4 maxarr_len, ub4* curelep, ub4 mode);
// O1:143
using TOCIBindDynamic = sword(OCIBind* bindp, OCIError* errhp, void* ictxp, OCICallbackInBind icbfp,
                              void* octxp, OCICallbackOutBind ocbfp);
// O1:191 (value_sz: sb8 as in D1; O1 writes uint64_t, same size and passing)
using TOCIDefineByPos2 = sword(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position,
                               void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* rlenp,
                               ub2* rcodep, ub4 mode);
// O1:478
using TOCITransCommit = sword(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
// O1:486
using TOCITransRollback = sword(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
// O1:323
using TOCIPing = sword(OCISvcCtx* svchp, OCIError* errhp, ub4 mode);
// O1:149
using TOCIClientVersion = void(sword* major, sword* minor, sword* update, sword* patch,
                               sword* port_update);
}

// Every symbol the loader resolves, in one list (the double exports exactly these).
#define VORAND_OCI_CALLS(X) \
  X(OCIEnvNlsCreate)        \
  X(OCIHandleAlloc)         \
  X(OCIHandleFree)          \
  X(OCIDescriptorFree)      \
  X(OCIErrorGet)            \
  X(OCIAttrGet)             \
  X(OCIAttrSet)             \
  X(OCIParamGet)            \
  X(OCISessionPoolCreate)   \
  X(OCISessionPoolDestroy)  \
  X(OCISessionGet)          \
  X(OCISessionRelease)      \
  X(OCIStmtPrepare2)        \
  X(OCIStmtRelease)         \
  X(OCIStmtExecute)         \
  X(OCIStmtFetch2)          \
  X(OCIBindByName2)         \
  X(OCIBindDynamic)         \
  X(OCIDefineByPos2)        \
  X(OCITransCommit)         \
  X(OCITransRollback)       \
  X(OCIPing)                \
  X(OCIClientVersion)

// Return codes (O2:518-551; H1 oci.h:1501-1509).
inline constexpr sword OCI_SUCCESS = 0;
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
inline constexpr sword OCI_NEED_DATA = 99;
inline constexpr sword OCI_NO_DATA = 100;
inline constexpr sword OCI_ERROR = -1;
inline constexpr sword OCI_INVALID_HANDLE = -2;
inline constexpr sword OCI_CONTINUE = -24200;

// Handle and descriptor types.
inline constexpr ub4 OCI_HTYPE_ENV = 1;       // O2:146, H1 oci.h:865
inline constexpr ub4 OCI_HTYPE_ERROR = 2;     // O2:147, H1
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;    // O2:148, H1
inline constexpr ub4 OCI_HTYPE_STMT = 4;      // O2:149, H1
inline constexpr ub4 OCI_HTYPE_BIND = 5;      // O2:150, H1
inline constexpr ub4 OCI_HTYPE_DEFINE = 6;    // O2:151, H1
inline constexpr ub4 OCI_HTYPE_SERVER = 8;    // O2:153, H1
inline constexpr ub4 OCI_HTYPE_SESSION = 9;   // O2:154, H1
inline constexpr ub4 OCI_HTYPE_AUTHINFO = 9;  // O2:155, H1 (same as SESSION)
inline constexpr ub4 OCI_HTYPE_SPOOL = 27;    // O2:158, H1 oci.h:892
inline constexpr ub4 OCI_DTYPE_PARAM = 53;    // O2:169, H1 oci.h:907

// Attributes.
inline constexpr ub4 OCI_ATTR_DATA_SIZE = 1;                  // O2:190, H1 (param, ub2)
inline constexpr ub4 OCI_ATTR_DATA_TYPE = 2;                  // O2:191, H1 (param, ub2)
inline constexpr ub4 OCI_ATTR_NAME = 4;                       // O2:195, H1 (param, text)
inline constexpr ub4 OCI_ATTR_PRECISION = 5;                  // O2:193, H1 (param, sb2)
inline constexpr ub4 OCI_ATTR_SCALE = 6;                      // O2:194, H1 (param, sb1)
inline constexpr ub4 OCI_ATTR_SERVER = 6;                     // O2:196, H1 (svcctx)
inline constexpr ub4 OCI_ATTR_SESSION = 7;                    // O2:197, H1 (svcctx)
inline constexpr ub4 OCI_ATTR_IS_NULL = 7;                    // O2:198, H1 (param, ub1)
inline constexpr ub4 OCI_ATTR_ROW_COUNT = 9;                  // O2:202, H1 (stmt, ub4)
inline constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;             // O2:203, H1 (stmt, ub4)
inline constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;               // O2:205, H1 (stmt, ub4)
inline constexpr ub4 OCI_ATTR_USERNAME = 22;                  // O2:207, H1 (authinfo, text)
inline constexpr ub4 OCI_ATTR_PASSWORD = 23;                  // O2:208, H1 (authinfo, text)
inline constexpr ub4 OCI_ATTR_STMT_TYPE = 24;                 // O2:209, H1 (stmt, ub2)
inline constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;              // O2:215, H1 (ub1)
inline constexpr ub4 OCI_ATTR_MAXDATA_SIZE = 33;              // O2:216, H1 (bind, ub4)
inline constexpr ub4 OCI_ATTR_ROWS_RETURNED = 42;             // O2:217, H1 (bind, ub4)
inline constexpr ub4 OCI_ATTR_SERVER_STATUS = 143;            // O2:246, H1 oci.h:1136 (ub4)
inline constexpr ub4 OCI_ATTR_STMTCACHESIZE = 176;            // O2:251, H1 (svcctx, ub4)
inline constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;             // O2:254, H1 oci.h:1210 (ub4)
inline constexpr ub4 OCI_ATTR_SPOOL_STMTCACHESIZE = 208;      // O2:255, H1 (spool, ub4)
inline constexpr ub4 OCI_ATTR_STMT_IS_RETURNING = 218;        // O2:257, H1 oci.h:1243 (ub1)
inline constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;                // O2:277, H1 (param, ub2)
inline constexpr ub4 OCI_ATTR_SPOOL_TIMEOUT = 308;            // O2:280, H1 (spool, ub4 s)
inline constexpr ub4 OCI_ATTR_SPOOL_GETMODE = 309;            // O2:281, H1 (spool, ub1)
inline constexpr ub4 OCI_ATTR_SPOOL_BUSY_COUNT = 310;         // O2:282, H1 (spool, ub4)
inline constexpr ub4 OCI_ATTR_SPOOL_OPEN_COUNT = 311;         // O2:283, H1 (spool, ub4)
inline constexpr ub4 OCI_ATTR_DRIVER_NAME = 424;              // O2:311, H1 (authinfo, text)
inline constexpr ub4 OCI_ATTR_UB8_ROW_COUNT = 457;            // O2:318 only (12.1+, ub8)
inline constexpr ub4 OCI_ATTR_SPOOL_AUTH = 460;               // O2:319, H1 (spool)
inline constexpr ub4 OCI_ATTR_ERROR_IS_RECOVERABLE = 472;     // O2:323 only (error, boolean)
inline constexpr ub4 OCI_ATTR_TRANSACTION_IN_PROGRESS = 484;  // O2:324 only (12.1+, boolean)
inline constexpr ub4 OCI_ATTR_SPOOL_WAIT_TIMEOUT = 506;       // O2:333 only (12.2+, ub4 ms)
inline constexpr ub4 OCI_ATTR_CALL_TIMEOUT = 531;             // O2:335 only (18.1+, ub4 ms)

// Pool get modes (OCI_ATTR_SPOOL_GETMODE values, ub1).
inline constexpr ub1 OCI_SPOOL_ATTRVAL_WAIT = 0;       // O3:309, H1
inline constexpr ub1 OCI_SPOOL_ATTRVAL_NOWAIT = 1;     // O3:310, H1
inline constexpr ub1 OCI_SPOOL_ATTRVAL_FORCEGET = 2;   // O3:311, H1
inline constexpr ub1 OCI_SPOOL_ATTRVAL_TIMEDWAIT = 3;  // O3:312 only

// Data type codes (dty of binds and defines, OCI_ATTR_DATA_TYPE of columns).
inline constexpr ub2 SQLT_CHR = 1;              // O2:384, H1 ocidfn.h:182
inline constexpr ub2 SQLT_NUM = 2;              // O2:385, H1 ocidfn.h:183
inline constexpr ub2 SQLT_INT = 3;              // O2:386, H1 ocidfn.h:184
inline constexpr ub2 SQLT_FLT = 4;              // O2:387, H1 ocidfn.h:185
inline constexpr ub2 SQLT_STR = 5;              // H1 ocidfn.h:186 only
inline constexpr ub2 SQLT_VNU = 6;              // O2:388, H1 ocidfn.h:187
inline constexpr ub2 SQLT_VCS = 9;              // O2:391, H1 ocidfn.h:190
inline constexpr ub2 SQLT_DAT = 12;             // O2:392, H1 ocidfn.h:193
inline constexpr ub2 SQLT_BDOUBLE = 22;         // O2:394, H1 ocidfn.h:196
inline constexpr ub2 SQLT_BIN = 23;             // O2:395, H1 ocidfn.h:197
inline constexpr ub2 SQLT_AFC = 96;             // O2:399, H1 ocidfn.h:203
inline constexpr ub2 SQLT_IBDOUBLE = 101;       // O2:401, H1 ocidfn.h:206
inline constexpr ub2 SQLT_RDD = 104;            // O2:402, H1 ocidfn.h:208
inline constexpr ub2 SQLT_CLOB = 112;           // O2:404, H1 ocidfn.h:214
inline constexpr ub2 SQLT_BLOB = 113;           // O2:405, H1 ocidfn.h:215
inline constexpr ub2 SQLT_ODT = 156;            // O2:411, H1 ocidfn.h:221
inline constexpr ub2 SQLT_TIMESTAMP = 187;      // O2:413, H1 ocidfn.h:227
inline constexpr ub2 SQLT_TIMESTAMP_TZ = 188;   // O2:414
inline constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;  // O2:417

// Modes, flags and other values.
inline constexpr ub4 OCI_DEFAULT = 0;               // O2:521, H1
inline constexpr ub4 OCI_THREADED = 0x1;            // O2:555, H1 oci.h:1600
inline constexpr ub4 OCI_NTV_SYNTAX = 1;            // O2:527, H1 oci.h:1558
inline constexpr ub2 OCI_FETCH_NEXT = 0x2;          // O3:211, H1 oci.h:1567
inline constexpr ub4 OCI_DESCRIBE_ONLY = 0x10;      // O3:203, H1
inline constexpr ub4 OCI_COMMIT_ON_SUCCESS = 0x20;  // O3:204, H1
// Parses a statement without running it (the mode Oracle's own drivers use
// for a statement that is not a query; DDL would run). O3 (the value of
// DPI_MODE_EXEC_PARSE_ONLY, which ODPI-C passes to OCI unchanged).
inline constexpr ub4 OCI_PARSE_ONLY = 0x100;
inline constexpr ub4 OCI_DATA_AT_EXEC = 0x2;             // O2:541, H1 oci.h:1584
inline constexpr ub1 OCI_ONE_PIECE = 0;                  // O2:523, H1
inline constexpr sb2 OCI_IND_NULL = -1;                  // O2:475
inline constexpr sb2 OCI_IND_NOTNULL = 0;                // O2:476
inline constexpr ub4 OCI_SPC_REINITIALIZE = 0x1;         // O2:431, H1
inline constexpr ub4 OCI_SPC_HOMOGENEOUS = 0x2;          // O2:432, H1 oci.h:1650
inline constexpr ub4 OCI_SPC_STMTCACHE = 0x4;            // O2:433, H1
inline constexpr ub4 OCI_SPD_FORCE = 0x1;                // O2:428, H1
inline constexpr ub4 OCI_SESSGET_SPOOL = 0x1;            // O2:436, H1 oci.h:1657
inline constexpr ub4 OCI_SESSGET_STMTCACHE = 0x4;        // O2:437, H1
inline constexpr ub4 OCI_SESSGET_CREDPROXY = 0x8;        // O2:438, H1
inline constexpr ub4 OCI_SESSGET_CREDEXT = 0x10;         // O2:439, H1
inline constexpr ub4 OCI_SESSGET_SPOOL_MATCHANY = 0x20;  // O2:440, H1
inline constexpr ub4 OCI_SESSRLS_DROPSESS = 0x1;         // O2:529, H1 oci.h:1677
inline constexpr ub4 OCI_SESSRLS_RETAG = 0x2;            // O3:160-162, H1
inline constexpr ub4 OCI_STRLS_CACHE_DELETE = 0x10;      // O2:554, H1
inline constexpr ub4 OCI_SERVER_NOT_CONNECTED = 0;       // H1 oci.h:1477
inline constexpr ub4 OCI_SERVER_NORMAL = 1;              // O2:531, H1
inline constexpr ub4 OCI_TRANS_READONLY = 0x100;         // H1 oci.h:1823 only (not used)
inline constexpr ub2 OCI_CHARSET_AL32UTF8 = 873;         // O2:135 (DPI_CHARSET_ID_UTF8)

// Statement types (OCI_ATTR_STMT_TYPE, ub2; O3:350-364, H1 OCI_STMT_*).
inline constexpr ub2 OCI_STMT_SELECT = 1;
inline constexpr ub2 OCI_STMT_UPDATE = 2;
inline constexpr ub2 OCI_STMT_DELETE = 3;
inline constexpr ub2 OCI_STMT_INSERT = 4;
inline constexpr ub2 OCI_STMT_CREATE = 5;
inline constexpr ub2 OCI_STMT_DROP = 6;
inline constexpr ub2 OCI_STMT_ALTER = 7;
inline constexpr ub2 OCI_STMT_BEGIN = 8;
inline constexpr ub2 OCI_STMT_DECLARE = 9;
inline constexpr ub2 OCI_STMT_CALL = 10;

}  // namespace oci
