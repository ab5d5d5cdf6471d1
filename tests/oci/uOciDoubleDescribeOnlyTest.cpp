// The OCI double's describe-only execution of a query (OCI_DESCRIBE_ONLY)
// and parse-only execution of other statements (OCI_PARSE_ONLY): the text is
// parsed and a query's columns described, nothing runs and no variable
// needs a value.

#include <gtest/gtest.h>

#include <string>

#include "uOciDoubleFixture.h"

using namespace oci;

TEST_F(OciDouble, DescribeOnlyParsesAndDescribesWithoutRunning) {
  FDb.Exec("create table t ( id number(10), name varchar2(20) )");
  FDb.Exec("insert into t values ( 1, 'a' )");
  TRawSession raw(FDouble);
  ASSERT_EQ(raw.LogOn(FDb.Service(), kOciTestUser, kOciTestPassword), 0);
  const struct {
    const char* Sql;
    ub4 Iters;
    int Ora;
    ub4 Columns;
  } cases[] = {
      {"insert into t ( id, name ) values ( :id, :name )", 1, 0, 0},
      {"delete from t where id = :id", 1, 0, 0},
      {"select t.id, t.name from t where t.id = :id", 0, 0, 2},
      {"insert into t ( id, nope ) values ( :id, 'x' )", 1, 904, 0},
      {"select t.nope from t", 0, 904, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string sql = c.Sql;
    OCIStmt* stmt = nullptr;
    ASSERT_EQ(raw.Oci().OCIStmtPrepare2(
                  raw.Svc(), &stmt, raw.Err(), reinterpret_cast<const OraText*>(sql.data()),
                  static_cast<ub4>(sql.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    const sword rc =
        raw.Oci().OCIStmtExecute(raw.Svc(), stmt, raw.Err(), c.Iters, 0, nullptr, nullptr,
                                 c.Iters == 0 ? OCI_DESCRIBE_ONLY : OCI_PARSE_ONLY);
    EXPECT_EQ(rc == OCI_SUCCESS ? 0 : raw.LastError(), c.Ora);
    if (rc == OCI_SUCCESS) {
      ub4 columns = 99;
      raw.Oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &columns, nullptr, OCI_ATTR_PARAM_COUNT,
                           raw.Err());
      EXPECT_EQ(columns, c.Columns);
    }
    raw.Oci().OCIStmtRelease(stmt, raw.Err(), nullptr, 0,
                             rc == OCI_SUCCESS ? OCI_DEFAULT : OCI_STRLS_CACHE_DELETE);
  }
  raw.Release();
  EXPECT_EQ(FDb.Scalar("select count(*) || ':' || max(name) from t"), "1:a");
}
